/*
 * Checks how DatabaseHandle saves on a thread of its own while the document goes on changing on
 * the test's thread. A change starts a save timer; when it runs out, the document is handed to the
 * saving thread, where the repository below holds the write at a gate. Failures come back through
 * the mailbox and reach the holder only when the test delivers them, or when flush() returns.
 * Tests wait until a write has entered the gate before they act, so the order of events does not
 * hang on timing.
 */
#include "core/DatabaseHandle.h"
#include "support/FakeClock.h"
#include "support/FakeMailbox.h"

#include "domain/editing.h"
#include "support/Ledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis T0 = 1'765'800'000'000;

// Expected when the store throws and so gives no message of its own. NOT_SAVED is the text inside
// the test's StorageError and must be shown as it stands.
const std::string SAVE_FAILED = "Your changes could not be saved. Export your data to be safe.";
const std::string NOT_SAVED = "Could not save your changes.";

const Entry* find(const Db& db, const Id& id) {
    return db->entries.findWhere([&](const Entry& e) { return e.id == id; });
}

// The note on e_1 serves as the name of a document version in the recorded events. The entry must
// exist, as the pointer is not checked.
std::string noteOf(const Db& db) {
    return find(db, "e_1")->note;
}

// A store whose saves wait at a gate until the test lets them through, recording what
// begins and ends in order, so that a test can hold a write in flight.
class GatedRepository final : public Repository {
public:
    std::string_view kind() const override { return "localStorage"; }
    bool persistent() const override { return true; }
    StoreResult<Db> load() override {
        return makeDb({makeProject("p_1", "Drawings")}, {},
                      {makeEntry("e_1", "p_1", T0 - 3 * HOUR, T0 - 2 * HOUR)});
    }
    StoreResult<void> save(const Db& db) override {
        std::unique_lock lock(m_mutex);
        const std::string note = noteOf(db);
        m_events.push_back("begin " + note);
        // Each save takes the next number and waits until that many are allowed. The count begins
        // at zero, so the first save already stops here.
        const int mine = ++m_entered;
        m_changed.notify_all();
        // Waiting gives up the mutex, so the test can read the events and queue outcomes while a
        // write is held.
        m_changed.wait(lock, [&] { return m_allowed >= mine; });
        m_events.push_back("end " + note);
        m_threads.push_back(std::this_thread::get_id());
        std::optional<StorageError> error;
        bool throws = false;
        // Taken after the gate, one for each save in order, so an outcome queued while a write is
        // held still applies to that write. An empty queue means success.
        if (!m_outcomes.empty()) {
            std::tie(error, throws) = m_outcomes.front();
            m_outcomes.pop_front();
        }
        if (throws)
            throw std::runtime_error("disk on fire");
        if (error)
            return *error;
        // Reached only by saves that succeed, whereas the events also list those that fail.
        m_saved.push_back(note);
        return {};
    }
    StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() override {
        return std::vector<BackupInfo>{};
    }
    StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) override {
        std::lock_guard lock(m_mutex);
        // Recorded in the same list as the saves but without a gate, so a test can see where the
        // backup falls among the writes.
        m_events.push_back("backup " + noteOf(db));
        return BackupInfo{std::string(label), 0, 0};
    }
    StoreResult<Db> readBackup(std::string_view) override { return Db(); }
    StoreResult<void, StoreFailure> deleteBackup(std::string_view) override { return {}; }
    std::shared_ptr<KeyValueStore> items() override { return nullptr; }

    /// The next save fails with `error`, or throws.
    void failNext(std::optional<StorageError> error, bool throws) {
        std::lock_guard lock(m_mutex);
        // With no error and no throw this queues a plain success, which lets a test place a
        // failure at a later save.
        m_outcomes.emplace_back(std::move(error), throws);
    }
    // Counts saves that have begun, not those that have finished, so it returns while the write is
    // still at the gate.
    void waitUntilEntered(int saves) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= saves; });
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            // Opens the gate for good: this save and each later one pass without waiting.
            m_allowed = INT_MAX;
        }
        m_changed.notify_all();
    }
    // Returns a copy made under the lock, because the saving thread may add to the list at the
    // same time.
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> saved() {
        std::lock_guard lock(m_mutex);
        return m_saved;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    int m_allowed = 0;
    std::vector<std::string> m_events;
    std::vector<std::string> m_saved;
    std::vector<std::thread::id> m_threads;
    std::deque<std::pair<std::optional<StorageError>, bool>> m_outcomes;
};

