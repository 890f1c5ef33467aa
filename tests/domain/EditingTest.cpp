/*
 * Checks the edits made to a ledger's entries: patching one, adding one by hand, deleting by id
 * and cutting one in two. Apart from a check of the notice wording, each test builds a small Db
 * with ledger(), runs an edit with an explicit now, and compares the Db that comes back with the
 * one passed in. Comparing the two handles tells an edit that did nothing from one that made a new
 * version, which is why the old Db is kept beside the result. Larger tests are tables whose row
 * name is printed on failure.
 */
#include "domain/editing.h"

#include "support/Ledger.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace hourglen;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;

namespace {

// Instants on one day, written as clock times; nothing here depends on the time zone.
constexpr Millis DAY0 = 1'760'000'000'000 - 1'760'000'000'000 % DAY;
// DAY0 is rounded down to a whole multiple of DAY, so h(9, 30) is exactly nine and a half hours
// after the start of that day.
constexpr Millis h(int hour, int minute = 0) {
    return DAY0 + hour * HOUR + minute * MINUTE;
}
// 18:00, later than every time in the edit table, so the rule about starting in the future stays
// quiet unless a row brings its own earlier now.
constexpr Millis NOW = DAY0 + 18 * HOUR;

// A null `to` makes the break open, which is how a paused entry is written in these tables.
Break brk(Millis from, Nullable<Millis> to, Maybe<std::string> label = {}) {
    return Break{from, to, std::move(label), nullptr};
}

// Task t1 belongs to p1 in ledger(), so the entry starts out consistent and moving it to p2
// creates the contradiction some rows need. The non-empty note makes a lost note show up when
// whole entries are compared.
Entry entry(Millis start, Nullable<Millis> end, std::vector<Break> breaks = {}) {
    Entry e = makeEntry("e1", "p1", start, end, std::move(breaks));
    e.taskId = "t1";
    e.note = "draft";
    return e;
}

// The two projects differ in their billable default and own one task each, so a test can pair a
// task with the right or the wrong project. Entries keep the order given, and the tests index into
// them by position.
Db ledger(std::vector<Entry> entries) {
    return makeDb({makeProject("p1", "Writing", true), makeProject("p2", "Teaching")},
                  {makeTask("t1", "p1", "Chapter one"), makeTask("t2", "p2", "Lectures")},
                  std::move(entries));
}

// Takes the entry by value, so a row can derive its variant from a shared base without altering
// the base for later rows.
template <class F> Entry changed(Entry e, F change) {
    change(e);
    return e;
}

// Held as std::string so that rows can list them in the vector compared with EditResult's notices.
const std::string TASK(NOTICE_TASK_CLEARED);
const std::string BACK(NOTICE_START_MOVED_BACK);
const std::string FORWARD(NOTICE_END_MOVED_FORWARD);
const std::string TO_NOW(NOTICE_START_MOVED_TO_NOW);
const std::string DROPPED(NOTICE_BREAK_DROPPED);

// One edit and its full outcome. Both `after` and `notices` are compared whole, so a stray change
// to another field, an extra notice or a different notice order fails the row.
struct EditCase {
    const char* name;
    Entry before;
    EntryPatch patch;
    Millis now;
    Entry after; // updatedAt is checked separately
    std::vector<std::string> notices;
};

} // namespace

// The wording is pinned here alone; other tests go through the constants. The escaped bytes are
// the UTF-8 form of a long dash, so the expectation does not depend on how the source file is
// encoded.
TEST(EditingTest, noticesAreTheOnesThePersonReads) {
    EXPECT_EQ(TASK, "Cleared the task, because it belongs to a different project.");
    EXPECT_EQ(BACK, "Start time moved back \xE2\x80\x94 it cannot be after the end time.");
    EXPECT_EQ(FORWARD, "End time moved forward \xE2\x80\x94 it cannot be before the start time.");
    EXPECT_EQ(TO_NOW, "Start time moved to now \xE2\x80\x94 a running timer cannot start in the future.");
    EXPECT_EQ(DROPPED, "Removed a pause that fell outside the new times.");
}

