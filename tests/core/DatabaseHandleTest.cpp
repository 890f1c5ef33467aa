/*
 * Exercises DatabaseHandle by driving it with a fake clock and checking three things: the document
 * it holds, what reaches the repository, and which change bits its listener is told. Most tests
 * build a Fixture, load it, apply operations, then advance the clock to make delayed saves,
 * retries or undo expiry come due. FakeRepository stands in for the disk and can be told to fail
 * or throw. Tests that depend on stored keys or text use a LocalStorageRepository over a
 * ScriptedStore instead. Nothing sleeps: time moves when a test advances the clock, so the order
 * of apply, advance and check is what each test is about.
 */
#include "core/DatabaseHandle.h"
#include "core/Commands.h"
#include "support/FakeClock.h"

#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/timer.h"
#include "store/LocalStorageRepository.h"
#include "store/ScriptedStore.h"
#include "support/Ledger.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

// Fixed start time in milliseconds. Some tests spell it out inside expected backup names, so
// changing it means changing those strings too.
constexpr Millis T0 = 1'765'800'000'000;

// These texts are written out here, so a change of wording in the handle fails a test. The first
// three are what the handle shows when a failure brings no message of its own; NOT_SAVED is the
// message the fake's own errors carry, and is expected to be shown unchanged.
const std::string LOAD_FAILED = "Your saved data could not be loaded.";
const std::string SAVE_FAILED = "Your changes could not be saved. Export your data to be safe.";
const std::string REPLACE_FAILED = "Could not replace your data. Nothing changed.";
const std::string NOT_SAVED = "Could not save your changes.";

// A store that records what it is asked and fails when told to.
class FakeRepository final : public Repository {
public:
    // What load returns and what the last successful save left. A failed save does not touch it,
    // so tests can read it as the state of the disk.
    Db stored;
    std::optional<StorageError> loadError;
    // Takes precedence over loadError, as load checks it first.
    bool loadThrows = false;
    std::deque<std::optional<StorageError>> saveErrors; ///< one per coming save; nullopt succeeds
    bool saveThrows = false;
    // Stays in force for every backup until cleared, unlike saveErrors, which are used up one per
    // save.
    std::optional<StoreFailure> backupFailure;
    // Holds successful saves, while calls also counts attempts that failed. Comparing the two
    // sizes tells a retry that failed from one that was never made.
    std::vector<Db> saves;
    std::vector<std::pair<Db, std::string>> backups;
    std::vector<std::string> calls; ///< "save" and "backup", in order

    std::string_view kind() const override { return "localStorage"; }
    bool persistent() const override { return true; }
    StoreResult<Db> load() override {
        if (loadThrows)
            throw std::runtime_error("disk on fire");
        if (loadError)
            return *loadError;
        return stored;
    }
    StoreResult<void> save(const Db& db) override {
        // Recorded before any failure, so refused and throwing attempts are counted as well.
        calls.push_back("save");
        // Throwing leaves the saveErrors queue as it is; an error queued there is still waiting
        // once saveThrows is turned off.
        if (saveThrows)
            throw std::runtime_error("disk on fire");
        std::optional<StorageError> e;
        // An empty queue means success, so a test queues just the failures it wants and later
        // saves go through by themselves.
        if (!saveErrors.empty()) {
            e = saveErrors.front();
            saveErrors.pop_front();
        }
        if (e)
            return *e;
        saves.push_back(db);
        stored = db;
        return {};
    }
    StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() override {
        return std::vector<BackupInfo>{};
    }
    StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) override {
        calls.push_back("backup");
        if (backupFailure)
            return *backupFailure;
        backups.emplace_back(db, std::string(label));
        return BackupInfo{std::string(label), 0, 0};
    }
    StoreResult<Db> readBackup(std::string_view) override { return Db(); }
    StoreResult<void, StoreFailure> deleteBackup(std::string_view) override { return {}; }
    std::shared_ptr<KeyValueStore> items() override { return nullptr; }
};

// One project with two finished, separate entries: e_1 runs from three to two hours before T0 and
// e_2 covers the last hour. Two are needed so that a test can delete one and edit the other.
Db ledger() {
    return makeDb(
        {makeProject("p_1", "Drawings")}, {},
        {makeEntry("e_1", "p_1", T0 - 3 * HOUR, T0 - 2 * HOUR), makeEntry("e_2", "p_1", T0 - HOUR, T0)});
}

