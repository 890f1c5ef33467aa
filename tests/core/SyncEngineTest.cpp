/*
 * Runs sync engines for two computers over one shared folder and checks that their ledgers come to
 * hold the same records. A Computer passes its ledger to the engine on open and poll and keeps the
 * one it gets back; change applies an edit first and then reports it through noteLocal. The
 * computers share the folder and the test's clock, so an edit made on one appears on the other
 * after that one's next poll. Around this the tests place restarts, competing timers, unreadable
 * lines, a folder that goes away, a copied store and switching off.
 */
#include "core/SyncEngine.h"

#include "domain/editing.h"
#include "domain/sync.h"
#include "domain/timer.h"
#include "store/MemoryKeyValueStore.h"

#include "support/Ledger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace hourglen;
using namespace hourglen::testing;
namespace fs = std::filesystem;

namespace {

constexpr Millis START = 1'797'600'000'000;

/// One computer: its ledger, its own store and what keeps it in step.
struct Computer {
    // The clock keeps a reference to the caller's now, which must outlive the engine; in return
    // all computers move through time together. The chosen folder is kept in own, so an engine
    // built later over the same store needs no setFolder.
    Computer(const fs::path& folder, std::string host, Db ledger, const Millis& now)
        : own(std::make_shared<MemoryKeyValueStore>())
        , ledger(std::move(ledger))
        , engine(std::make_unique<SyncEngine>(own, std::move(host), [&now] { return now; })) {
        EXPECT_TRUE(engine->setFolder(folder));
    }
    void open() { ledger = engine->open(ledger).db; }
    void poll() { ledger = engine->poll(ledger).db; }
    // noteLocal is given the whole ledger after the edit, not the edit itself, so the engine has
    // to work out which records differ. With the folder present it writes them at once, without
    // waiting for a poll.
    void change(const std::function<Db(const Db&)>& op) {
        ledger = op(ledger);
        engine->noteLocal(ledger);
    }

    std::shared_ptr<MemoryKeyValueStore> own;
    Db ledger;
    std::unique_ptr<SyncEngine> engine;
};

// Only the note is set in the patch. The time passed as now matters: when two computers edit the
// same entry, the later edit wins.
Db withNote(const Db& db, const Id& id, std::string note, Millis now) {
    EntryPatch patch;
    patch.note = std::move(note);
    return editEntry(db, id, patch, now).db;
}

// Adds up the files of all devices, so an unchanged total shows that no computer appended
// anything. The iterator throws if "devices" does not exist, so some computer must have written
// first.
std::uintmax_t logBytes(const fs::path& folder) {
    std::uintmax_t n = 0;
    for (const auto& f : fs::recursive_directory_iterator(folder / "devices"))
        if (f.is_regular_file())
            n += f.file_size();
    return n;
}

class SyncEngineTest : public ::testing::Test {
protected:
    TempFolder shared;
    Millis now = START;
    // The two ledgers share no ids, so a merge keeps both entries. e1 starts an hour after e2, and
    // the tests that use an index expect e1 at 0 and e2 at 1 in the merged ledger.
    Db laptopLedger =
        makeDb({makeProject("p1", "Garden")}, {}, {makeEntry("e1", "p1", START - 2 * HOUR, START - HOUR)});
    Db desktopLedger =
        makeDb({makeProject("p2", "Books")}, {}, {makeEntry("e2", "p2", START - 3 * HOUR, START - 2 * HOUR)});
};

TEST_F(SyncEngineTest, twoComputersWithLedgersOfTheirOwnMergeBothAndKeepInStep) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    Computer desktop(shared.path(), "desktop", desktopLedger, now);
    desktop.open();
    // The laptop opened before the desktop had written anything, so it needs a poll to see e2. The
    // desktop got both entries when it opened.
    laptop.poll();
    EXPECT_EQ(laptop.ledger->entries.size(), 2u);
    EXPECT_TRUE(sameRecords(*laptop.ledger, *desktop.ledger));

    // Edits and removals on both while they run.
    now += MINUTE;
    // Neither side polls until all three changes are made, so they truly compete. e2 is noted at
    // START + 1 minute here and at START + 2 minutes on the desktop, so the desktop's note stays;
    // e1 is deleted, which leaves one entry.
    laptop.change([&](const Db& db) { return withNote(db, "e2", "from the laptop", now); });
    desktop.change([&](const Db& db) { return deleteEntry(db, "e1", now); });
    now += MINUTE;
    desktop.change([&](const Db& db) { return withNote(db, "e2", "from the desktop, later", now); });
    laptop.poll();
    desktop.poll();
    EXPECT_TRUE(sameRecords(*laptop.ledger, *desktop.ledger));
    ASSERT_EQ(laptop.ledger->entries.size(), 1u);
    EXPECT_EQ(laptop.ledger->entries[0].note, "from the desktop, later");

