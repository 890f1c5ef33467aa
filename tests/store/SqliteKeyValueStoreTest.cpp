/*
 * Tests the SQLite key-value store on real files in a temporary folder, first by itself and then
 * beneath a LocalStorageRepository. Stores are opened through openAt, written to, and read back,
 * in places through a second connection or after reopening, so that the file and not one object's
 * memory is what is checked. The two repository tests on a full store keep a strict order: fill
 * it, pin its page count, show that a direct setItem is refused as Full, and only then call the
 * repository. Without that middle proof, a success could simply mean there was still room.
 */
#include "store/SqliteKeyValueStore.h"
#include "store/LocalStorageRepository.h"

#include "support/Ledger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

using Mode = SqliteKeyValueStore::Mode;

// Uses EXPECT because the ASSERT macros return without a value and so cannot compile in a function
// that returns one. A failed open is reported with its cause, but the calling test still runs on.
std::unique_ptr<SqliteKeyValueStore> openAt(const std::filesystem::path& file, Mode mode = Mode::ReadWrite) {
    auto opened = SqliteKeyValueStore::open(file, mode);
    EXPECT_TRUE(opened.status.ok()) << opened.status.cause;
    return std::move(opened.store);
}

// A ledger of `entries` closed entries, its note making each save differ in length.
Db ledgerWith(int entries, const std::string& note = "") {
    std::vector<Entry> list;
    for (int i = 0; i < entries; ++i) {
        // Entries step back from NOW in adjoining hours: entry 0 runs from NOW - 2h to NOW - 1h,
        // entry 1 from NOW - 3h to NOW - 2h. None overlap and none is still open.
        Entry e = makeEntry("e_" + std::to_string(i), "p_1", NOW - (i + 2) * HOUR, NOW - (i + 1) * HOUR);
        e.note = note;
        list.push_back(e);
    }
    return makeDb({makeProject("p_1", "Drawings")}, {}, list);
}

TEST(SqliteKeyValueStoreTest, keepsStringsExactlyAcrossReopening) {
    TempFolder dir;
    const std::filesystem::path file = dir.path() / "store.sqlite";
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length; built from a plain char pointer, the string
    // would end at the embedded NUL, after "nul".
    const std::string awkward = "nul\0inside, café 🙂, \"quotes\" and '; DROP TABLE items; --"s;
    {
        // This store lives only in the inner block, so it is closed before the file is opened
        // again below.
        auto store = openAt(file);
        ASSERT_TRUE(store->setItem("tt2.database", awkward).ok());
        ASSERT_TRUE(store->setItem("tt2.empty", "").ok());
        ASSERT_TRUE(store->setItem("tt2.gone", "x").ok());
        ASSERT_TRUE(store->setItem("tt2.gone", "y").ok());
        ASSERT_TRUE(store->removeItem("tt2.gone").ok());
        // Removing a key that was never set counts as success, just as removing one that exists
        // does.
        ASSERT_TRUE(store->removeItem("tt2.never").ok());
    }
    auto store = openAt(file);
    EXPECT_EQ(store->getItem("tt2.database").value, awkward);
    // An empty string is a stored value and not an absent one: an empty optional would not compare
    // equal to "".
    EXPECT_EQ(store->getItem("tt2.empty").value, "");
    EXPECT_FALSE(store->getItem("tt2.gone").value);
    // A missing key is no error: the status is ok and only the value is absent.
    EXPECT_TRUE(store->getItem("tt2.gone").status.ok());
    // The length is in bytes, as size() counts them, so the NUL counts as one and the accented
    // letter and the emoji as several.
    EXPECT_EQ(store->itemLength("tt2.database").bytes, awkward.size());
    EXPECT_FALSE(store->itemLength("tt2.gone").bytes);
    KvKeys keys = store->listKeys();
    ASSERT_TRUE(keys.status.ok());
    // Sorted first, so the test does not depend on the order in which the store lists its keys.
    std::sort(keys.keys.begin(), keys.keys.end());
    EXPECT_EQ(keys.keys, (std::vector<std::string>{"tt2.database", "tt2.empty"}));
}