DatabaseHandle::Operation noteOn(const Id& id, const std::string& note) {
    // Captures by value, because the operation is run after the arguments, often temporaries, may
    // be gone. Of the edit result it keeps the document and drops the notices; applyWith is the
    // way to get both.
    return [=](const Db& db, Millis now) { return editEntry(db, id, {.note = note}, now).db; };
}

DatabaseHandle::Operation deleting(const Id& id) {
    return [=](const Db& db, Millis now) { return deleteEntry(db, id, now); };
}

// Returns null when no entry has the id. Tests that read a field straight from the result rely on
// the entry being there.
const Entry* find(const Db& db, const Id& id) {
    return db->entries.findWhere([&](const Entry& e) { return e.id == id; });
}

// A handle wired to the fakes, with each notification kept as one element of told. The handle is
// declared after the clock and repository it uses, so it is destroyed before them.
struct Fixture {
    FakeClock clock{T0};
    std::shared_ptr<FakeRepository> repo = std::make_shared<FakeRepository>();
    std::unique_ptr<DatabaseHandle> handle;
    std::vector<unsigned> told;
    Unsubscribe unsubscribe;

    // Stores the document but does not load it, which leaves a test free to set load failures
    // first or to act on a handle that is not ready. Passing null stands for a store with nothing
    // in it.
    explicit Fixture(Db stored = ledger()) {
        repo->stored = std::move(stored);
        // The one fake clock fills both time parameters, so a single advance moves the current
        // time and runs the timers that fall due.
        handle = std::make_unique<DatabaseHandle>(repo, clock, clock);
        unsubscribe = handle->subscribe([this](unsigned changes) { told.push_back(changes); });
    }
    DatabaseHandle& h() { return *handle; }
    // Clears told after loading, so tests that start here see only the notifications of their own
    // changes.
    Fixture& loaded() {
        handle->load();
        told.clear();
        return *this;
    }
};

TEST(DatabaseHandleTest, loadsTheStoredDocumentOnceAndSavesNothing) {
    Fixture f;
    EXPECT_FALSE(f.h().ready());
    EXPECT_TRUE(f.h().db()->entries.empty());
    f.h().load();
    EXPECT_TRUE(f.h().ready());
    EXPECT_EQ(f.h().db(), f.repo->stored);
    EXPECT_FALSE(f.h().error());
    // One element with both bits set: the load is told once, not as two separate notifications.
    EXPECT_EQ(f.told,
              (std::vector<unsigned>{DatabaseHandle::ReadyChanged | DatabaseHandle::DocumentChanged}));
    // Far longer than the save delay, so a save wrongly scheduled by loading would show up here.
    f.clock.advance(10'000);
    EXPECT_TRUE(f.repo->saves.empty());
    EXPECT_EQ(f.h().repository(), f.repo);
}

TEST(DatabaseHandleTest, opensOnAnEmptyLedgerWhenNothingIsStoredOrTheLoadFails) {
    struct Case {
        const char* name;
        bool nothingStored;
        std::optional<StorageError> error;
        bool throws;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"first start", true, std::nullopt, false, std::nullopt},
        {"unreadable", false,
         StorageError{"Your saved data is in an unrecognised format.", std::nullopt, false}, false,
         "Your saved data is in an unrecognised format."},
        {"failed otherwise", false, std::nullopt, true, LOAD_FAILED},
    };
    for (const Case& c : cases) {
        // Failures are set after construction and still take effect, since the handle reads
        // nothing until load is called.
        Fixture f(c.nothingStored ? nullptr : ledger());
        f.repo->loadError = c.error;
        f.repo->loadThrows = c.throws;
        // The document held before loading. All three cases must keep this very one, and none may
        // write it back, as that would overwrite stored data that merely could not be read.
        Db placeholder = f.h().db();
        f.h().load();
        EXPECT_TRUE(f.h().ready()) << c.name;
        EXPECT_EQ(f.h().db(), placeholder) << c.name;
        EXPECT_TRUE(f.h().db()->entries.empty()) << c.name;
        EXPECT_EQ(f.h().error(), c.shown) << c.name;
        f.clock.advance(1000);
        EXPECT_TRUE(f.repo->saves.empty()) << c.name;
    }
}

TEST(DatabaseHandleTest, holdsChangesBackUntilLoaded) {
    Fixture f;
    f.h().apply(deleting("e_1"));
    f.h().applyUndoable("Entry deleted.", deleting("e_1"));
    f.clock.advance(1000);
    EXPECT_TRUE(f.repo->saves.empty());
    EXPECT_FALSE(f.h().undoState());
    f.h().load();
    // The deletions asked for before loading are dropped, not queued: e_1 is still there once the
    // real document arrives.
    EXPECT_NE(find(f.h().db(), "e_1"), nullptr);
}

