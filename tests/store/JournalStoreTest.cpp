#include "store/LocalStorageRepository.h"
#include "store/SqliteKeyValueStore.h"

#include "domain/editing.h"
#include "domain/timer.h"

#include "support/Ledger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

/// `entries` hours of work, the oldest first, the last ending an hour ago.
Db ledgerWith(int entries) {
    std::vector<Entry> list;
    for (int i = entries - 1; i >= 0; --i)
        list.push_back(makeEntry("e" + std::to_string(i), "p1", NOW - (i + 2) * HOUR, NOW - (i + 1) * HOUR));
    auto db = std::make_shared<Database>(*makeDb({makeProject("p1", "Drawings")}, {}, list));
    db->createdAt = db->updatedAt = NOW - DAY;
    return db;
}

/// A data folder's store, opened as the program opens it, and the repository over it.
struct Folder {
    TempFolder dir;
    Millis now = NOW;
    std::shared_ptr<SqliteKeyValueStore> store = open();
    std::unique_ptr<LocalStorageRepository> repo = repository();

    std::shared_ptr<SqliteKeyValueStore> open() {
        auto opened =
            SqliteKeyValueStore::open(dir.path() / "store.sqlite", SqliteKeyValueStore::Mode::ReadWrite);
        EXPECT_TRUE(opened.store) << opened.status.cause;
        return std::move(opened.store);
    }
    std::unique_ptr<LocalStorageRepository> repository() {
        return std::make_unique<LocalStorageRepository>(store, [this] { return now; });
    }
    /// As the next run of the program finds it.
    Db reopened() {
        repo = repository();
        StoreResult<Db> loaded = repo->load();
        EXPECT_TRUE(loaded.ok());
        return loaded.ok() ? loaded.value() : nullptr;
    }
    /// The stored document alone, as a program that keeps no journal reads it.
    std::string document() { return store->getItem(DATABASE_KEY).value.value_or(""); }
    std::vector<std::string> keysUnder(std::string_view prefix) {
        std::vector<std::string> out;
        for (const std::string& k : store->keys())
            if (k.starts_with(prefix))
                out.push_back(k);
        return out;
    }
    /// A change through the program's own operations, saved.
    Db save(const Db& db) {
        EXPECT_TRUE(repo->save(db).ok());
        return db;
    }
};

TEST(JournalStoreTest, aSaveWritesOnlyTheChangeAndTheNextRunReadsItBack) {
    Folder f;
    Db db = f.save(ledgerWith(3000));
    const std::string whole = f.document();
    db = f.save(startTimer(db, startOn("p1"), NOW));
    db = f.save(stopTimer(db, NOW + MINUTE));
    db = f.save(deleteEntry(db, "e1500", NOW + 2 * MINUTE));

    EXPECT_EQ(f.document(), whole);
    ASSERT_EQ(f.repo->journalRows(), 3u);
    std::size_t bytes = 0;
    for (const std::string& k : f.keysUnder(JOURNAL_PREFIX))
        bytes += f.store->itemLength(k).bytes.value_or(0);
    EXPECT_LT(bytes, 8u * 1024);
    EXPECT_EQ(serializeDatabase(*f.reopened()), serializeDatabase(*db));
}

// A clean quit leaves the whole ledger in the document, as a program that keeps no journal
// reads it; so does a journal grown past its size, and a snapshot.
TEST(JournalStoreTest, theDocumentIsWrittenWholeAtACheckpointPastTheJournalsSizeAndBeforeASnapshot) {
    Folder f;
    Db db = f.save(ledgerWith(20));
    db = f.save(startTimer(db, startOn("p1"), NOW));
    ASSERT_TRUE(f.repo->checkpoint().ok());
    EXPECT_EQ(f.document(), serializeDatabase(*db));
    EXPECT_TRUE(f.keysUnder(JOURNAL_PREFIX).empty());

    for (std::size_t i = 0; i <= JOURNAL_MAX_ROWS; ++i) {
        f.now += 1000;
        db = f.save(i % 2 ? stopTimer(db, f.now) : startTimer(db, startOn("p1"), f.now));
    }
    EXPECT_LT(f.repo->journalRows(), JOURNAL_MAX_ROWS);
    EXPECT_EQ(serializeDatabase(*f.reopened()), serializeDatabase(*db));

    db = f.save(deleteEntry(db, "e3", f.now));
    ASSERT_TRUE(f.repo->createBackup(db, "before-import").ok());
    EXPECT_EQ(f.document(), serializeDatabase(*db));
    EXPECT_TRUE(f.keysUnder(JOURNAL_PREFIX).empty());
}