    // Each knows the other by name, and when it last wrote.
    SyncStatus status = laptop.engine->status();
    ASSERT_EQ(status.computers.size(), 2u);
    for (const SyncComputer& c : status.computers) {
        EXPECT_EQ(c.name, c.self ? "laptop" : "desktop");
        EXPECT_TRUE(c.wrote);
    }
    EXPECT_TRUE(status.faults.empty());
}

TEST_F(SyncEngineTest, startingAgainReadsWhatArrivedMeanwhileAndWritesNothingTwice) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    Computer desktop(shared.path(), "desktop", desktopLedger, now);
    desktop.open();
    laptop.poll();
    const std::uintmax_t bytes = logBytes(shared.path());

    // The laptop is closed; the desktop changes an entry meanwhile.
    auto laptopStore = laptop.own;
    Db closedWith = laptop.ledger;
    // Destroying the engine stands for closing the program: what survives is its store and the
    // ledger as last seen.
    laptop.engine.reset();
    now += HOUR;
    desktop.change([&](const Db& db) { return withNote(db, "e1", "edited while the laptop slept", now); });
    const std::uintmax_t afterEdit = logBytes(shared.path());
    EXPECT_GT(afterEdit, bytes);

    SyncEngine again(laptopStore, "laptop", [&] { return now; });
    SyncApplied opened = again.open(closedWith);
    // Just e1 counts as changed. The other records were read before the restart and must not be
    // reported again.
    EXPECT_EQ(opened.changed, 1u);
    EXPECT_TRUE(sameRecords(*opened.db, *desktop.ledger));
    EXPECT_EQ(logBytes(shared.path()), afterEdit);

    // A tool that does not keep in step changed an entry here while the window was closed:
    // the change is newer than the entry's line, so it stays and is written.
    now += HOUR;
    // This edit goes round noteLocal, so the engine has to notice it on open by comparing the
    // ledger with what it knows. Were it taken for an outdated copy, the script's note would be
    // lost.
    const Db byTool = withNote(opened.db, "e2", "noted by a script", now);
    SyncEngine third(laptopStore, "laptop", [&] { return now; });
    EXPECT_EQ(third.open(byTool).db, byTool);
    desktop.poll();
    EXPECT_TRUE(sameRecords(*byTool, *desktop.ledger));
}

TEST_F(SyncEngineTest, aTimerStartedLaterOnAnotherComputerStopsThisOneOnceAndSaysSo) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    Computer desktop(shared.path(), "desktop", desktopLedger, now);
    desktop.open();
    laptop.poll();

    laptop.change([&](const Db& db) { return startTimer(db, startOn("p1"), now); });
    now += 32 * MINUTE;
    desktop.change([&](const Db& db) { return startTimer(db, startOn("p2"), now); }); // has not heard yet
    // Calls the engine directly because Computer::poll keeps the ledger and drops the rest of the
    // result, and the list of stopped timers is needed here. The laptop's timer began at START and
    // the desktop's 32 minutes later, so the laptop's is the one to stop.
    SyncApplied applied = laptop.engine->poll(laptop.ledger);
    laptop.ledger = applied.db;
    ASSERT_EQ(applied.stopped.size(), 1u);
    std::vector<std::string> notices = laptop.engine->takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].find("The timer on this computer was stopped at "), 0u) << notices[0];
    EXPECT_NE(notices[0].find("when desktop started one."), std::string::npos) << notices[0];

    desktop.poll();
    laptop.poll();
    // takeNotices empties the list, and another poll over the same records must not stop the
    // timer, or announce it, a second time.
    EXPECT_TRUE(laptop.engine->takeNotices().empty());
    EXPECT_TRUE(sameRecords(*laptop.ledger, *desktop.ledger));
    int running = 0;
    for (const Entry& e : desktop.ledger->entries)
        running += e.end ? 0 : 1;
    EXPECT_EQ(running, 1);
}

TEST_F(SyncEngineTest, badLinesAreReportedAndTheRestStillRead) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    Computer desktop(shared.path(), "desktop", desktopLedger, now);
    desktop.open();
    // Log files are named by month. START lies in December 2026, so the desktop's edit a minute
    // later lands in this same file, after the bad lines.
    const fs::path theirs = shared.path() / "devices" / desktop.engine->device() / "2026-12.jsonl";
    {
        std::ofstream out(theirs, std::ios::app);
        // Each of the three lines leads to a fault of its own: text that is not JSON, a record
        // with a higher "v", and a readable record of an unknown kind.
        out << "not json at all\n";
        out << R"({"v":2,"hlc":[1797600000000,0],"dev":"x","kind":"entry","id":"e9","rec":null})"
            << "\n";
        out << R"({"v":1,"hlc":[1797600000001,0],"dev":"x","kind":"invoice","id":"i1","rec":{"id":"i1"}})"
            << "\n";
    }
    now += MINUTE;
    // Written behind the bad lines on purpose: the laptop can only see this note if reading goes
    // on past them.
    desktop.change([&](const Db& db) { return withNote(db, "e2", "still read", now); });
    laptop.poll();
    EXPECT_EQ(laptop.ledger->entries[1].note, "still read");
    const std::vector<std::string> faults = laptop.engine->status().faults;
    ASSERT_EQ(faults.size(), 3u);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_NE(all.find("could not be read and was skipped"), std::string::npos) << all;
    EXPECT_NE(all.find("1 line was written by a newer Hourglen"), std::string::npos) << all;
    EXPECT_NE(all.find("1 record is of a kind a newer Hourglen keeps"), std::string::npos) << all;
}

