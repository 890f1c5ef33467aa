#include "store/LocalStorageRepository.h"
#include "store/MemoryRepository.h"

#include "ScriptedStore.h"
#include "support/Ledger.h"

#include "domain/json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

const std::string NOT_JSON =
    "Your saved data could not be read — the stored value is not valid JSON. A backup may still be intact.";
const std::string NOT_LEDGER = "Your saved data is in an unrecognised format.";
const std::string ACCESS = "Hourglen cannot open its data folder, so nothing can be saved. Check that the "
                           "folder exists and that you may write to it.";
const std::string MISSING = "Local storage is unavailable on this machine.";
const std::string OUT_OF_SPACE =
    "Out of local storage space, even after clearing old backups. Export your data "
    "now — recent changes are not saved.";
const std::string NOT_SAVED = "Could not save your changes.";
const std::string DID_NOT_PERSIST =
    "A save appeared to succeed but the data did not persist. Export your data now.";
const std::string BACKUP_FAILED = "Could not write a backup.";

Db ledgerWith(int entries, const std::string& note = "") {
    std::vector<Entry> list;
    for (int i = 0; i < entries; ++i) {
        Entry e = makeEntry("e_" + std::to_string(i), "p_1", NOW - (i + 2) * HOUR, NOW - (i + 1) * HOUR);
        e.note = note;
        list.push_back(e);
    }
    Db db = makeDb({makeProject("p_1", "Drawings")}, {}, list);
    auto copy = std::make_shared<Database>(*db);
    copy->createdAt = copy->updatedAt = NOW - DAY;
    return copy;
}

struct Fixture {
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    Millis now = NOW;
    LocalStorageRepository repo{store, [this] { return now; }};

    std::optional<std::string> stored(std::string_view key = DATABASE_KEY) {
        return store->inner.getItem(key).value;
    }
    void put(std::string_view text) { ASSERT_TRUE(store->inner.setItem(DATABASE_KEY, text).ok()); }
    std::vector<std::string> backupIds() {
        auto list = repo.listBackups();
        std::vector<std::string> ids;
        for (const BackupInfo& b : list.value())
            ids.push_back(b.id);
        return ids;
    }
};

// A stored document of the second schema, as an older release wrote it: no `plans`.
const std::string SCHEMA_2 =
    R"({"schemaVersion":2,"clients":[],"projects":[{"id":"p_1","clientId":null,"name":"Drawings","billable":false,"rate":null,"color":null,"archived":false,"createdAt":1760000000000}],)"
    R"("tasks":[],"entries":[],"settings":{"theme":"system"},"legacyPeople":[],"createdAt":1760000000000,"updatedAt":1760000000000})";

TEST(RepositoryTest, loadsNothingWhenNothingIsStoredAndWritesNothing) {
    Fixture f;
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value(), nullptr);
    EXPECT_EQ(f.store->writes, 0);
    EXPECT_TRUE(f.store->inner.keys().empty());
}

TEST(RepositoryTest, aSchemaTwoDocumentGainsPlansAndIsRewrittenOnce) {
    Fixture f;
    f.put(SCHEMA_2);
    StoreResult<Db> first = f.repo.load();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value()->schemaVersion, 3);
    EXPECT_TRUE(first.value()->plans.empty());
    EXPECT_EQ(f.store->writes, 1);
    std::string rewritten = *f.stored();
    EXPECT_NE(rewritten.find(R"("schemaVersion":3,)"), std::string::npos);
    EXPECT_NE(rewritten.find(R"("plans":[],)"), std::string::npos);

    StoreResult<Db> second = f.repo.load();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(f.store->writes, 1);
    EXPECT_EQ(*f.stored(), rewritten);
}

TEST(RepositoryTest, aNewerSchemaKeepsItsNumber) {
    Fixture f;
    std::string text = SCHEMA_2;
    text.replace(text.find("\"schemaVersion\":2"), 17, "\"schemaVersion\":7");
    f.put(text);
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value()->schemaVersion, 7);
    EXPECT_NE(f.stored()->find(R"("schemaVersion":7,)"), std::string::npos);
}