TEST(DatabaseHandleTest, threeChangesWithinTheDelayMakeOneSaveOfTheLast) {
    Fixture f;
    f.loaded();
    f.h().apply(noteOn("e_1", "a"));
    f.clock.advance(100);
    f.h().apply(noteOn("e_1", "ab"));
    f.clock.advance(100);
    f.h().apply(noteOn("e_1", "abc"));
    EXPECT_TRUE(f.h().savePending());
    // The changes come at 0, 100 and 200 ms, and each restarts the 300 ms delay, so the save is
    // due at 500 ms. This step ends at 499 ms; a delay counted from the first change would already
    // have saved at 300 ms.
    f.clock.advance(299);
    EXPECT_TRUE(f.repo->saves.empty());
    f.clock.advance(1);
    // ASSERT rather than EXPECT, because the lines below index into saves and must not run when it
    // is empty.
    ASSERT_EQ(f.repo->saves.size(), 1u);
    EXPECT_EQ(f.repo->saves[0], f.h().db());
    EXPECT_EQ(find(f.repo->saves[0], "e_1")->note, "abc");
    EXPECT_FALSE(f.h().savePending());
    // Three notifications, one per change. The save itself adds none, as it alters nothing a
    // listener can see changed here.
    EXPECT_EQ(f.told, std::vector<unsigned>(3, DatabaseHandle::DocumentChanged));
}

TEST(DatabaseHandleTest, hidingTheWindowSavesAWaitingChangeAtOnce) {
    Fixture f;
    f.loaded();
    // With nothing waiting, a flush must not write.
    f.h().flush();
    EXPECT_TRUE(f.repo->saves.empty());

    f.h().apply(noteOn("e_2", "before the lid closed"));
    f.clock.advance(100);
    f.h().flush();
    ASSERT_EQ(f.repo->saves.size(), 1u);
    EXPECT_EQ(f.repo->saves[0], f.h().db());
    // The flush also has to take the waiting timer with it; otherwise the same document would be
    // written again when the original delay ran out.
    f.clock.advance(1000);
    EXPECT_EQ(f.repo->saves.size(), 1u);
}

TEST(DatabaseHandleTest, aWaitingChangeIsSavedWhenTheHolderGoes) {
    Fixture f;
    f.loaded();
    f.h().apply(noteOn("e_2", "last words"));
    Db last = f.h().db();
    // Destroying the handle saves at once, without waiting for the clock.
    f.handle.reset();
    ASSERT_EQ(f.repo->saves.size(), 1u);
    EXPECT_EQ(f.repo->saves[0], last);
    // The clock outlives the handle here, so this also checks that no timer is left behind to fire
    // into a destroyed object.
    f.clock.advance(1000);
    EXPECT_EQ(f.repo->saves.size(), 1u);
}

TEST(DatabaseHandleTest, anOperationWithNothingToDoChangesNothing) {
    // An entry without an end is a running timer, which gives the first pause something to do and
    // the second nothing.
    Fixture f(
        makeDb({makeProject("p_1", "Drawings")}, {}, {makeEntry("e_1", "p_1", T0 - HOUR, std::nullopt)}));
    f.loaded();
    f.h().apply([](const Db& db, Millis now) { return pauseTimer(db, now); });
    f.clock.advance(1000);
    ASSERT_EQ(f.repo->saves.size(), 1u);
    f.told.clear();
    Db paused = f.h().db();

    // With the timer already paused, the operation must leave no trace by either route: same
    // document, no save, no notification, and no undo offer for a step that changed nothing.
    f.h().apply([](const Db& db, Millis now) { return pauseTimer(db, now); });
    f.h().applyUndoable("Paused.", [](const Db& db, Millis now) { return pauseTimer(db, now); });
    f.clock.advance(1000);
    EXPECT_EQ(f.h().db(), paused);
    EXPECT_EQ(f.repo->saves.size(), 1u);
    EXPECT_FALSE(f.h().undoState());
    EXPECT_TRUE(f.told.empty());
}