TEST_F(SyncEngineTest, aVanishedFolderPausesWithoutTouchingTheLedgerAndCatchesUpWhenBack) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    Computer desktop(shared.path(), "desktop", desktopLedger, now);
    desktop.open();
    laptop.poll();

    const fs::path away = shared.path().string() + "-unmounted";
    // Renaming stands for a drive being unmounted: the path is gone while its contents stay whole,
    // ready to be put back.
    fs::rename(shared.path(), away);
    now += MINUTE;
    laptop.change([&](const Db& db) { return withNote(db, "e1", "made while away", now); });
    const Db before = laptop.ledger;
    laptop.poll();
    EXPECT_EQ(laptop.ledger, before);
    SyncStatus status = laptop.engine->status();
    EXPECT_TRUE(status.paused);
    // The single edit made while the folder was away is what waits.
    EXPECT_EQ(status.waiting, 1u);
    EXPECT_FALSE(fs::exists(shared.path()));

    // The laptop restarts before the folder is back: what waits is kept in its own store.
    laptop.engine = std::make_unique<SyncEngine>(laptop.own, "laptop", [this] { return now; });
    laptop.poll();
    EXPECT_EQ(laptop.ledger, before);
    fs::rename(away, shared.path());
    // One poll after the folder returns has to end the pause and also write the change held back,
    // so that the desktop finds it on its own next poll.
    laptop.poll();
    EXPECT_EQ(laptop.ledger->entries.indexWhere([](const Entry& e) { return e.note == "made while away"; }),
              0u);
    EXPECT_FALSE(laptop.engine->status().paused);
    EXPECT_EQ(laptop.engine->status().waiting, 0u);
    desktop.poll();
    EXPECT_EQ(desktop.ledger->entries.size(), 2u);
    EXPECT_TRUE(sameRecords(*laptop.ledger, *desktop.ledger));
}

TEST_F(SyncEngineTest, aCopiedDataFolderWritingAsThisComputerMakesItTakeANewId) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    const std::string first = laptop.engine->device();

    // Another computer started from a copy of the laptop's own store.
    auto copied = std::make_shared<MemoryKeyValueStore>();
    // The device id is kept in the store, so copying every key gives the clone the laptop's id,
    // whatever host name it is started with.
    for (const std::string& key : laptop.own->keys())
        (void)copied->setItem(key, *laptop.own->getItem(key).value);
    SyncEngine clone(copied, "clone", [&] { return now; });
    now += MINUTE;
    const Db cloned = clone.open(laptop.ledger).db;
    clone.noteLocal(withNote(cloned, "e1", "from the clone", now));
    EXPECT_EQ(clone.device(), first);

    // The laptop finds lines under its own id that it never wrote. It cannot make the other writer
    // stop, so it moves to a new id itself and tells the person.
    laptop.poll();
    EXPECT_NE(laptop.engine->device(), first);
    std::vector<std::string> notices = laptop.engine->takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("now writes as " + laptop.engine->device()), std::string::npos) << notices[0];
    // Nothing of the laptop's is lost: its records stand under its new id too.
    EXPECT_TRUE(fs::exists(shared.path() / "devices" / laptop.engine->device()));
    // Writing the records again under the new id must not double them: e1 is still one entry.
    EXPECT_EQ(laptop.ledger->entries.size(), 1u);
}

TEST_F(SyncEngineTest, stoppingKeepsTheLedgerAndWritesNothingMore) {
    Computer laptop(shared.path(), "laptop", laptopLedger, now);
    laptop.open();
    const std::uintmax_t bytes = logBytes(shared.path());
    // Passing no folder switches syncing off and removes the stored choice, which the last check
    // looks for.
    ASSERT_TRUE(laptop.engine->setFolder(std::nullopt));
    EXPECT_FALSE(laptop.engine->on());
    laptop.change([&](const Db& db) { return deleteEntry(db, "e1", now); });
    // The result of poll replaces the ledger even when syncing is off, so the engine must hand
    // back what it was given, with e1 still deleted.
    laptop.poll();
    EXPECT_TRUE(laptop.ledger->entries.empty());
    EXPECT_EQ(logBytes(shared.path()), bytes);
    EXPECT_FALSE(laptop.own->getItem(SYNC_FOLDER_KEY).value);
}

} // namespace