// The operation keeps its own copy of the note, so it does not depend on the caller's string once
// this returns.
DatabaseHandle::Operation noteOn(const std::string& note) {
    return [=](const Db& db, Millis now) { return editEntry(db, "e_1", {.note = note}, now).db; };
}

struct Fixture {
    FakeClock clock{T0};
    FakeMailbox mailbox;
    std::shared_ptr<GatedRepository> repo = std::make_shared<GatedRepository>();
    std::unique_ptr<DatabaseHandle> handle;
    // Each notification with the thread it arrived on, so a test can show that the holder's
    // listeners are not called from the saving thread.
    std::vector<std::pair<unsigned, std::thread::id>> told;

    Fixture() {
        handle = std::make_unique<DatabaseHandle>(repo, clock, clock, &mailbox);
        (void)handle->subscribe([this](unsigned c) { told.emplace_back(c, std::this_thread::get_id()); });
        handle->load();
        // Drops whatever loading announced, so tests count only their own notifications.
        told.clear();
    }
    ~Fixture() {
        repo->open(); // nothing may stay stuck at the gate when the holder goes
        handle.reset();
    }
    DatabaseHandle& h() { return *handle; }
    /// A change, and the save timer running out.
    void change(const std::string& note) {
        h().apply(noteOn(note));
        // Running out the timer only hands the document over. The write may still be waiting or in
        // progress when this returns.
        clock.advance(SAVE_DELAY_MS);
    }
    /// Lets the gate open from another thread a moment later, while this one goes on.
    std::thread openSoon() {
        // The thread holds its own share of the repository, so it can open the gate even after the
        // holder is gone. The caller has to join it.
        return std::thread([repo = repo] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            repo->open();
        });
    }
};

TEST(SaveThreadTest, aNewerDocumentReplacesTheOneWaitingBehindTheWriteInFlight) {
    Fixture f;
    f.change("A");
    // Makes sure that A is already being written. Otherwise B could take its place before the
    // write began.
    f.repo->waitUntilEntered(1);
    // The write of A is held at the gate, yet changes go on and are handed over.
    f.change("B");
    f.change("C");
    EXPECT_EQ(noteOf(f.h().db()), "C");
    EXPECT_TRUE(f.h().savePending());
    EXPECT_EQ(f.repo->events(), std::vector<std::string>{"begin A"});

    f.repo->open();
    f.h().flush();
    EXPECT_FALSE(f.h().savePending());
    // B is never written: C replaced it while it waited. The flush returns only after both A and C
    // have ended.
    EXPECT_EQ(f.repo->events(), (std::vector<std::string>{"begin A", "end A", "begin C", "end C"}));
    for (std::thread::id id : f.repo->threads())
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_FALSE(f.h().error());
}

TEST(SaveThreadTest, aFailedWriteIsToldOnTheCoresThreadWithTheSameMessage) {
    struct Case {
        const char* name;
        std::optional<StorageError> error;
        bool throws;
        std::string shown;
    };
    const Case cases[] = {
        {"store refused", StorageError{NOT_SAVED, "disk", true}, false, NOT_SAVED},
        {"store threw", std::nullopt, true, SAVE_FAILED},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.repo->open();
        f.repo->failNext(c.error, c.throws);
        f.change("A");
        // Waits until the failure has been posted, without running it, so the next checks see the
        // state before delivery.
        f.mailbox.waitForPosts(1);
        // Nothing reaches the holder from the saving thread itself.
        EXPECT_FALSE(f.h().error()) << c.name;
        EXPECT_TRUE(f.told.size() == 1 && f.told[0].first == DatabaseHandle::DocumentChanged) << c.name;
        // Runs the posted message on this thread, which is where the error must appear and the
        // listener be called.
        EXPECT_EQ(f.mailbox.deliver(), 1u) << c.name;
        EXPECT_EQ(f.h().error(), c.shown) << c.name;
        ASSERT_EQ(f.told.size(), 2u) << c.name;
        EXPECT_EQ(f.told[1],
                  std::make_pair(unsigned(DatabaseHandle::ErrorChanged), std::this_thread::get_id()))
            << c.name;

        // The next change saves the whole document; the message stays until dismissed.
        f.change("B");
        f.h().flush();
        EXPECT_EQ(f.repo->saved(), std::vector<std::string>{"B"}) << c.name;
        EXPECT_EQ(f.h().error(), c.shown) << c.name;
        // A save that succeeds posts nothing.
        EXPECT_EQ(f.mailbox.deliver(), 0u) << c.name;
    }
}