TEST(DatabaseHandleTest, applyWithHandsBackTheWholeResult) {
    Fixture f;
    f.loaded();
    EditResult result = f.h().applyWith([](const Db& db, Millis now) {
        // The end lies an hour before the start, so the edit produces a notice. That shows
        // applyWith returns the full result and not just the document.
        return editEntry(db, "e_1", {.start = T0 - HOUR, .end = Nullable<Millis>(T0 - 2 * HOUR)}, now);
    });
    EXPECT_FALSE(result.notices.empty());
    EXPECT_EQ(f.h().db(), result.db);
    EXPECT_EQ(find(f.h().db(), "e_1")->updatedAt, T0);
    f.clock.advance(SAVE_DELAY_MS);
    EXPECT_EQ(f.repo->saves.size(), 1u);
}

TEST(DatabaseHandleTest, undoRestoresTheDeletionAndLosesLaterEdits) {
    Fixture f;
    f.loaded();
    Db before = f.h().db();
    f.h().applyUndoable("Entry deleted.", deleting("e_1"));
    EXPECT_EQ(find(f.h().db(), "e_1"), nullptr);
    ASSERT_TRUE(f.h().undoState());
    EXPECT_EQ(f.h().undoState()->label, "Entry deleted.");
    EXPECT_EQ(f.h().undoState()->expiresAt, T0 + UNDO_WINDOW_MS);
    EXPECT_EQ(f.told.back(), DatabaseHandle::DocumentChanged | DatabaseHandle::UndoChanged);

    // The undo comes 4000 ms after the deletion, still inside the window. It puts back the whole
    // document from before the deletion rather than re-adding e_1, so the note written to e_2 in
    // between is lost as well.
    f.clock.advance(2000);
    f.h().apply(noteOn("e_2", "edited after"));
    f.clock.advance(2000);
    f.h().undoState()->undo();
    EXPECT_EQ(f.h().db(), before);
    EXPECT_NE(find(f.h().db(), "e_1"), nullptr);
    EXPECT_EQ(find(f.h().db(), "e_2")->note, "");
    EXPECT_FALSE(f.h().undoState());
    EXPECT_EQ(f.told.back(), DatabaseHandle::DocumentChanged | DatabaseHandle::UndoChanged);
    // Undoing is a change like any other and goes through the usual save delay.
    f.clock.advance(SAVE_DELAY_MS);
    EXPECT_EQ(f.repo->saves.back(), before);
}

TEST(DatabaseHandleTest, aNewerOfferReplacesTheOlder) {
    Fixture f;
    f.loaded();
    f.h().applyUndoable("Entry deleted.", deleting("e_1"));
    // A copy of the offer, as a window might still be holding it after a newer one has taken its
    // place.
    UndoState first = *f.h().undoState();
    f.clock.advance(3000);
    f.h().applyUndoable("Entry deleted.", deleting("e_2"));
    Db afterBoth = f.h().db();
    EXPECT_EQ(f.h().undoState()->expiresAt, T0 + 3000 + UNDO_WINDOW_MS);

    // A replaced offer must do nothing. Were it still live, it would bring back the document from
    // before both deletions.
    first.undo();
    EXPECT_EQ(f.h().db(), afterBoth);
    ASSERT_TRUE(f.h().undoState());
    // The newer offer goes back one step, to the document with e_1 already deleted, so e_2 returns
    // and e_1 does not.
    f.h().undoState()->undo();
    EXPECT_EQ(find(f.h().db(), "e_1"), nullptr);
    EXPECT_NE(find(f.h().db(), "e_2"), nullptr);
}

TEST(DatabaseHandleTest, theOfferLapsesAfterEightSecondsOrWhenCleared) {
    Fixture f;
    f.loaded();
    f.h().applyUndoable("Entry deleted.", deleting("e_1"));
    // The last millisecond at which the offer stands; it is gone exactly at expiresAt. Only the
    // undo bit is told then, as the document stays the same.
    f.clock.advance(UNDO_WINDOW_MS - 1);
    EXPECT_TRUE(f.h().undoState());
    f.told.clear();
    f.clock.advance(1);
    EXPECT_FALSE(f.h().undoState());
    EXPECT_EQ(f.told, std::vector<unsigned>{DatabaseHandle::UndoChanged});

    f.h().applyUndoable("Entry deleted.", deleting("e_2"));
    UndoState offer = *f.h().undoState();
    f.h().clearUndo();
    EXPECT_FALSE(f.h().undoState());
    Db now = f.h().db();
    // Clearing disarms copies too, so an offer taken earlier can no longer change the document.
    offer.undo();
    EXPECT_EQ(f.h().db(), now);
}