TEST(SqliteKeyValueStoreTest, writesThroughAWriteAheadLog) {
    TempFolder dir;
    const std::filesystem::path file = dir.path() / "store.sqlite";
    auto store = openAt(file);
    ASSERT_TRUE(store->setItem("k", "v").ok());
    sqlite3* raw = nullptr;
    // Asks through a separate connection while the store is still open. SQLite records WAL mode in
    // the database file itself, so another connection sees it too.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    // The text compared above belongs to the statement, so finalizing has to come after the
    // comparison; it also has to come before sqlite3_close, which refuses while a statement is
    // outstanding.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

TEST(SqliteKeyValueStoreTest, aFullStoreRefusesTheWriteAndKeepsTheOldValue) {
    TempFolder dir;
    auto store = openAt(dir.path() / "store.sqlite");
    ASSERT_TRUE(store->setItem("tt2.database", "old").ok());
    ASSERT_TRUE(store->setMaxPageCount(1).ok()); // pinned at its present size
    // 1 << 20 is 1,048,576 bytes, far more than the pinned file can take in.
    KvStatus status = store->setItem("tt2.database", std::string(1 << 20, 'x'));
    EXPECT_EQ(status.error, KvError::Full);
    EXPECT_FALSE(status.cause.empty());
    EXPECT_EQ(store->getItem("tt2.database").value, "old");
    // The refusal must not leave the store stuck: a value as short as the old one still fits and
    // is written.
    EXPECT_TRUE(store->setItem("tt2.database", "new").ok());
    EXPECT_EQ(store->getItem("tt2.database").value, "new");
}

TEST(SqliteKeyValueStoreTest, aReadOnlyStoreReadsAndRefusesWrites) {
    TempFolder dir;
    const std::filesystem::path file = dir.path() / "store.sqlite";
    auto writer = openAt(file);
    ASSERT_TRUE(writer->setItem("tt2.database", "one").ok());
    // Opened while the writer stays open, so the second write below shows that the reader follows
    // later changes without being reopened.
    auto reader = openAt(file, Mode::ReadOnly);
    EXPECT_EQ(reader->getItem("tt2.database").value, "one");
    ASSERT_TRUE(writer->setItem("tt2.database", "two").ok());
    EXPECT_EQ(reader->getItem("tt2.database").value, "two");
    EXPECT_EQ(reader->setItem("tt2.database", "three").error, KvError::Access);
    EXPECT_EQ(reader->removeItem("tt2.database").error, KvError::Access);
    EXPECT_EQ(writer->getItem("tt2.database").value, "two");

    // Saving through it is refused in the person's words.
    LocalStorageRepository repo(std::shared_ptr<KeyValueStore>(std::move(reader)), [] { return NOW; });
    StoreResult<void> saved = repo.save(ledgerWith(1));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message,
              "Hourglen cannot open its data folder, so nothing can be saved. Check that the "
              "folder exists and that you may write to it.");
    EXPECT_TRUE(saved.error().fatal);
}

TEST(SqliteKeyValueStoreTest, aReadOnlyStoreOfAnEmptyFileFindsNothing) {
    TempFolder dir;
    const std::filesystem::path file = dir.path() / "store.sqlite";
    sqlite3* raw = nullptr;
    // Opening and closing without a statement leaves a database that has no tables, which a
    // read-only store cannot add for itself.
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_close(raw);
    auto reader = openAt(file, Mode::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->getItem("tt2.database").value);
    EXPECT_TRUE(reader->listKeys().keys.empty());

    // Read-only mode does not create a missing file: the caller gets no store, and Access as the
    // reason.
    auto missing = SqliteKeyValueStore::open(dir.path() / "none.sqlite", Mode::ReadOnly);
    EXPECT_EQ(missing.store, nullptr);
    EXPECT_EQ(missing.status.error, KvError::Access);
}

