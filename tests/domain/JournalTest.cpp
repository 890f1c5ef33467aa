/*
 * Checks that the difference between two ledgers can be written as a journal row and played back
 * onto the older one. Small helpers build a ledger and derive changed copies from it, so the old
 * ledger stays intact for comparison. The parameterised test sends each change in a table through
 * journalRow and applyJournalRow, forwards and then backwards. The plain tests cover row size,
 * changes that get no row, bad rows, batches and records that moved. Whole ledgers are compared as
 * serialized text, so list order counts too.
 */
#include "domain/journal.h"

#include "domain/catalogue.h"
#include "domain/document.h"
#include "domain/editing.h"
#include "domain/timer.h"

#include "support/Ledger.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <functional>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

constexpr Millis NOW = 1'765'800'000'000;

// Entries e0 to e7 each last half an hour and start an hour apart, from ten hours before NOW to
// three hours before. Odd ones are on p1 and even ones on p2.
Db ledger() {
    std::vector<Entry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(makeEntry("e" + std::to_string(i), i % 2 ? "p1" : "p2", NOW - (10 - i) * HOUR,
                                    NOW - (10 - i) * HOUR + 30 * MINUTE));
    auto db = std::make_shared<Database>(*makeDb({makeProject("p1", "Garden"), makeProject("p2", "Books")},
                                                 {makeTask("t1", "p1", "Hedges")}, entries));
    // Both stamps lie before NOW, so a change stamped NOW also alters updatedAt and the row has to
    // carry that.
    db->createdAt = NOW - DAY;
    db->updatedAt = NOW - HOUR;
    return db;
}

/// `db` with its entries replaced by `change` of them.
Db withEntries(const Db& db, const std::function<List<Entry>(const List<Entry>&)>& change) {
    auto next = std::make_shared<Database>(*db);
    next->entries = change(db->entries);
    next->updatedAt = NOW;
    return next;
}

Entry noted(Entry e, std::string note) {
    e.note = std::move(note);
    return e;
}

// `make` returns a changed ledger and leaves its argument alone. `name` becomes the test's name,
// so two rows must differ in their letters or digits.
struct Change {
    const char* name;
    std::function<Db(const Db&)> make;
};

const Change CHANGES[] = {
    {"a timer started", [](const Db& db) { return startTimer(db, startOn("p1"), NOW); }},
    {"the timer stopped",
     [](const Db& db) { return stopTimer(startTimer(db, startOn("p1"), NOW - MINUTE), NOW); }},
    {"an entry in the middle edited",
     [](const Db& db) { return withEntries(db, [](auto& l) { return l.with(3, noted(l[3], "pruned")); }); }},
    {"the first entry deleted", [](const Db& db) { return deleteEntry(db, "e0", NOW); }},
    {"an entry in the middle deleted", [](const Db& db) { return deleteEntry(db, "e4", NOW); }},
    {"the last entry deleted", [](const Db& db) { return deleteEntry(db, "e7", NOW); }},
    {"an entry put in the middle",
     [](const Db& db) {
         // The new entry lands at index 2, between e1 and e2, although it starts later than all
         // the others. The row therefore has to record a position and cannot rely on start order.
         return withEntries(db, [](auto& l) {
             auto refs = l.refs();
             refs.insert(refs.begin() + 2, std::make_shared<const Entry>(makeEntry("new", "p1", NOW, NOW)));
             return List<Entry>(refs);
         });
     }},
    {"two entries swapped",
     [](const Db& db) {
         return withEntries(db, [](auto& l) {
             auto refs = l.refs();
             // Swaps e1 and e5 without altering either record, so order is the only difference in
             // the list.
             std::swap(refs[1], refs[5]);
             return List<Entry>(refs);
         });
     }},
    {"every entry rebuilt equal, one changed",
     [](const Db& db) {
         return withEntries(db, [](auto& l) {
             // Every element becomes a new object, so none shares a pointer with the old list, yet
             // only e6 differs in value.
             List<Entry>::Refs refs;
             for (const Entry& e : l)
                 refs.push_back(std::make_shared<const Entry>(e.id == "e6" ? noted(e, "late") : e));
             return List<Entry>(refs);
         });
     }},
    {"entries far apart edited",
     [](const Db& db) {
         return withEntries(db, [](auto& l) {
             return l.with(0, noted(l[0], "first"))
                 .with(4, noted(l[4], "middle"))
                 .with(7, noted(l[7], "last"));
         });
     }},
    {"a project renamed", [](const Db& db) { return renameProject(db, "p2", "Novels", NOW); }},
    {"a task added", [](const Db& db) { return addTask(db, "p2", "Reading", NOW); }},
    {"a setting changed",
     [](const Db& db) {
         auto next = std::make_shared<Database>(*db);
         next->settings.weekStartsOn = 0;
         next->settings.nudge.quietFrom = Nullable<std::string>();
         next->updatedAt = NOW;
         return Db(next);
     }},
    {"a member this version does not know",
     [](const Db& db) {
         auto next = std::make_shared<Database>(*db);
         // updatedAt is left alone, so this member is the only difference between the two ledgers
         // and must be enough to produce a row.
         next->extra = std::make_shared<const boost::json::object>(boost::json::object{{"sync", "later"}});
         return Db(next);
     }},
    {"every list at once",
     [](const Db& db) {
         // Reads from the inside out: e2 is deleted, p1 renamed, then a task added to p1. With the
         // client and plan below, one row has to carry changes to five lists.
         Db next = addTask(renameProject(deleteEntry(db, "e2", NOW), "p1", "Yard", NOW), "p1", "Lawn", NOW);
         auto copy = std::make_shared<Database>(*next);
         Client c;
         c.id = "c1";
         c.name = "Neighbour";
         copy->clients = copy->clients.pushed(c);
         Plan p;
         p.id = "w1";
         p.weekStart = NOW - 3 * DAY;
         copy->plans = copy->plans.pushed(p);
         return Db(copy);
     }},
};