// A project alone does not earn a backup; entries do. Where there is one, it comes before the
// save, so the old ledger is kept before it is overwritten.
TEST(DatabaseHandleTest, replaceSnapshotsOnlyALedgerWithEntries) {
    struct Case {
        const char* name;
        Db current;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"empty", makeDb({makeProject("p_1", "Drawings")}, {}, {}), {"save"}},
        {"with entries", ledger(), {"backup", "save"}},
    };
    for (const Case& c : cases) {
        Fixture f(c.current);
        f.loaded();
        Db next = makeDb({makeProject("p_9", "Imported")}, {}, {});
        StoreResult<void, StoreFailure> replaced = f.h().replace(next, "before-import");
        ASSERT_TRUE(replaced.ok()) << c.name;
        EXPECT_EQ(f.repo->calls, c.calls) << c.name;
        EXPECT_EQ(f.h().db(), next) << c.name;
        EXPECT_EQ(f.repo->stored, next) << c.name;
        if (!f.repo->backups.empty()) {
            EXPECT_EQ(f.repo->backups[0].first, c.current) << c.name;
            EXPECT_EQ(f.repo->backups[0].second, "before-import") << c.name;
        }
    }
}

TEST(DatabaseHandleTest, replaceKeepsTheOldLedgerUnderTheTimeAndLabel) {
    FakeClock clock{T0};
    auto store = std::make_shared<ScriptedStore>();
    auto repo = std::make_shared<LocalStorageRepository>(store, [&] { return clock.now(); });
    ASSERT_TRUE(repo->save(ledger()).ok());
    DatabaseHandle h(repo, clock, clock);
    h.load();
    // The raw stored text, so the backup can be compared character for character and not merely as
    // an equal ledger.
    std::string old = *store->inner.getItem(DATABASE_KEY).value;
    clock.advance(5000);
    Db next = makeDb({makeProject("p_9", "Imported")}, {}, {});
    ASSERT_TRUE(h.replace(next, "before-v1-import").ok());
    // The name starts with the time of the replace, T0 + 5000 = 1765800005000, followed by the
    // label.
    EXPECT_EQ(store->inner.getItem("tt2.backup.1765800005000-before-v1-import").value, old);
    EXPECT_EQ(store->inner.getItem(DATABASE_KEY).value, serializeDatabase(*next));
}