// The full-store paths of the repository on a real store pinned at its size.
TEST(SqliteKeyValueStoreTest, aFullStoreMakesRoomFromSnapshotsOrSaysItIsOutOfSpace) {
    TempFolder dir;
    std::shared_ptr<SqliteKeyValueStore> store = openAt(dir.path() / "store.sqlite");
    Millis now = NOW;
    // The clock captures `now` by reference, so moving `now` on gives each backup below its own
    // time. The store is shared, which lets the test cap and read the same one the repository
    // writes.
    LocalStorageRepository repo(store, [&] { return now; });
    Db small = ledgerWith(300);
    ASSERT_TRUE(repo.save(small).ok());
    for (int i = 0; i < 3; ++i) {
        now += 1000;
        ASSERT_TRUE(repo.createBackup(small, "before-import").ok());
    }

    ASSERT_TRUE(store->setMaxPageCount(1).ok());
    Db bigger = ledgerWith(600);
    // Shows that 600 entries do not fit beside the ledger of 300 and its three backups, so the
    // save that follows can succeed only by removing something.
    ASSERT_EQ(store->setItem(DATABASE_KEY, serializeDatabase(*bigger)).error, KvError::Full);
    ASSERT_TRUE(repo.save(bigger).ok());
    EXPECT_TRUE(repo.listBackups().value().empty());
    EXPECT_EQ(serializeDatabase(*readStoredLedger(*store, now).ledger), serializeDatabase(*bigger));
    EXPECT_EQ(repo.takeNotice(), "The disk was full, so Hourglen removed 3 old backups to save your changes. "
                                 "Free some space so that new backups fit.");

    // None is left to remove, and none is said to have been.
    StoreResult<void> saved = repo.save(ledgerWith(3000));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message,
              "Out of local storage space. Export your data now — recent changes are not saved.");
    EXPECT_TRUE(saved.error().fatal);
    // The failed save of 3000 entries leaves the last good ledger of 600 in place, read here from
    // the store and not from the repository.
    EXPECT_EQ(serializeDatabase(*readStoredLedger(*store, now).ledger), serializeDatabase(*bigger));
}

TEST(SqliteKeyValueStoreTest, aSnapshotIntoAFullStorePrunesOrFailsAsTheStoreSaid) {
    TempFolder dir;
    std::shared_ptr<SqliteKeyValueStore> store = openAt(dir.path() / "store.sqlite");
    Millis now = NOW;
    LocalStorageRepository repo(store, [&] { return now; });
    Db db = ledgerWith(300);
    ASSERT_TRUE(repo.save(db).ok());
    // Fills every backup slot, one second apart, from NOW + 1000 to NOW + MAX_BACKUPS * 1000.
    for (std::size_t i = 0; i < MAX_BACKUPS; ++i) {
        now += 1000;
        ASSERT_TRUE(repo.createBackup(db, "before-import").ok());
    }

    ASSERT_TRUE(store->setMaxPageCount(1).ok());
    // Written under a key of its own, this shows that one more copy of the ledger has no room
    // until a backup goes.
    ASSERT_EQ(store->setItem("tt2.backup.1-extra", serializeDatabase(*db)).error, KvError::Full);
    now += 1000;
    StoreResult<BackupInfo, StoreFailure> made = repo.createBackup(db, "before-start-again");
    ASSERT_TRUE(made.ok());
    std::vector<BackupInfo> list = repo.listBackups().value();
    ASSERT_EQ(list.size(), MAX_BACKUPS);
    EXPECT_EQ(list.front().id, made.value().id);
    // The list is newest first. The backup of NOW + 1000 made way for the new one, so the oldest
    // left is that of NOW + 2000.
    EXPECT_EQ(list.back().createdAt, NOW + 2000);

    now += 1000;
    // With 6000 entries the snapshot is about twenty times the size of the earlier ones, too big
    // even once backups are pruned.
    StoreResult<BackupInfo, StoreFailure> failed = repo.createBackup(ledgerWith(6000), "before-import");
    ASSERT_FALSE(failed.ok());
    // The failure comes back as the store's own error, not as a message in words, and std::get
    // below relies on this check.
    ASSERT_TRUE(std::holds_alternative<RawStoreFailure>(failed.error()));
    EXPECT_EQ(std::get<RawStoreFailure>(failed.error()).error, KvError::Full);
    EXPECT_EQ(store->getItem(DATABASE_KEY).value, serializeDatabase(*db));
}

} // namespace