TEST(RepositoryTest, numbersLoadAsTheyWillBeSavedSoASecondLoadRewritesNothing) {
    struct Case {
        const char* name;
        std::string stored;
        bool rewritten;
    };
    const Case cases[] = {
        // Full-precision numbers the program itself wrote, which a careless reading moves by a unit.
        {"exact",
         R"({"schemaVersion":3,"clients":[],"projects":[],"tasks":[],"entries":[],"plans":[],"settings":{"theme":"system","style":"ledger","density":"comfortable","weekStartsOn":1,"currency":"GBP","dayTargetHours":7.749999999999999,"rounding":{"enabled":false,"minutes":15,"mode":"nearest"},"nudge":{"enabled":true,"intervalMin":15,"quietFrom":"22:00","quietTo":"07:00","activeDays":[1,2,3,4,5],"snoozedUntil":null,"retroactiveFill":true},"idle":{"enabled":true,"thresholdMin":10},"walkthroughSeen":false,"compact":false,"window":{"full":{"x":961.4318682911543,"y":249.77792341670946,"width":1760,"height":1880},"compact":null}},"legacyPeople":[],"createdAt":1,"updatedAt":2,"zoom":2.1829489720880483e+41})",
         false},
        // Too large for a double: written as null, so read as null from the start.
        {"too large",
         R"({"schemaVersion":1e400,"projects":[{"id":"p_1","name":"A","rate":1e999}],"entries":[{"id":"e_1","projectId":"p_1","start":1,"end":-1e999}],"settings":{"dayTargetHours":1e400}})",
         true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.put(c.stored);
        StoreResult<Db> first = f.repo.load();
        ASSERT_TRUE(first.ok()) << c.name;
        EXPECT_EQ(f.store->writes, c.rewritten ? 1 : 0) << c.name;
        std::string once = *f.stored();
        ASSERT_TRUE(f.repo.load().ok()) << c.name;
        EXPECT_EQ(*f.stored(), once) << c.name;
        EXPECT_EQ(f.store->writes, c.rewritten ? 1 : 0) << c.name;
    }
}

TEST(RepositoryTest, repairsTheFirstReleasesQuietHoursOnly) {
    struct Case {
        const char* from;
        const char* to;
        const char* loadedFrom;
        const char* loadedTo;
    };
    const Case cases[] = {
        {"18:30", "08:30", "22:00", "07:00"},
        {"18:30", "09:00", "18:30", "09:00"},
        {"19:30", "08:30", "19:30", "08:30"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.put(std::string(R"({"entries":[],"settings":{"nudge":{"quietFrom":")") + c.from +
              R"(","quietTo":")" + c.to + R"("}}})");
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_TRUE(loaded.ok());
        const NudgeSettings& n = loaded.value()->settings.nudge;
        EXPECT_EQ(**n.quietFrom, c.loadedFrom) << c.from << "-" << c.to;
        EXPECT_EQ(**n.quietTo, c.loadedTo) << c.from << "-" << c.to;
    }
}

TEST(RepositoryTest, suppliesMissingSettingsButKeepsAStoredNudgeRecordAsItIs) {
    Fixture f;
    f.put(R"({"projects":[],"settings":{"nudge":{"enabled":false,"intervalMin":30}}})");
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    const Settings& s = loaded.value()->settings;
    EXPECT_FALSE(s.compact);
    EXPECT_EQ(s.window.full, Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()));
    EXPECT_EQ(s.window.compact, Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()));
    EXPECT_TRUE(loaded.value()->entries.empty());
    EXPECT_NE(f.stored()->find(R"("nudge":{"enabled":false,"intervalMin":30})"), std::string::npos);
    EXPECT_NE(f.stored()->find(R"("compact":false,"window":{"full":null,"compact":null})"),
              std::string::npos);
}

TEST(RepositoryTest, refusesWhatIsNotALedgerAndLeavesItStored) {
    struct Case {
        const char* stored;
        std::string message;
    };
    const std::string kept =
        " It will be kept as the backup “1765800000000-unreadable” before anything new is saved.";
    const Case cases[] = {
        {"[]", NOT_LEDGER + kept},
        {R"({"settings":{}})", NOT_LEDGER + kept},
        {R"({"entries":{},"projects":"none"})", NOT_LEDGER + kept},
        {"{\"entries\":[", NOT_JSON + kept},
        {"not json", NOT_JSON + kept},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.put(c.stored);
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_FALSE(loaded.ok()) << c.stored;
        EXPECT_EQ(loaded.error().message, c.message) << c.stored;
        EXPECT_FALSE(loaded.error().fatal);
        EXPECT_EQ(*f.stored(), c.stored);
        EXPECT_EQ(f.store->writes, 0);
    }
}