TEST(DatabaseHandleTest, aChangeJustBeforeReplaceIsNotSavedOverIt) {
    Fixture f;
    f.loaded();
    f.h().apply(noteOn("e_1", "typed just before"));
    f.clock.advance(100);
    Db next = makeDb({makeProject("p_9", "Imported")}, {}, {});
    ASSERT_TRUE(f.h().replace(next, "before-import").ok());
    // Replace drops the waiting save. Left running, it would fire 200 ms later, although the
    // change it was for belongs to the ledger just replaced.
    EXPECT_FALSE(f.h().savePending());
    f.clock.advance(10'000);
    EXPECT_EQ(f.repo->saves, std::vector<Db>{next});
    EXPECT_EQ(f.repo->stored, next);
    // The snapshot holds the change that was waiting.
    EXPECT_EQ(find(f.repo->backups[0].first, "e_1")->note, "typed just before");
}

TEST(DatabaseHandleTest, replaceWithdrawsAnUndoThatWouldBringTheOldLedgerBack) {
    Fixture f;
    f.loaded();
    f.h().applyUndoable("Entry deleted.", deleting("e_1"));
    UndoState offer = *f.h().undoState();
    Db next = makeDb({makeProject("p_9", "Imported")}, {}, {});
    ASSERT_TRUE(f.h().replace(next, "before-import").ok());
    EXPECT_FALSE(f.h().undoState());
    // Running the withdrawn offer must not swap the imported ledger for the old one.
    offer.undo();
    EXPECT_EQ(f.h().db(), next);
}

TEST(DatabaseHandleTest, aFailedReplaceIsShownAndHandedBack) {
    const StorageError full{
        "Out of local storage space, even after clearing old backups. Export your data now — "
        "recent changes are not saved.",
        "quota", true};
    struct Case {
        const char* name;
        std::optional<StoreFailure> backupFailure;
        std::optional<StorageError> saveError;
        bool saveThrows;
        std::string shown;
        // Which document the handle is left holding. A refused snapshot stops before anything
        // changes, so the old one stays; if the snapshot worked and the save failed, the new one
        // is already in memory while the store still has the old.
        bool replaced;
    };
    const Case cases[] = {
        {"snapshot refused", StoreFailure(StorageError{"Could not write a backup.", "refused", false}),
         std::nullopt, false, "Could not write a backup.", false},
        {"snapshot still full", StoreFailure(RawStoreFailure{KvError::Full, "quota"}), std::nullopt, false,
         REPLACE_FAILED, false},
        {"save failed", std::nullopt, full, false, full.message, true},
        {"save threw", std::nullopt, std::nullopt, true, REPLACE_FAILED, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.loaded();
        f.repo->backupFailure = c.backupFailure;
        if (c.saveError)
            f.repo->saveErrors.push_back(c.saveError);
        f.repo->saveThrows = c.saveThrows;
        Db old = f.h().db();
        Db next = makeDb({makeProject("p_9", "Imported")}, {}, {});
        StoreResult<void, StoreFailure> replaced = f.h().replace(next, "before-import");
        ASSERT_FALSE(replaced.ok()) << c.name;
        EXPECT_EQ(f.h().error(), c.shown) << c.name;
        EXPECT_EQ(f.h().db(), c.replaced ? next : old) << c.name;
        EXPECT_EQ(f.repo->stored, old) << c.name;
    }
}

TEST(DatabaseHandleTest, aFailedSaveStaysShownUntilDismissed) {
    Fixture f;
    f.loaded();
    f.repo->saveErrors.push_back(StorageError{NOT_SAVED, "disk", true});
    f.h().apply(noteOn("e_1", "one"));
    f.clock.advance(SAVE_DELAY_MS);
    EXPECT_EQ(f.h().error(), NOT_SAVED);
    EXPECT_EQ(f.told.back(), DatabaseHandle::ErrorChanged);
    EXPECT_TRUE(f.repo->saves.empty());

    // The next change saves the whole document; the message stays until dismissed.
    f.h().apply(noteOn("e_1", "two"));
    f.clock.advance(SAVE_DELAY_MS);
    ASSERT_EQ(f.repo->saves.size(), 1u);
    EXPECT_EQ(find(f.repo->saves[0], "e_1")->note, "two");
    EXPECT_EQ(f.h().error(), NOT_SAVED);
    f.h().dismissError();
    EXPECT_FALSE(f.h().error());
    EXPECT_EQ(f.told.back(), DatabaseHandle::ErrorChanged);

    // An exception brings no StorageError message, so the handle falls back on its own text.
    f.repo->saveThrows = true;
    f.h().apply(noteOn("e_1", "three"));
    f.clock.advance(SAVE_DELAY_MS);
    EXPECT_EQ(f.h().error(), SAVE_FAILED);
}

TEST(DatabaseHandleTest, aFailedSaveIsKeptAndTriedAgainUntilItLands) {
    // A full disk that frees up: the change is not dropped with the failed write.
    struct Case {
        const char* trigger;
        // Three ways a failed save gets another chance. Each row expects the note on e_1,
        // including the one that edits e_2, because a save writes the whole document and so
        // carries the earlier change along.
        std::function<void(Fixture&)> fire;
        std::string stored; ///< the note that lands
    };
    const Case cases[] = {
        {"the retry timer", [](Fixture& f) { f.clock.advance(SAVE_RETRY_MS); }, "one"},
        {"a flush", [](Fixture& f) { f.h().flush(); }, "one"},
        {"the next change",
         [](Fixture& f) {
             f.h().apply(noteOn("e_2", "two"));
             f.clock.advance(SAVE_DELAY_MS);
         },
         "one"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.loaded();
        f.repo->saveErrors = {StorageError{NOT_SAVED, "disk", true}};
        f.h().apply(noteOn("e_1", "one"));
        f.clock.advance(SAVE_DELAY_MS);
        EXPECT_EQ(f.h().error(), NOT_SAVED) << c.trigger;
        EXPECT_TRUE(f.h().unsaved()) << c.trigger;
        EXPECT_TRUE(f.repo->saves.empty()) << c.trigger;

        c.fire(f);
        ASSERT_EQ(f.repo->saves.size(), 1u) << c.trigger;
        EXPECT_EQ(find(f.repo->saves[0], "e_1")->note, c.stored) << c.trigger;
        EXPECT_EQ(f.repo->saves[0], f.h().db()) << c.trigger;
        EXPECT_FALSE(f.h().unsaved()) << c.trigger;
        // Once stored, nothing more is written.
        f.clock.advance(10 * SAVE_RETRY_MS);
        EXPECT_EQ(f.repo->saves.size(), 1u) << c.trigger;
    }
}

TEST(DatabaseHandleTest, aSaveThatKeepsFailingIsTriedEveryHalfMinute) {
    Fixture f;
    f.loaded();
    // Three failures use up the first attempt after the delay and two retries, which makes the
    // three calls checked below. The third retry finds the queue empty and succeeds.
    f.repo->saveErrors = {StorageError{NOT_SAVED, "disk", true}, StorageError{NOT_SAVED, "disk", true},
                          StorageError{NOT_SAVED, "disk", true}};
    f.h().apply(noteOn("e_1", "one"));
    f.clock.advance(SAVE_DELAY_MS);
    f.clock.advance(SAVE_RETRY_MS);
    f.clock.advance(SAVE_RETRY_MS);
    EXPECT_EQ(f.repo->calls.size(), 3u);
    EXPECT_TRUE(f.h().unsaved());
    f.clock.advance(SAVE_RETRY_MS);
    EXPECT_EQ(f.repo->saves.size(), 1u);
    EXPECT_FALSE(f.h().unsaved());
}

TEST(DatabaseHandleTest, aReplaceThatFailedToStoreIsTriedAgain) {
    Fixture f;
    f.loaded();
    f.repo->saveErrors = {StorageError{NOT_SAVED, "disk", true}};
    Db next = makeDb({makeProject("p_9", "New")}, {}, {});
    // The replace reports failure yet keeps the new ledger and counts it as unsaved, so the retry
    // timer stores it without being asked again.
    EXPECT_FALSE(f.h().replace(next, "before-restore").ok());
    EXPECT_EQ(f.h().db(), next);
    EXPECT_TRUE(f.h().unsaved());
    f.clock.advance(SAVE_RETRY_MS);
    ASSERT_EQ(f.repo->saves.size(), 1u);
    EXPECT_EQ(f.repo->saves[0], next);
}

TEST(DatabaseHandleTest, aCommandIsAnsweredOnlyOnceItIsStored) {
    struct Case {
        const char* name;
        std::optional<StorageError> saveError;
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {"stored", std::nullopt, true, "Started Drawings."},
        {"refused by the disk", StorageError{NOT_SAVED, "disk", true}, false, NOT_SAVED},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.loaded();
        // Two equal results, because a failed command save is tried a second time before the
        // reply. On success only the first is taken.
        f.repo->saveErrors = {c.saveError, c.saveError};
        CommandReply reply = carryOut(f.h(), Command{CommandKind::Start, "Drawings"}, f.clock);
        EXPECT_EQ(reply.ok, c.ok) << c.name;
        EXPECT_EQ(reply.message, c.message) << c.name;
        // No delay: what was answered is on disk (or said not to be, after a second try)
        // when the answer goes.
        EXPECT_EQ(f.repo->calls.size(), c.ok ? 1u : 2u) << c.name;
        EXPECT_EQ(f.repo->saves.size(), c.ok ? 1u : 0u) << c.name;
    }
}

TEST(DatabaseHandleTest, changesHeldBackAreToldOnceTogether) {
    Fixture f;
    f.loaded();
    // Both are used up by the command, which saves and then tries once more, so it fails while
    // notifications are held.
    f.repo->saveErrors = {StorageError{NOT_SAVED, "disk", true}, StorageError{NOT_SAVED, "disk", true}};
    f.h().holdBack();
    CommandReply reply = carryOut(f.h(), Command{CommandKind::Start, "Drawings"}, f.clock);
    EXPECT_FALSE(reply.ok);
    f.h().applyUndoable("Entry deleted", deleting("e_1"));
    EXPECT_TRUE(f.told.empty());
    f.h().tellHeld();
    // The bits of everything held are merged into one call: the started timer and the deletion,
    // the failed save, and the undo offer.
    EXPECT_EQ(f.told, (std::vector<unsigned>{DatabaseHandle::DocumentChanged | DatabaseHandle::ErrorChanged |
                                             DatabaseHandle::UndoChanged}));
    // Once told, changes are told as they happen again.
    f.h().tellHeld();
    f.h().dismissError();
    // One merged notification plus the one from dismissError. The second tellHeld had nothing to
    // pass on and adds none.
    EXPECT_EQ(f.told.size(), 2u);
    EXPECT_EQ(f.told.back(), unsigned(DatabaseHandle::ErrorChanged));
}

TEST(DatabaseHandleTest, aReadOnlyLedgerRefusesChangesUntilHandedOver) {
    Fixture f;
    f.loaded();
    f.h().setReadOnly("Another Hourglen process (pid 42) is using this ledger");
    const Db before = f.h().db();
    f.h().apply(noteOn("e_1", "one"));
    f.h().applyUndoable("Entry deleted", deleting("e_1"));
    // Replace is refused before its snapshot, as the empty calls list shows further down; even a
    // backup would write to a store another process is using.
    EXPECT_FALSE(f.h().replace(ledger(), "before-restore").ok());
    CommandReply reply = carryOut(f.h(), Command{CommandKind::Status, ""}, f.clock);
    // Even a command that only asks for the status is turned away, with the reason as its message
    // and a full stop added.
    EXPECT_TRUE(reply.elsewhere);
    EXPECT_EQ(reply.message, "Another Hourglen process (pid 42) is using this ledger.");
    f.clock.advance(SAVE_RETRY_MS);
    EXPECT_EQ(f.h().db(), before);
    EXPECT_TRUE(f.repo->calls.empty());

    // The other process changed the ledger before it let go: the window shows what it left.
    f.repo->stored = makeDb({makeProject("p_1", "Drawings")}, {}, {});
    // Writing is allowed again first, then the ledger is read afresh. Saving from the copy held so
    // far would undo what the other process stored.
    f.h().setReadOnly(std::nullopt);
    f.h().reload();
    EXPECT_EQ(f.h().db(), f.repo->stored);
    f.h().apply(noteOn("e_1", "one")); // no such entry now: nothing to do
    f.h().apply([](const Db& db, Millis now) { return addProject(db, NewProject{"Admin", {}, {}}, now); });
    f.clock.advance(SAVE_DELAY_MS);
    EXPECT_EQ(f.repo->saves.size(), 1u);
}

TEST(DatabaseHandleTest, listenersCanLeave) {
    Fixture f;
    f.unsubscribe();
    // A second call must be harmless.
    f.unsubscribe();
    f.h().load();
    EXPECT_TRUE(f.told.empty());
}

TEST(DatabaseHandleTest, aLedgerThatFailedToLoadIsKeptBeforeTheFirstSave) {
    FakeClock clock{T0};
    auto store = std::make_shared<ScriptedStore>();
    // JSON cut off in the middle, so it cannot be parsed but is still worth keeping as it is.
    const std::string damaged = R"({"entries":[{"id":"e_1","start":)";
    ASSERT_TRUE(store->inner.setItem(DATABASE_KEY, damaged).ok());
    auto repo = std::make_shared<LocalStorageRepository>(store, [&] { return clock.now(); });
    DatabaseHandle h(repo, clock, clock);
    h.load();
    EXPECT_EQ(h.error(),
              "Your saved data could not be read — the stored value is not valid JSON. A backup may "
              "still be intact. It will be kept as the backup “1765800000000-unreadable” before "
              "anything new is saved.");
    EXPECT_TRUE(h.db()->entries.empty());

    // Moves the first save a minute past the load. The backup must still carry the load time, T0,
    // because that is the name the message has already given the user.
    clock.advance(60'000);
    h.apply([](const Db& db, Millis now) {
        return startTimer(db, {"p_1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, now);
    });
    clock.advance(SAVE_DELAY_MS);
    // The unreadable text is kept unchanged under its own key, and only then may the new ledger
    // take the main one.
    EXPECT_EQ(store->inner.getItem("tt2.backup.1765800000000-unreadable").value, damaged);
    EXPECT_EQ(store->inner.getItem(DATABASE_KEY).value, serializeDatabase(*h.db()));
}

} // namespace

namespace {

// A clean quit leaves the whole ledger in the stored document, where a program that keeps
// no journal of changes reads it.
TEST(DatabaseHandleTest, aCheckpointLeavesEveryChangeInTheDocumentAlone) {
    FakeClock clock{T0};
    auto store = std::make_shared<ScriptedStore>();
    auto repo = std::make_shared<LocalStorageRepository>(store, [&] { return clock.now(); });
    ASSERT_TRUE(repo->save(ledger()).ok());
    DatabaseHandle h(repo, clock, clock);
    h.load();
    h.apply(noteOn("e_1", "before quitting"));
    h.flush();
    // The flush has saved the note, but not by rewriting the main document, whose text is still
    // behind the ledger in memory.
    EXPECT_NE(store->inner.getItem(DATABASE_KEY).value, serializeDatabase(*h.db()));
    h.checkpoint();
    EXPECT_EQ(store->inner.getItem(DATABASE_KEY).value, serializeDatabase(*h.db()));
    // The checkpoint also removes the first journal record, since its change is now part of the
    // document.
    EXPECT_TRUE(store->inner.getItem(std::string(JOURNAL_PREFIX) + "00000000000000000001").value ==
                std::nullopt);
}

} // namespace