// A patch field left out means no change, while a nullable field can also be present and null.
// That difference matters: a present null taskId clears the task, but a present null end on a
// closed entry is ignored.
TEST(EditingTest, editsRepairWhatContradictsItselfAndSaySo) {
    const Entry closed = entry(h(9), h(10));
    const Entry running = entry(h(9), std::nullopt);
    // The two breaks touch at 9:20, so one new start or end can remove one of them while keeping
    // or shortening the other.
    const Entry withBreaks = entry(h(9), h(10), {brk(h(9, 10), h(9, 20)), brk(h(9, 20), h(9, 40), "tea")});
    // Giving a start or end marks the entry as recalled, even if the times equal the old ones.
    // Rows without this wrapper expect the confidence to stay: an entry already estimated, patches
    // without times, and the ignored null end.
    auto recalled = [](Entry e) {
        e.confidence = Confidence::Recalled;
        return e;
    };
    // When times contradict each other, the one just given is pulled to the other: on 9:00 to
    // 10:00, a start of 11:00 becomes 10:00 and an end of 8:00 becomes 9:00. If both are given, as
    // 10:30 and 10:00, the start yields and becomes 10:00. The result may have zero length. An
    // open break is closed at the entry's new end, 10:00 in the lunch row, and not at now, 10:30.
    const EditCase cases[] = {
        {"noteAloneChangesNothingElse",
         withBreaks,
         {.note = std::string("final")},
         NOW,
         changed(withBreaks, [](Entry& e) { e.note = "final"; }),
         {}},
        {"unchangedTimesStillBecomeRecalled",
         closed,
         {.start = h(9), .end = Nullable<Millis>(h(10))},
         NOW,
         recalled(closed),
         {}},
        {"estimatedStaysEstimated",
         changed(closed, [](Entry& e) { e.confidence = Confidence::Estimated; }),
         {.start = h(9)},
         NOW,
         changed(closed, [](Entry& e) { e.confidence = Confidence::Estimated; }),
         {}},
        {"startPastTheEndMovesBack",
         closed,
         {.start = h(11)},
         NOW,
         recalled(changed(closed, [](Entry& e) { e.start = h(10); })),
         {BACK}},
        {"endBeforeTheStartMovesForward",
         closed,
         {.end = Nullable<Millis>(h(8))},
         NOW,
         recalled(changed(closed, [](Entry& e) { e.end = h(9); })),
         {FORWARD}},
        {"bothGivenTheStartGivesWay",
         closed,
         {.start = h(10, 30), .end = Nullable<Millis>(h(10))},
         NOW,
         recalled(changed(closed, [](Entry& e) { e.start = h(10); })),
         {BACK}},
        {"runningStartInTheFutureMovesToNow",
         running,
         {.start = h(12, 10), .end = Nullable<Millis>()},
         h(12),
         recalled(changed(running, [](Entry& e) { e.start = h(12); })),
         {TO_NOW}},
        {"projectChangeClearsTheOldProjectsTask",
         closed,
         {.projectId = Id("p2")},
         NOW,
         changed(closed,
                 [](Entry& e) {
                     e.projectId = "p2";
                     // t1 is known to belong to p1, so it cannot follow the entry to p2.
                     e.taskId.reset();
                 }),
         {TASK}},
        {"projectChangeKeepsATaskOfTheNewProject",
         closed,
         {.projectId = Id("p2"), .taskId = Nullable<Id>("t2")},
         NOW,
         changed(closed,
                 [](Entry& e) {
                     e.projectId = "p2";
                     // The task is judged after the whole patch is applied, so a task given
                     // together with its own project is kept without a notice.
                     e.taskId = "t2";
                 }),
         {}},
        {"projectChangeLeavesAnUnknownTask",
         closed,
         {.projectId = Id("p2"), .taskId = Nullable<Id>("gone")},
         NOW,
         changed(closed,
                 [](Entry& e) {
                     e.projectId = "p2";
                     // No task called "gone" exists in the ledger, so it cannot be shown to belong
                     // to a different project and is left in place.
                     e.taskId = "gone";
                 }),
         {}},
        {"nullTaskIsApplied",
         closed,
         {.taskId = Nullable<Id>()},
         NOW,
         changed(closed, [](Entry& e) { e.taskId.reset(); }),
         {}},
        {"laterStartDropsOneBreakAndShortensAnother",
         withBreaks,
         {.start = h(9, 30)},
         NOW,
         recalled(changed(withBreaks,
                          [](Entry& e) {
                              e.start = h(9, 30);
                              // The 9:10 to 9:20 break lies wholly before the new start and goes;
                              // the tea break from 9:20 to 9:40 loses its first ten minutes. Only
                              // the removal gives a notice, not the shortening.
                              e.breaks = {brk(h(9, 30), h(9, 40), "tea")};
                          })),
         {DROPPED}},
        {"aBreakEndingAtTheNewStartIsDropped",
         withBreaks,
         {.start = h(9, 20)},
         NOW,
         recalled(changed(withBreaks,
                          [](Entry& e) {
                              e.start = h(9, 20);
                              // Cut to the new start, the first break would run from 9:20 to 9:20,
                              // and a break with no length left is dropped. The second begins
                              // exactly there and stays whole.
                              e.breaks = {brk(h(9, 20), h(9, 40), "tea")};
                          })),
         {DROPPED}},
        {"earlierEndClampsAndDrops",
         changed(withBreaks, [](Entry& e) { e.breaks.push_back(brk(h(9, 45), h(9, 50))); }),
         {.end = Nullable<Millis>(h(9, 30))},
         NOW,
         recalled(changed(withBreaks,
                          [](Entry& e) {
                              e.end = h(9, 30);
                              // Tea is cut from 9:40 back to 9:30, and the added 9:45 to 9:50
                              // break falls past the end and is removed.
                              e.breaks = {brk(h(9, 10), h(9, 20)), brk(h(9, 20), h(9, 30), "tea")};
                          })),
         {DROPPED}},
        {"noticesComeInRuleOrder",
         changed(withBreaks, [](Entry& e) { e.breaks.resize(1); }),
         {.projectId = Id("p2"), .start = h(11)},
         NOW,
         recalled(changed(closed,
                          [](Entry& e) {
                              e.projectId = "p2";
                              e.taskId.reset();
                              // The start is repaired from 11:00 to 10:00 before breaks are
                              // fitted, which leaves an empty entry and no room for the 9:10
                              // break. Notices follow that order: task, times, breaks.
                              e.start = h(10);
                          })),
         {TASK, BACK, DROPPED}},
        {"runningInTheFutureAndItsPauseGone",
         entry(h(9), std::nullopt, {brk(h(9, 10), h(9, 20))}),
         {.start = h(12, 10)},
         h(12),
         recalled(changed(running, [](Entry& e) { e.start = h(12); })),
         {TO_NOW, DROPPED}},
        {"closingAPausedEntryEndsItsPause",
         entry(h(9), std::nullopt, {brk(h(9, 40), std::nullopt, "lunch")}),
         {.end = Nullable<Millis>(h(10))},
         h(10, 30),
         recalled(entry(h(9), h(10), {brk(h(9, 40), h(10), "lunch")})),
         {}},
        {"aNullEndNeverReopensAClosedEntry", closed, {.end = Nullable<Millis>()}, NOW, closed, {}},
    };
    for (const auto& c : cases) {
        // The edited entry sits second, behind a neighbour, so the checks below also catch an edit
        // that hits the wrong entry or reorders them.
        Db db = ledger({makeEntry("other", "p1", h(7), h(8)), c.before});
        EditResult r = editEntry(db, "e1", c.patch, c.now);
        ASSERT_NE(r.db, db) << c.name;
        EXPECT_EQ(r.notices, c.notices) << c.name;
        Entry expected = c.after;
        // The edit stamps the entry with the row's now; setting it here spares every row from
        // repeating it.
        expected.updatedAt = c.now;
        EXPECT_EQ(r.db->entries[1], expected) << c.name;
        EXPECT_EQ(r.db->entries[0], db->entries[0]) << c.name;
        EXPECT_EQ(r.db->updatedAt, c.now) << c.name;
        EXPECT_EQ(db->entries[1], c.before) << c.name; // the old version is untouched
    }
}