TEST(RepositoryTest, keepsUnreadableTextAsASnapshotBeforeTheFirstSave) {
    Fixture f;
    const std::string unreadable = "{\"entries\":[{\"id\":\"e_1\"},";
    f.put(unreadable);
    ASSERT_FALSE(f.repo.load().ok());

    f.now = NOW + 5000;
    Db fresh = ledgerWith(1);
    ASSERT_TRUE(f.repo.save(fresh).ok());
    EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), unreadable);
    EXPECT_EQ(*f.stored(), serializeDatabase(*fresh));
    EXPECT_EQ(f.backupIds(), std::vector<std::string>{"1765800000000-unreadable"});

    // Kept once; later saves and a full run of snapshots leave it alone.
    ASSERT_TRUE(f.repo.save(ledgerWith(2)).ok());
    for (int i = 0; i < 12; ++i) {
        f.now += 1000;
        ASSERT_TRUE(f.repo.createBackup(fresh, "before-import").ok());
    }
    std::vector<std::string> ids = f.backupIds();
    EXPECT_EQ(ids.size(), MAX_BACKUPS + 1);
    EXPECT_EQ(ids.back(), "1765800000000-unreadable");
}

// A read that fails says nothing of what is stored, which may be years of entries: it is
// kept before the first save, and no save goes through while it still cannot be read.
TEST(RepositoryTest, aLedgerThatCouldNotBeReadIsKeptBeforeTheFirstSave) {
    Fixture f;
    const std::string years = serializeDatabase(*ledgerWith(3));
    f.put(years);
    f.store->failReads = KvError::Other;
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "Your saved data could not be loaded.");

    StoreResult<void> refused = f.repo.save(ledgerWith(1));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().fatal);
    EXPECT_EQ(*f.store->inner.getItem(DATABASE_KEY).value, years);

    f.store->failReads = KvError::None;
    f.now = NOW + 5000;
    ASSERT_TRUE(f.repo.save(ledgerWith(1)).ok());
    EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), years);
    EXPECT_EQ(*f.stored(), serializeDatabase(*ledgerWith(1)));
}

// A list stored as something else reads as empty; what it held must not be rewritten away.
TEST(RepositoryTest, aListThatIsNotAListIsKeptBeforeAnythingReplacesIt) {
    const char* cases[] = {
        R"({"projects":[{"id":"p_1","name":"Drawings"}],"entries":{"e_1":{"projectId":"p_1","start":1,"end":2}}})",
        R"({"projects":[],"entries":[],"legacyPeople":"Ann, Bo"})",
        R"({"projects":[],"entries":[],"settings":["dark","glass"]})",
    };
    for (const std::string odd : cases) {
        SCOPED_TRACE(odd);
        Fixture f;
        f.put(odd);
        StoreResult<Db> loaded = f.repo.load();
        ASSERT_TRUE(loaded.ok());
        EXPECT_TRUE(loaded.value()->entries.empty());
        EXPECT_EQ(f.store->writes, 0);
        EXPECT_EQ(*f.stored(), odd);

        ASSERT_TRUE(f.repo.save(loaded.value()).ok());
        EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), odd);
    }
}

// Snapshots are ordered by the time in their ids; a clock once set ahead must not make the
// newest one the first to go, since a replacement relies on it.
TEST(RepositoryTest, theSnapshotJustWrittenSurvivesPruning) {
    Fixture f;
    Db db = ledgerWith(1);
    f.now = NOW + 30 * DAY;
    for (std::size_t i = 0; i < MAX_BACKUPS; ++i) {
        f.now += 1000;
        ASSERT_TRUE(f.repo.createBackup(db, "before-import").ok());
    }
    f.now = NOW; // the clock put right
    auto made = f.repo.createBackup(db, "before-v1-import");
    ASSERT_TRUE(made.ok());
    std::vector<std::string> ids = f.backupIds();
    EXPECT_EQ(ids.size(), MAX_BACKUPS);
    EXPECT_NE(std::find(ids.begin(), ids.end(), made.value().id), ids.end());
}