class JournalChangeTest : public ::testing::TestWithParam<Change> {};

// A row applied to the document it was worked out from gives the very document saved, down
// to the order of every list.
TEST_P(JournalChangeTest, aRowAppliedToTheOldDocumentGivesTheNewOne) {
    const Db before = ledger();
    const Db after = GetParam().make(before);
    // Compares the shared pointers, not the contents: a change that handed back the same ledger
    // would test nothing.
    ASSERT_NE(after, before);
    const std::optional<std::string> row = journalRow(*before, *after);
    ASSERT_TRUE(row);
    Database replayed = *before;
    ASSERT_TRUE(applyJournalRow(replayed, *row, NOW));
    EXPECT_EQ(serializeDatabase(replayed), serializeDatabase(*after));

    // Undoing it is a change like any other.
    const std::optional<std::string> back = journalRow(*after, *before);
    ASSERT_TRUE(back);
    // Starts from the replayed ledger rather than from `after`, so the way back also relies on the
    // forward replay.
    ASSERT_TRUE(applyJournalRow(replayed, *back, NOW));
    EXPECT_EQ(serializeDatabase(replayed), serializeDatabase(*before));
}

// GoogleTest accepts only letters, digits and underscores in these names, so "a timer started"
// becomes "atimerstarted". The cast is needed because isalnum is undefined for negative char
// values.
INSTANTIATE_TEST_SUITE_P(Changes, JournalChangeTest, ::testing::ValuesIn(CHANGES), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
});

TEST(JournalTest, aRowHoldsOnlyTheRecordsThatChanged) {
    const Db before = withEntries(ledger(), [](auto& l) {
        // Grows the list to 2008 entries, which puts x0 at index 8 and x500 at index 508.
        List<Entry> many = l;
        for (int i = 0; i < 2000; ++i)
            many = many.pushed(makeEntry("x" + std::to_string(i), "p1", NOW - DAY, NOW - DAY + MINUTE));
        return many;
    });
    const Db started = startTimer(before, startOn("p2"), NOW);
    // Edits e1 at index 1 and x992 at index 1000. A row that covered everything from the first
    // edit to the last would contain x500 and fail the check below.
    const Db edited = withEntries(
        before, [](auto& l) { return l.with(1, noted(l[1], "early")).with(1000, noted(l[1000], "middle")); });
    for (const Db& after : {started, edited}) {
        const std::string row = *journalRow(*before, *after);
        EXPECT_LT(row.size(), 2000u);
        EXPECT_EQ(row.find("\"x500\""), std::string::npos);
    }
}

TEST(JournalTest, aChangeTooLargeOrOfUnreadableElementsIsLeftToAWholeWrite) {
    const Db before = ledger();
    const Db replaced = withEntries(before, [](auto&) {
        List<Entry> fresh;
        // The `<=` makes one entry more than the limit, so the inserted records alone exceed it,
        // whatever the eight removed ones add.
        for (std::size_t i = 0; i <= JOURNAL_ROW_MAX_RECORDS; ++i)
            fresh = fresh.pushed(makeEntry("r" + std::to_string(i), "p1", NOW, NOW));
        return fresh;
    });
    EXPECT_FALSE(journalRow(*before, *replaced));

    auto damaged = std::make_shared<Database>(*before);
    auto unreadable = std::make_shared<UnreadableParts>();
    unreadable->entries.push_back(std::make_shared<const boost::json::value>("not an entry"));
    // The readable lists are the same as before, so the unreadable element alone must make
    // journalRow give no row.
    damaged->unreadable = unreadable;
    EXPECT_FALSE(journalRow(*before, *damaged));
}