// The very same handle comes back, so not even the ledger's updatedAt moves. Deleting behaves
// differently.
TEST(EditingTest, anUnknownEntryIsNothingToDo) {
    Db db = ledger({entry(h(9), h(10))});
    EditResult r = editEntry(db, "missing", {.note = std::string("x")}, NOW);
    EXPECT_EQ(r.db, db);
    EXPECT_TRUE(r.notices.empty());
}

TEST(EditingTest, manualEntriesTakeTheTimesInEitherOrder) {
    struct Case {
        const char* name;
        ManualEntryArgs args;
        Millis start;
        Millis end;
        bool billable;
    };
    // The arguments run project, task, note, start, end, billable. Times given as 10:00 and 9:00
    // are stored as 9:00 to 10:00, and zero length or future times are accepted as they are. An
    // omitted billable comes from the project, or is false if the project is unknown; a given
    // value wins.
    const Case cases[] = {
        {"inOrder", {"p2", {}, {}, h(9), h(10), {}}, h(9), h(10), false},
        {"swapped", {"p2", {}, {}, h(10), h(9), {}}, h(9), h(10), false},
        {"zeroLength", {"p2", {}, {}, h(9), h(9), {}}, h(9), h(9), false},
        {"billableFromTheProject", {"p1", {}, {}, h(9), h(10), {}}, h(9), h(10), true},
        {"billableGivenWins", {"p1", {}, {}, h(9), h(10), false}, h(9), h(10), false},
        {"unknownProject", {"nope", {}, {}, h(9), h(10), {}}, h(9), h(10), false},
        {"inTheFuture", {"p2", {}, {}, NOW + HOUR, NOW + 2 * HOUR, {}}, NOW + HOUR, NOW + 2 * HOUR, false},
    };
    for (const auto& c : cases) {
        // One entry is already there, so a size of two with the new one at the back shows that it
        // was appended.
        Db db = ledger({entry(h(7), h(8))});
        Db next = addManualEntry(db, c.args, NOW);
        ASSERT_EQ(next->entries.size(), 2u) << c.name;
        const Entry& e = next->entries.back();
        EXPECT_EQ(e.start, c.start) << c.name;
        EXPECT_EQ(e.end, c.end) << c.name;
        EXPECT_EQ(e.billable, c.billable) << c.name;
        EXPECT_EQ(e.source, EntrySource::Manual) << c.name;
        EXPECT_EQ(e.confidence, Confidence::Recalled) << c.name;
        EXPECT_EQ(e.note, "") << c.name;
        EXPECT_EQ(e.taskId, std::nullopt) << c.name;
        EXPECT_TRUE(e.breaks.empty() && e.tags.empty()) << c.name;
        EXPECT_EQ(e.createdAt, NOW) << c.name;
        EXPECT_EQ(e.updatedAt, NOW) << c.name;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test; the rest of the id is left open.
        EXPECT_EQ(e.id.rfind("e_", 0), 0u) << c.name;
        EXPECT_EQ(next->updatedAt, NOW) << c.name;
    }
    Db withNote = addManualEntry(ledger({}), {"p1", Nullable<Id>("t1"), " as typed ", h(9), h(10), {}}, NOW);
    // The note keeps its outer spaces; nothing is trimmed.
    EXPECT_EQ(withNote->entries[0].note, " as typed ");
    EXPECT_EQ(withNote->entries[0].taskId, Nullable<Id>("t1"));
}