TEST(RepositoryTest, refusesToSaveOverUnreadableTextThatCannotBeKept) {
    Fixture f;
    const std::string unreadable(400, '{');
    f.put(unreadable);
    ASSERT_FALSE(f.repo.load().ok());
    f.store->inner.capacity = f.store->used() + 100; // no room for a second copy

    StoreResult<void> saved = f.repo.save(ledgerWith(0));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message,
              "Your unreadable saved data could not be kept as a backup, so your changes "
              "were not saved. Export your data now.");
    EXPECT_TRUE(saved.error().fatal);
    EXPECT_EQ(*f.stored(), unreadable);

    // With room again the text is kept and the save goes through.
    f.store->inner.capacity.reset();
    ASSERT_TRUE(f.repo.save(ledgerWith(0)).ok());
    EXPECT_EQ(f.stored(std::string(BACKUP_PREFIX) + "1765800000000-unreadable"), unreadable);
}

TEST(RepositoryTest, savesTheDocumentAsCompactJson) {
    Fixture f;
    Db db = ledgerWith(3, "café 🙂");
    ASSERT_TRUE(f.repo.save(db).ok());
    EXPECT_EQ(*f.stored(), serializeDatabase(*db));
    StoreResult<Db> loaded = f.repo.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(serializeDatabase(*loaded.value()), serializeDatabase(*db));
    EXPECT_EQ(f.store->writes, 1);
}

TEST(RepositoryTest, savingIntoAFullStoreClearsEverySnapshotFirst) {
    Fixture f;
    Db small = ledgerWith(1);
    ASSERT_TRUE(f.repo.save(small).ok());
    for (int i = 0; i < 3; ++i) {
        f.now += 1;
        ASSERT_TRUE(f.repo.createBackup(small, "before-import").ok());
    }
    Db big = ledgerWith(4);
    std::size_t grow = serializeDatabase(*big).size() - serializeDatabase(*small).size();

    // Room once the snapshots are gone.
    f.store->inner.capacity = f.store->used() + grow - 1;
    ASSERT_TRUE(f.repo.save(big).ok());
    EXPECT_TRUE(f.backupIds().empty());
    EXPECT_EQ(*f.stored(), serializeDatabase(*big));

    // No room even then.
    f.store->inner.capacity = f.store->used();
    StoreResult<void> saved = f.repo.save(ledgerWith(6));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, OUT_OF_SPACE);
    EXPECT_TRUE(saved.error().fatal);
    EXPECT_EQ(*f.stored(), serializeDatabase(*big));
}