// A row that cannot be read, or no longer fits, changes nothing; a record in it that cannot
// be read is kept with the list's unreadable elements.
TEST(JournalTest, aRowThatCannotBeAppliedChangesNothing) {
    const Db before = ledger();
    const std::string good = *journalRow(*before, *deleteEntry(before, "e4", NOW));
    struct Case {
        const char* name;
        std::string row;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "{\"v\":1,"},
        {"not a record", "[1,2]"},
        {"a newer row", "{\"v\":2,\"top\":{},\"lists\":{}}"},
        {"no top", "{\"v\":1,\"lists\":{}}"},
        {"a list this version does not know", "{\"v\":1,\"top\":{},\"lists\":{\"people\":[]}}"},
        {"runs that are not a list", "{\"v\":1,\"top\":{},\"lists\":{\"entries\":{}}}"},
        {"a run of records that are not there",
         "{\"v\":1,\"top\":{},\"lists\":{\"entries\":[{\"end\":0,\"remove\":[\"gone\"],\"insert\":[]}]}}"},
        {"a negative end",
         "{\"v\":1,\"top\":{},\"lists\":{\"entries\":[{\"end\":-1,\"remove\":[],\"insert\":[]}]}}"},
        {"cut short", good.substr(0, good.size() / 2)},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one row's effects from reaching the next.
        Database db = *before;
        EXPECT_FALSE(applyJournalRow(db, c.row, NOW)) << c.name;
        EXPECT_EQ(serializeDatabase(db), serializeDatabase(*before)) << c.name;
    }

    Database db = *before;
    // The id is a number instead of a string, which is what makes this record unreadable while the
    // row around it stays valid.
    const std::string withUnreadable =
        "{\"v\":1,\"top\":{},\"lists\":{\"entries\":[{\"end\":0,\"remove\":[],\"insert\":[{\"id\":7}]}]}}";
    ASSERT_TRUE(applyJournalRow(db, withUnreadable, NOW));
    EXPECT_EQ(db.entries.size(), before->entries.size());
    ASSERT_TRUE(db.unreadable);
    EXPECT_EQ(db.unreadable->entries.size(), 1u);
}

// Rows applied together give what each gives in turn; a row that fails part way leaves
// nothing of itself behind.
TEST(JournalTest, rowsAppliedTogetherGiveWhatEachGivesInTurn) {
    const Db a = ledger();
    const Db b = startTimer(a, startOn("p1"), NOW);
    const Db c = stopTimer(b, NOW + MINUTE);
    const Db d = deleteEntry(c, "e3", NOW + 2 * MINUTE);
    // If any of this row's list changes stayed behind, entry x would show up in the final
    // comparison.
    const std::string halfBad =
        "{\"v\":1,\"updatedAt\":5,\"lists\":{\"entries\":[{\"end\":0,\"remove\":[],"
        "\"insert\":[{\"id\":\"x\",\"projectId\":\"p1\",\"start\":1}]}],\"plans\":{}}}";
    const std::string r1 = *journalRow(*a, *b), r2 = *journalRow(*b, *c), r3 = *journalRow(*c, *d);
    Database db = *a;
    // The result lists the rows set aside, by index from zero: the junk text is 1 and halfBad is
    // 3. The three good rows around them must still apply in order.
    EXPECT_EQ(applyJournalRows(db, {r1, "not a row", r2, halfBad, r3}, NOW),
              (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(serializeDatabase(db), serializeDatabase(*d));
}

// A row finds its records by id when rows before it were set aside and moved them.
TEST(JournalTest, aRowFindsItsRecordsWhereARowSetAsideLeftThem) {
    const Db before = ledger();
    const Db inserted =
        withEntries(before, [](auto& l) { return l.pushed(makeEntry("late", "p1", NOW, NOW)); });
    // Index 2 is e2. The row is worked out against nine entries but meets a list of eight, so a
    // position taken from the longer list may not hold.
    const Db edited = withEntries(inserted, [](auto& l) { return l.with(2, noted(l[2], "found")); });
    Database db = *before; // the row that added "late" was never applied
    ASSERT_TRUE(applyJournalRow(db, *journalRow(*inserted, *edited), NOW));
    EXPECT_EQ(db.entries[2].note, "found");
    EXPECT_EQ(db.entries.size(), before->entries.size());
}

} // namespace