// After a run that was not quit cleanly, a program that keeps no journal saves the document
// it read over the changes since; they must not be applied over its own later.
TEST(JournalStoreTest, rowsAfterADocumentAnotherProgramReplacedAreSetAsideAndKept) {
    Folder f;
    Db db = f.save(ledgerWith(5));
    f.save(startTimer(db, startOn("p1"), NOW));
    const Db older = deleteEntry(db, "e0", NOW + HOUR); // what the other program saved
    ASSERT_TRUE(f.store->setItem(DATABASE_KEY, serializeDatabase(*older)).ok());

    const Db loaded = f.reopened();
    EXPECT_EQ(serializeDatabase(*loaded), serializeDatabase(*older));
    f.save(startTimer(loaded, startOn("p1"), NOW + 2 * HOUR));
    EXPECT_TRUE(f.keysUnder(JOURNAL_PREFIX).empty());
    EXPECT_EQ(f.keysUnder(SET_ASIDE_PREFIX).size(), 1u);
}

// A row this version cannot read (damaged, or from a newer one) is kept, and the rows after
// it are applied.
TEST(JournalStoreTest, anUnreadableRowIsKeptAndTheRowsAfterItStillApply) {
    Folder f;
    Db db = f.save(ledgerWith(5));
    db = f.save(startTimer(db, startOn("p1"), NOW));
    db = f.save(stopTimer(db, NOW + MINUTE));
    // The second row moves on, and a row of a later version takes its place.
    const std::string second = std::string(JOURNAL_PREFIX) + "00000000000000000002";
    const std::string third = std::string(JOURNAL_PREFIX) + "00000000000000000003";
    const std::string later = "{\"v\":9,\"what\":\"a change of a later version\"}";
    ASSERT_TRUE(f.store->setItem(third, *f.store->getItem(second).value).ok());
    ASSERT_TRUE(f.store->setItem(second, later).ok());

    const Db loaded = f.reopened();
    EXPECT_EQ(serializeDatabase(*loaded), serializeDatabase(*db));
    f.save(deleteEntry(loaded, "e2", NOW + 2 * MINUTE));
    EXPECT_TRUE(f.keysUnder(JOURNAL_PREFIX).empty());
    const std::vector<std::string> kept = f.keysUnder(SET_ASIDE_PREFIX);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(f.store->getItem(kept[0]).value, later);
}

// `hourglen-cli start` and `stop` read and write the recent part alone while it is current,
// and their rows apply to the whole ledger as the same change would.
TEST(JournalStoreTest, theTimersCommandsReadOnlyTheRecentPartWhileItIsCurrent) {
    Folder f;
    Db whole = f.save(ledgerWith(3000));
    whole = f.save(startTimer(whole, startOn("p1"), NOW));

    f.now = NOW + MINUTE;
    f.repo = f.repository();
    f.repo->readRecentOnly();
    const Db recent = f.repo->load().value();
    ASSERT_TRUE(f.repo->partial());
    EXPECT_LT(recent->entries.size(), 100u);
    f.save(stopTimer(recent, f.now));

    EXPECT_EQ(serializeDatabase(*f.reopened()), serializeDatabase(*stopTimer(whole, f.now)));

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case stale[] = {
        {"a clock set days back", [&] { f.now = NOW - 3 * DAY; }},
        {"a document another program wrote",
         [&] {
             f.now = NOW + 2 * MINUTE;
             ASSERT_TRUE(f.store->setItem(DATABASE_KEY, serializeDatabase(*ledgerWith(10))).ok());
         }},
    };
    for (const Case& c : stale) {
        c.make();
        f.repo = f.repository();
        f.repo->readRecentOnly();
        ASSERT_TRUE(f.repo->load().ok()) << c.name;
        EXPECT_FALSE(f.repo->partial()) << c.name;
    }
}

} // namespace