TEST(EditingTest, deletingTouchesEvenWhenNothingMatched) {
    Entry a = makeEntry("a", "p1", h(7), h(8));
    Entry run = makeEntry("run", "p1", h(9), std::nullopt);
    // Two entries share the id "a" on purpose, to show that deleting removes every match and not
    // just the first.
    Db db = ledger({a, run, makeEntry("a", "p2", h(10), h(11))});

    Db unknown = deleteEntry(db, "missing", NOW);
    // Unlike editing or splitting, deleting an unknown id still makes a new version with a fresh
    // updatedAt, while the entries stay the same.
    ASSERT_NE(unknown, db);
    EXPECT_EQ(unknown->updatedAt, NOW);
    Database same = *unknown;
    same.updatedAt = db->updatedAt;
    EXPECT_TRUE(same.entries.sameAs(db->entries));

    Db noA = deleteEntry(db, "a", NOW);
    ASSERT_EQ(noA->entries.size(), 1u);
    EXPECT_EQ(noA->entries[0].id, "run");

    Db noRun = deleteEntry(db, "run", NOW);
    // "run" was the only entry without an end, so removing it leaves nothing running.
    EXPECT_EQ(findRunning(noRun->entries), nullptr);
    EXPECT_EQ(noRun->entries.size(), 2u);
}