TEST(RepositoryTest, reportsEveryWayASaveCanFail) {
    struct Case {
        const char* name;
        std::deque<KvError> failures;
        bool dropWrites;
        std::string message;
        bool fatal;
    };
    const Case cases[] = {
        {"refused", {KvError::Other}, false, NOT_SAVED, true},
        {"blocked", {KvError::Access}, false, ACCESS, true},
        {"full twice", {KvError::Full, KvError::Full}, false, OUT_OF_SPACE, true},
        {"written to nowhere", {}, true, DID_NOT_PERSIST, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.store->failNextWrites = c.failures;
        f.store->dropWrites = c.dropWrites;
        StoreResult<void> saved = f.repo.save(ledgerWith(1));
        ASSERT_FALSE(saved.ok()) << c.name;
        EXPECT_EQ(saved.error().message, c.message) << c.name;
        EXPECT_EQ(saved.error().fatal, c.fatal) << c.name;
        EXPECT_TRUE(saved.error().cause.has_value() || c.dropWrites) << c.name;
    }
}

TEST(RepositoryTest, anEleventhSnapshotLeavesTenNewestFirst) {
    Fixture f;
    Db db = ledgerWith(2);
    for (int i = 0; i < 11; ++i) {
        f.now = NOW + i * 1000;
        StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(db, "before-start-again");
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(made.value().createdAt, f.now);
        EXPECT_EQ(made.value().id, std::to_string(f.now) + "-before-start-again");
    }
    std::vector<std::string> ids = f.backupIds();
    ASSERT_EQ(ids.size(), MAX_BACKUPS);
    EXPECT_EQ(ids.front(), std::to_string(NOW + 10'000) + "-before-start-again");
    EXPECT_EQ(ids.back(), std::to_string(NOW + 1000) + "-before-start-again");
    EXPECT_FALSE(f.stored(std::string(BACKUP_PREFIX) + std::to_string(NOW) + "-before-start-again"));
}

TEST(RepositoryTest, aSnapshotIntoAFullStorePrunesToNineAndTriesAgain) {
    Fixture f;
    Db db = ledgerWith(1);
    ASSERT_TRUE(f.repo.save(db).ok());
    for (int i = 0; i < 10; ++i) {
        f.now = NOW + i;
        ASSERT_TRUE(f.repo.createBackup(db, "before-import").ok());
    }
    f.store->inner.capacity = f.store->used() + 10; // full, until one snapshot goes
    f.now = NOW + 100;
    StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(db, "before-import");
    ASSERT_TRUE(made.ok());
    std::vector<std::string> ids = f.backupIds();
    ASSERT_EQ(ids.size(), 10u);
    EXPECT_EQ(ids.front(), std::to_string(NOW + 100) + "-before-import");
    EXPECT_EQ(ids.back(), std::to_string(NOW + 1) + "-before-import");

    // Still full after pruning: the store's own failure comes back, the document stays.
    f.store->failNextWrites = {KvError::Full, KvError::Full};
    f.now = NOW + 200;
    StoreResult<BackupInfo, StoreFailure> failed = f.repo.createBackup(db, "before-import");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(asStorageError(failed.error()), nullptr);
    EXPECT_EQ(std::get<RawStoreFailure>(failed.error()).error, KvError::Full);
    EXPECT_EQ(*f.stored(), serializeDatabase(*db));
    EXPECT_EQ(f.backupIds().size(), 9u);
}

TEST(RepositoryTest, aSnapshotThatFailsOtherwiseIsNotFatal) {
    Fixture f;
    f.store->failNextWrites = {KvError::Other};
    StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(ledgerWith(1), "before-import");
    ASSERT_FALSE(made.ok());
    const StorageError* e = asStorageError(made.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->message, BACKUP_FAILED);
    EXPECT_FALSE(e->fatal);
}

TEST(RepositoryTest, readsSnapshotsBackOrNothing) {
    Fixture f;
    Db db = ledgerWith(2, "kept");
    StoreResult<BackupInfo, StoreFailure> made = f.repo.createBackup(db, "before-v1-import");
    ASSERT_TRUE(made.ok());
    StoreResult<Db> back = f.repo.readBackup(made.value().id);
    ASSERT_TRUE(back.ok());
    ASSERT_NE(back.value(), nullptr);
    EXPECT_EQ(serializeDatabase(*back.value()), serializeDatabase(*db));

    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.5-broken", "{nope").ok());
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.6-list", "[1,2]").ok());
    for (const char* id : {"404-missing", "5-broken", "6-list"}) {
        StoreResult<Db> r = f.repo.readBackup(id);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), nullptr) << id;
    }

    ASSERT_TRUE(f.repo.deleteBackup(made.value().id).ok());
    EXPECT_EQ(f.repo.readBackup(made.value().id).value(), nullptr);
}

TEST(RepositoryTest, listsSnapshotsWithTheirTimeAndUtf16Length) {
    Fixture f;
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.200-a", "é🙂").ok()); // 1 + 2 units
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.x-odd", "abc").ok());
    ASSERT_TRUE(f.store->inner.setItem("tt2.backup.300-empty", "").ok());
    ASSERT_TRUE(f.store->inner.setItem("tt2.database", "{}").ok());
    StoreResult<std::vector<BackupInfo>, StoreFailure> list = f.repo.listBackups();
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.value(), (std::vector<BackupInfo>{{"200-a", 200, 3}, {"x-odd", 0, 3}}));
}

TEST(RepositoryTest, cleansBackupLabels) {
    struct Case {
        const char* label;
        const char* cleaned;
    };
    const Case cases[] = {
        {"before-import", "before-import"},           {"before-v1-import", "before-v1-import"},
        {"before-start-again", "before-start-again"}, {"Before Import!", "before-import-"},
        {"  Zürich — CAFÉ  ", "-z-rich-caf-"},        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanBackupLabel(c.label), c.cleaned) << c.label;
    EXPECT_EQ(makeBackupId(1'760'000'000'000, "Before Import!"), "1760000000000-before-import-");
    EXPECT_EQ(backupIdTime("1760000000000-before-import"), 1'760'000'000'000);
    EXPECT_EQ(backupIdTime("soon-before-import"), 0);
    EXPECT_EQ(backupIdTime("12a-x"), 0);
}

TEST(RepositoryTest, everyCallFailsWhenTheStoreIsBlockedOrMissing) {
    struct Case {
        const char* name;
        bool missing;
        std::string message;
    };
    const Case cases[] = {{"blocked", false, ACCESS}, {"missing", true, MISSING}};
    for (const Case& c : cases) {
        auto store = std::make_shared<ScriptedStore>();
        store->inner.failAll = KvError::Access;
        LocalStorageRepository repo(c.missing ? nullptr : store, [] { return NOW; });
        std::vector<StorageError> errors;
        errors.push_back(repo.load().error());
        errors.push_back(repo.save(ledgerWith(1)).error());
        errors.push_back(*asStorageError(repo.listBackups().error()));
        errors.push_back(*asStorageError(repo.createBackup(ledgerWith(1), "x").error()));
        errors.push_back(repo.readBackup("1-x").error());
        errors.push_back(*asStorageError(repo.deleteBackup("1-x").error()));
        for (const StorageError& e : errors) {
            EXPECT_EQ(e.message, c.message) << c.name;
            EXPECT_TRUE(e.fatal) << c.name;
        }
        EXPECT_FALSE(repo.items()->setItem(LAST_NUDGE_AT_KEY, "1").ok()) << c.name;
    }
}

TEST(RepositoryTest, aStoreThatRefusesTheProbeGivesWayToMemory) {
    struct Case {
        const char* name;
        std::deque<KvError> failures;
        bool missing;
        bool persistent;
    };
    const Case cases[] = {
        {"takes writes", {}, false, true},
        {"refuses writes", {KvError::Access}, false, false},
        {"full", {KvError::Full}, false, false},
        {"missing", {}, true, false},
    };
    for (const Case& c : cases) {
        auto store = std::make_shared<ScriptedStore>();
        store->failNextWrites = c.failures;
        std::shared_ptr<Repository> repo = createRepository(c.missing ? nullptr : store, [] { return NOW; });
        EXPECT_EQ(repo->kind(), "localStorage") << c.name;
        EXPECT_EQ(repo->persistent(), c.persistent) << c.name;
        EXPECT_FALSE(store->inner.getItem(PROBE_KEY).value) << c.name;
        ASSERT_TRUE(repo->save(ledgerWith(1)).ok()) << c.name;

        // The next start finds the document only where it was really kept.
        std::shared_ptr<Repository> next = createRepository(c.missing ? nullptr : store, [] { return NOW; });
        EXPECT_EQ(next->load().value() != nullptr, c.persistent) << c.name;
    }
}

TEST(RepositoryTest, theSchedulesKeysLiveBesideTheDocument) {
    auto store = std::make_shared<ScriptedStore>();
    std::shared_ptr<Repository> repo = createRepository(store, [] { return NOW; });
    ASSERT_TRUE(repo->items()->setItem(LAST_IDLE_POLL_KEY, "1765800000000").ok());
    EXPECT_EQ(store->inner.getItem("tt2.lastIdlePoll").value, "1765800000000");
    ASSERT_TRUE(repo->items()->removeItem(LAST_IDLE_POLL_KEY).ok());
    EXPECT_FALSE(store->inner.getItem("tt2.lastIdlePoll").value);
}

TEST(RepositoryTest, theMemoryStoreKeepsSnapshotsUnprunedUnderTheirOwnLabels) {
    Millis now = NOW;
    MemoryRepository repo([&] { return now; });
    EXPECT_EQ(repo.load().value(), nullptr);
    Db db = ledgerWith(1);
    ASSERT_TRUE(repo.save(db).ok());
    EXPECT_EQ(repo.load().value(), db);
    for (int i = 0; i < 11; ++i) {
        now = NOW + i;
        StoreResult<BackupInfo, StoreFailure> made = repo.createBackup(db, "Before Import!");
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(made.value(), (BackupInfo{std::to_string(now) + "-Before Import!", now, 0}));
    }
    std::vector<BackupInfo> list = repo.listBackups().value();
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list.front().createdAt, NOW + 10);
    EXPECT_EQ(list.back().createdAt, NOW);
    EXPECT_EQ(repo.readBackup(list.back().id).value(), db);
    ASSERT_TRUE(repo.deleteBackup(list.back().id).ok());
    EXPECT_EQ(repo.readBackup(list.back().id).value(), nullptr);
    EXPECT_FALSE(repo.persistent());
}

} // namespace