TEST(SaveThreadTest, aFailedWriteIsWrittenAgainOnTheThreadUntilItLands) {
    Fixture f;
    f.repo->open();
    // Two failures are queued, so the first write and the first retry fail and the third attempt
    // lands.
    f.repo->failNext(StorageError{NOT_SAVED, "disk", true}, false);
    f.repo->failNext(StorageError{NOT_SAVED, "disk", true}, false);
    f.change("A");
    f.mailbox.waitForPosts(1);
    EXPECT_EQ(f.mailbox.deliver(), 1u);
    EXPECT_TRUE(f.h().unsaved());
    EXPECT_FALSE(f.h().savePending()); // nothing in flight: it waits for its retry

    f.clock.advance(SAVE_RETRY_MS); // fails again
    // The mailbox counts all posts since it was made, so the second failure is number two although
    // the first has been delivered.
    f.mailbox.waitForPosts(2);
    EXPECT_EQ(f.mailbox.deliver(), 1u);
    EXPECT_TRUE(f.h().unsaved());
    f.clock.advance(SAVE_RETRY_MS); // the disk has room now
    f.h().flush();
    EXPECT_EQ(f.repo->saved(), std::vector<std::string>{"A"});
    EXPECT_FALSE(f.h().unsaved());
}

TEST(SaveThreadTest, flushWaitsForTheWriteInFlightThenWritesTheWaitingOne) {
    struct Case {
        const char* name;
        bool lastFails;
        bool byGoing; ///< the holder goes instead of being flushed
    };
    const Case cases[] = {
        {"flushed", false, false},
        {"flushed, the last write failing", true, false},
        {"the holder going", false, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.change("A");
        f.repo->waitUntilEntered(1);
        // Applied without moving the clock, so B has not been handed over. Flushing or destroying
        // the holder must write it without its timer.
        f.h().apply(noteOn("B")); // waits for its timer
        if (c.lastFails) {
            // A has begun but takes its outcome only after the gate, so the first one queued is
            // A's and the failure falls to B.
            f.repo->failNext(std::nullopt, false); // A
            f.repo->failNext(StorageError{NOT_SAVED, "disk", true}, false);
        }
        std::thread opener = f.openSoon();
        if (c.byGoing)
            f.handle.reset();
        else
            f.h().flush();
        // A write that failed is tried once more before the flush returns.
        std::vector<std::string> expected{"begin A", "end A", "begin B", "end B"};
        if (c.lastFails)
            expected.insert(expected.end(), {"begin B", "end B"});
        EXPECT_EQ(f.repo->events(), expected) << c.name;
        if (!c.byGoing) {
            // A failure is shown by the time the flush returns, without the mailbox.
            EXPECT_EQ(f.h().error(), c.lastFails ? std::optional<std::string>(NOT_SAVED) : std::nullopt)
                << c.name;
            EXPECT_FALSE(f.h().savePending()) << c.name;
            // After the flush no timer or retry may be left. Even ten retry periods later no
            // further write has begun.
            f.clock.advance(10 * SAVE_RETRY_MS);
            EXPECT_EQ(f.repo->events().size(), expected.size()) << c.name;
            EXPECT_EQ(f.repo->saved().back(), "B") << c.name;
        }
        opener.join();
    }
}

TEST(SaveThreadTest, replaceWaitsForTheWritesHandedOverAndNothingLandsOverIt) {
    Fixture f;
    f.change("A");
    f.repo->waitUntilEntered(1);
    f.change("B");
    // Keeps the id e_1 under another project, so noteOf() can name the imported document in the
    // events too.
    Entry imported = makeEntry("e_1", "p_9", T0 - 3 * HOUR, T0 - 2 * HOUR);
    imported.note = "imported";
    Db next = makeDb({makeProject("p_9", "Imported")}, {}, {imported});
    std::thread opener = f.openSoon();
    // The gate is still closed when this is called, so replace() has to wait for the write of A
    // and then that of B before it makes its backup.
    ASSERT_TRUE(f.h().replace(next, "before-import").ok());
    opener.join();
    f.h().flush();
    // The backup holds B, the last document before the import, and comes before the imported one
    // is written. Nothing older is written after it.
    EXPECT_EQ(f.repo->events(), (std::vector<std::string>{"begin A", "end A", "begin B", "end B", "backup B",
                                                          "begin imported", "end imported"}));
    EXPECT_EQ(f.h().db(), next);
}

} // namespace