// A cut must fall strictly between start and end, with now standing in for the end of a running
// entry. For 9:00 to 11:00 both 9:00 and 11:00 are refused, and so is 10:00 on a running entry
// when now is 10:00. A refused cut returns the same handle.
TEST(EditingTest, aCutOutsideTheEntryIsNothingToDo) {
    struct Case {
        const char* name;
        Entry entry;
        Millis at;
        Millis now;
    };
    const Case cases[] = {
        {"atTheStart", entry(h(9), h(11)), h(9), NOW},
        {"atTheEnd", entry(h(9), h(11)), h(11), NOW},
        {"before", entry(h(9), h(11)), h(8), NOW},
        {"after", entry(h(9), h(11)), h(12), NOW},
        {"runningAtNow", entry(h(9), std::nullopt), h(10), h(10)},
        {"runningBeyondNow", entry(h(9), std::nullopt), h(11), h(10)},
    };
    for (const auto& c : cases) {
        Db db = ledger({c.entry});
        EXPECT_EQ(splitEntry(db, "e1", c.at, c.now), db) << c.name;
    }
    Db db = ledger({entry(h(9), h(11))});
    EXPECT_EQ(splitEntry(db, "missing", h(10), NOW), db);
}

TEST(EditingTest, splittingCutsOneEntryIntoTwoThatLastAsLong) {
    struct Case {
        const char* name;
        Entry entry;
        Millis at;
        Millis now;
        std::vector<Break> firstBreaks;
        std::vector<Break> secondBreaks;
        bool secondPaused;
    };
    // Breaks go to the side of the cut they lie on. One that spans it is divided and both parts
    // keep the label: 9:50 to 10:10 cut at 10:00 gives 9:50 to 10:00 and 10:00 to 10:10. An open
    // pause from 10:40 cut at 10:50 is closed at 10:50 in the first half and stays open from 10:50
    // in the second, so the entry remains paused.
    const Case cases[] = {
        {"closedWithABreakBeforeTheCut",
         entry(h(9), h(11), {brk(h(9, 30), h(9, 45), "call")}),
         h(10),
         NOW,
         {brk(h(9, 30), h(9, 45), "call")},
         {},
         false},
        {"breakAfterTheCutMoves",
         entry(h(9), h(11), {brk(h(10, 30), h(10, 40))}),
         h(10),
         NOW,
         {},
         {brk(h(10, 30), h(10, 40))},
         false},
        {"breakAcrossTheCutCarriesOn",
         entry(h(9), h(11), {brk(h(9, 50), h(10, 10), "walk")}),
         h(10),
         NOW,
         {brk(h(9, 50), h(10), "walk")},
         {brk(h(10), h(10, 10), "walk")},
         false},
        {"running", entry(h(9), std::nullopt), h(10), h(10, 30), {}, {}, false},
        {"pausedCutBeforeThePause",
         entry(h(9), std::nullopt, {brk(h(10, 40), std::nullopt)}),
         h(10, 30),
         h(11),
         {},
         {brk(h(10, 40), std::nullopt)},
         true},
        {"pausedCutInsideThePause",
         entry(h(9), std::nullopt, {brk(h(10, 40), std::nullopt, "lunch")}),
         h(10, 50),
         h(11),
         {brk(h(10, 40), h(10, 50), "lunch")},
         {brk(h(10, 50), std::nullopt, "lunch")},
         true},
    };
    for (const auto& c : cases) {
        // Neighbours on both sides show that the halves take the old entry's place, next to each
        // other, instead of the second going to the end.
        Db db =
            ledger({makeEntry("before", "p1", h(6), h(7)), c.entry, makeEntry("after", "p1", h(20), h(21))});
        Db next = splitEntry(db, "e1", c.at, c.now);
        // Stops the test on a wrong count, because the references below index up to position 3.
        ASSERT_EQ(next->entries.size(), 4u) << c.name;
        const Entry& first = next->entries[1];
        const Entry& second = next->entries[2];
        EXPECT_EQ(next->entries[0].id, "before") << c.name;
        EXPECT_EQ(next->entries[3].id, "after") << c.name;

        // The first half is the old entry cut short: it keeps its id and creation time. The second
        // is a new entry, with its own id and both timestamps set to now.
        EXPECT_EQ(first.id, "e1") << c.name;
        EXPECT_EQ(first.start, c.entry.start) << c.name;
        EXPECT_EQ(first.end, c.at) << c.name;
        EXPECT_EQ(first.breaks, c.firstBreaks) << c.name;
        EXPECT_EQ(first.createdAt, c.entry.createdAt) << c.name;
        EXPECT_EQ(first.updatedAt, c.now) << c.name;

        EXPECT_NE(second.id, "e1") << c.name;
        EXPECT_EQ(second.id.rfind("e_", 0), 0u) << c.name;
        EXPECT_EQ(second.start, c.at) << c.name;
        // For a running entry this is null, so the second half is the one that keeps running.
        EXPECT_EQ(second.end, c.entry.end) << c.name;
        EXPECT_EQ(second.breaks, c.secondBreaks) << c.name;
        EXPECT_EQ(isPaused(second), c.secondPaused) << c.name;
        EXPECT_EQ(second.createdAt, c.now) << c.name;
        EXPECT_EQ(second.updatedAt, c.now) << c.name;
        // std::tie compares the fields through references in one go; everything not decided by the
        // cut must carry over unchanged.
        EXPECT_EQ(std::tie(second.projectId, second.taskId, second.note, second.tags, second.billable,
                           second.source, second.confidence),
                  std::tie(c.entry.projectId, c.entry.taskId, c.entry.note, c.entry.tags, c.entry.billable,
                           c.entry.source, c.entry.confidence))
            << c.name;

        // No time may be lost or counted twice at the cut. All three durations use the same now,
        // because a running entry has no end of its own to measure to.
        EXPECT_EQ(entryDuration(first, c.now) + entryDuration(second, c.now), entryDuration(c.entry, c.now))
            << c.name;
        EXPECT_EQ(next->updatedAt, c.now) << c.name;
    }
}
