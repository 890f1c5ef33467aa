/*
 * Checks the functions that derive what the window and menus show from a ledger: quick picks, menu
 * picks and keys, totals, overlaps, and the resolution that an away answer becomes. A large part
 * concerns EntryReach, which finds where in the entry list the entries reaching a given moment
 * begin. Starting from that place must give the same results as reading the whole list, so the
 * tests compute both and compare. An EntryReach has to be updated with the current list before it
 * is asked, and the tests do so after each change.
 */
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include "ui/viewmodels/AwayAnswer.h"
#include "ui/viewmodels/Derived.h"
#include "ui/viewmodels/EntryForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Entry on(std::string id, std::string project, Nullable<Id> task, Millis start) {
    // Entries here last one hour each, so their start alone decides which is the more recent.
    Entry e = makeEntry(std::move(id), std::move(project), start, start + HOUR);
    e.taskId = std::move(task);
    return e;
}

Project archived(std::string id, std::string name) {
    Project p = makeProject(std::move(id), std::move(name));
    p.archived = true;
    return p;
}

std::vector<std::string> labels(const std::vector<QuickPick>& picks) {
    std::vector<std::string> out;
    // A task pick reads "B2 / B", the task and then its project; a project pick has no second part
    // and reads "A".
    for (const QuickPick& p : picks)
        out.push_back(p.label + (p.sub ? " / " + *p.sub : ""));
    return out;
}

struct PicksCase {
    // The name becomes part of the test's name, so it must be unique within its suite and made of
    // letters and digits, without spaces.
    const char* name;
    Db db;
    std::vector<std::string> expected;
};

class QuickPicksTest : public ::testing::TestWithParam<PicksCase> {};

// Set before main runs, so a ScopedTimeZone made inside a test has no effect on it.
const Millis T = at(2026, 10, 8, 9);

// In the first case the newest use of each pair counts: A at T + 6 h, B at + 5, B2 at + 4, B1 at +
// 3, A3 at + 2 and A2 at + 1, while A1 at T comes seventh and is dropped. Entry e8 repeats B2 at
// an earlier start but stands last in the list, so ranking by list position would wrongly put B2
// first. Where history yields no pick, the first four unarchived projects are offered.
INSTANTIATE_TEST_SUITE_P(
    Rules, QuickPicksTest,
    ::testing::Values(
        PicksCase{"sevenPairsKeepTheSixMostRecent",
                  makeDb({makeProject("a", "A"), makeProject("b", "B")},
                         {makeTask("a1", "a", "A1"), makeTask("a2", "a", "A2"), makeTask("a3", "a", "A3"),
                          makeTask("b1", "b", "B1"), makeTask("b2", "b", "B2")},
                         {on("e1", "a", Id("a1"), T), on("e2", "a", Id("a2"), T + HOUR),
                          on("e3", "a", Id("a3"), T + 2 * HOUR), on("e4", "b", Id("b1"), T + 3 * HOUR),
                          on("e5", "b", Id("b2"), T + 4 * HOUR), on("e6", "b", std::nullopt, T + 5 * HOUR),
                          on("e7", "a", std::nullopt, T + 6 * HOUR), on("e8", "b", Id("b2"), T - HOUR)}),
                  {"A", "B", "B2 / B", "B1 / B", "A3 / A", "A2 / A"}},
        PicksCase{"anArchivedProjectIsNeverAPick",
                  makeDb({makeProject("a", "A"), archived("z", "Old")}, {},
                         {on("e1", "a", std::nullopt, T), on("e2", "z", std::nullopt, T + HOUR)}),
                  {"A"}},
        PicksCase{"aGoneTaskNamesItsProject",
                  makeDb({makeProject("a", "A")}, {}, {on("e1", "a", Id("gone"), T)}),
                  {"A"}},
        PicksCase{"aNewUserGetsTheFirstFourProjects",
                  makeDb({makeProject("a", "A"), archived("x", "X"), makeProject("b", "B"),
                          makeProject("c", "C"), makeProject("d", "D"), makeProject("e", "E")},
                         {}, {}),
                  {"A", "B", "C", "D"}},
        PicksCase{"anEmptyLedgerHasNone", makeDb({}, {}, {}), {}},
        PicksCase{"onlyArchivedHistoryFallsBackToTheCatalogue",
                  makeDb({archived("z", "Old"), makeProject("a", "A")}, {}, {on("e1", "z", std::nullopt, T)}),
                  {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(QuickPicksTest, followTheRules) {
    EXPECT_EQ(labels(quickPicks(*GetParam().db)), GetParam().expected);
    // The reach may shorten the search but not alter its outcome, so the same expectation holds
    // with and without it.
    EntryReach reach;
    reach.update(GetParam().db->entries);
    EXPECT_EQ(labels(quickPicks(*GetParam().db, &reach)), GetParam().expected);
}

TEST(DerivedTest, switchToOffersIdsWithABarAndLabelsWithAMiddleDot) {
    const std::vector<QuickPick> picks{{"p_x", Id("t_y"), "Review", std::string("Client")},
                                       {"p_x", std::nullopt, "Client", std::nullopt}};
    const std::vector<MenuPick> expected{{"p_x|t_y", "Review \u00b7 Client"}, {"p_x|", "Client"}};
    EXPECT_EQ(trayPicks(picks), expected);
}

TEST(DerivedTest, readsAPickIdBackOnlyWithAProject) {
    using Parsed = std::optional<std::pair<Id, Nullable<Id>>>;
    EXPECT_EQ(parsePickId("p_x|t_y"), Parsed(std::make_pair(Id("p_x"), Nullable<Id>("t_y"))));
    EXPECT_EQ(parsePickId("p_x|"), Parsed(std::make_pair(Id("p_x"), Nullable<Id>())));
    // An id without a bar reads the same as one with nothing after it. What can't be missing is
    // the project: "|t_y" gives no result although it names a task.
    EXPECT_EQ(parsePickId("p_x"), Parsed(std::make_pair(Id("p_x"), Nullable<Id>())));
    EXPECT_EQ(parsePickId("|t_y"), Parsed());
    EXPECT_EQ(parsePickId(""), Parsed());
}

TEST(DerivedTest, equalTotalsKeepTheOrderFirstSeen) {
    ScopedTimeZone zone("Europe/London");
    const Millis t = at(2026, 10, 8, 9);
    // The projects are listed B before A, but the entries meet A first. Both total one hour, so
    // the row order shows that a tie follows the entries and not the project list.
    Db db = makeDb({makeProject("b", "B"), makeProject("a", "A")}, {},
                   {on("e1", "a", std::nullopt, t), on("e2", "b", std::nullopt, t + HOUR)});
    const TotalsTable table = totalsFor(*db, MINUS_INFINITY, t + DAY, t + DAY);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].name, "A");
    EXPECT_EQ(table.rows[1].name, "B");
    EXPECT_EQ(table.total, 2 * HOUR);
}

// A ledger as it changes: each step is the list the window is handed next.
struct ReachCase {
    const char* name;
    // Each step gets the list the previous one returned; the first gets an empty list and ignores
    // it.
    std::vector<std::function<List<Entry>(const List<Entry>&)>> steps;
};

Entry spanning(std::string id, Millis start, Nullable<Millis> end) {
    return makeEntry(std::move(id), "a", start, end);
}

List<Entry> yearsThenToday() {
    List<Entry>::Refs refs;
    // Entry number n starts 40 - n days before T, so index 3 is 37 days back, index 39 is
    // yesterday and "today" lands at index 40. The cases below replace entries by these indexes.
    for (int day = 0; day < 40; ++day)
        refs.push_back(std::make_shared<const Entry>(
            spanning("old" + std::to_string(day), T - (40 - day) * DAY, T - (40 - day) * DAY + HOUR)));
    refs.push_back(std::make_shared<const Entry>(spanning("today", T, T + HOUR)));
    return List<Entry>(std::move(refs));
}

class EntryReachTest : public ::testing::TestWithParam<ReachCase> {};

// The cases move the reach in different ways. Stretching old3 to T + 1 h, for example, brings the
// first entry reaching T + 30 min from index 40 down to 3. An entry left running has no end and so
// reaches any later moment, and one that ends before it starts must not hide the entries around
// it.
INSTANTIATE_TEST_SUITE_P(
    Changes, EntryReachTest,
    ::testing::Values(
        ReachCase{"workStartedAndStopped",
                  {[](const List<Entry>&) { return yearsThenToday(); },
                   [](const List<Entry>& l) { return l.pushed(spanning("run", T + 2 * HOUR, std::nullopt)); },
                   [](const List<Entry>& l) {
                       // Replaces the running entry pushed one step earlier, so the reach has to
                       // shrink again from endless to T + 3 h.
                       return l.with(l.size() - 1, spanning("run", T + 2 * HOUR, T + 3 * HOUR));
                   }}},
        ReachCase{"anOldEntryMovedToTheLatestStart",
                  {[](const List<Entry>&) { return yearsThenToday(); },
                   [](const List<Entry>& l) {
                       return l.with(3, makeEntry("old3", "b", T + 6 * HOUR, T + 7 * HOUR));
                   },
                   [](const List<Entry>& l) {
                       // This entry starts at the same moment as the old3 moved just before, so
                       // the quick picks meet a tie between projects b and c that both ways of
                       // searching must settle alike.
                       return l.with(5, makeEntry("old5", "c", T + 6 * HOUR, T + 8 * HOUR));
                   }}},
        ReachCase{"anOldEntryStretchedIntoToday",
                  {[](const List<Entry>&) { return yearsThenToday(); },
                   [](const List<Entry>& l) { return l.with(3, spanning("old3", T - 37 * DAY, T + HOUR)); }}},
        ReachCase{
            "anOldEntryLeftRunning",
            {[](const List<Entry>&) { return yearsThenToday(); },
             [](const List<Entry>& l) { return l.with(0, spanning("old0", T - 40 * DAY, std::nullopt)); }}},
        ReachCase{"entriesDeletedAndTheLedgerReplaced",
                  {[](const List<Entry>&) { return yearsThenToday(); },
                   [](const List<Entry>& l) { return l.without(l.size() - 1); },
                   [](const List<Entry>& l) { return l.without(0); },
                   [](const List<Entry>&) { return List<Entry>{spanning("x", T - DAY, T + DAY)}; },
                   [](const List<Entry>&) { return List<Entry>{}; }}},
        ReachCase{
            "anEntryEndingBeforeItStarts",
            {[](const List<Entry>&) { return yearsThenToday(); },
             [](const List<Entry>& l) { return l.pushed(spanning("odd", T + 5 * HOUR, T - 5 * DAY)); }}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the place found every entry ended earlier, and it is the first such place: today's
// entries, today's time per project and the totals read from there are those of the whole ledger.
TEST_P(EntryReachTest, findsWhereTheEntriesReachingAMomentBegin) {
    // startOfDay depends on the local time zone, so one is fixed for the whole test.
    ScopedTimeZone zone("Europe/London");
    // The plain scan that EntryReach is held against. It carries the latest end seen so far,
    // counts a running entry as the largest possible time, and stops at the first entry that
    // brings this up to t. An end exactly at t counts as reaching it. If none does, the result is
    // the size of the list; for an empty list or MINUS_INFINITY it is 0.
    auto firstReaching = [](const List<Entry>& entries, Millis t) {
        std::size_t first = 0;
        Millis latest = MINUS_INFINITY;
        while (first < entries.size() && latest < t) {
            latest = std::max(latest, entries[first].end.value_or(std::numeric_limits<Millis>::max()));
            if (latest < t)
                ++first;
        }
        return first;
    };
    EntryReach reach;
    List<Entry> entries;
    for (const auto& step : GetParam().steps) {
        // A copy taken before the change (as the editor takes one) keeps answering for its list.
        const EntryReach copy = reach;
        const List<Entry> before = entries;
        entries = step(entries);
        reach.update(entries);
        // On the starting list, T - 38 days gives index 2, since old1 ended a day earlier and old2
        // starts at that very moment; T + 10 days lies past every end and gives 41.
        for (const Millis t : {MINUS_INFINITY, T - 38 * DAY, startOfDay(T), T + 30 * MINUTE, T + 10 * DAY}) {
            EXPECT_EQ(reach.firstReaching(t), firstReaching(entries, t)) << "at " << t;
            EXPECT_EQ(copy.firstReaching(t), firstReaching(before, t)) << "copy, at " << t;
        }
        // The database is copied out of the shared one so that its entries can be replaced by the
        // current step's list.
        Database db = *makeDb({makeProject("a", "A"), makeProject("b", "B"), makeProject("c", "C")}, {}, {});
        db.entries = entries;
        EXPECT_EQ(quickPicks(db, &reach), quickPicks(db));
        const Millis coarse = T + 4 * HOUR;
        // The place is looked up for the start of the day, not for the present moment, so that
        // entries already finished today are still included.
        const std::size_t fromToday = reach.firstReaching(startOfDay(coarse));
        EXPECT_EQ(todaysEntries(db, coarse, fromToday), todaysEntries(db, coarse));
        EXPECT_EQ(timePerProject(db, startOfDay(coarse), coarse, true, fromToday),
                  timePerProject(db, startOfDay(coarse), coarse));
        const Millis week = T - 7 * DAY;
        EXPECT_EQ(totalsFor(db, week, coarse + 1, coarse, reach.firstReaching(week)),
                  totalsFor(db, week, coarse + 1, coarse));
        // The editor's overlaps, looked for from where the draft's start is reached.
        const Entry stored = spanning("edited", T - 3 * DAY, T - 3 * DAY + HOUR);
        // The drafts cover a span among the old entries, one within today, one with no end, one
        // after every entry with an end in the starting list, and one that starts before them all.
        for (const auto& [start, end] :
             std::vector<std::pair<Millis, Nullable<Millis>>>{{T - 38 * DAY - HOUR, T - 36 * DAY},
                                                              {T + 30 * MINUTE, T + 2 * HOUR},
                                                              {T - DAY, std::nullopt},
                                                              {T + 10 * DAY, T + 11 * DAY},
                                                              {MINUS_INFINITY / 2, T}}) {
            const EntryDraft draft{"a", std::nullopt, "", false, start, end};
            EXPECT_EQ(draftOverlaps(draft, stored, entries, coarse, reach.firstReaching(start)),
                      draftOverlaps(draft, stored, entries, coarse))
                << "from " << start;
        }
    }
}

TEST(DerivedTest, theMenuBarKeyChangesWithPausesNotWithTime) {
    // The key must stay the same when only the note changes, and must change when a pause begins
    // and again when it ends. It isn't required to return to its first value after the pause. With
    // no entry the key is empty.
    Entry e = makeEntry("e", "p", T, std::nullopt);
    const std::string running = trayKey(&e);
    e.note = "a note";
    EXPECT_EQ(trayKey(&e), running);
    // A break without an end is a pause still going on; setting its end below closes it.
    e.breaks.push_back(Break{T + MINUTE, std::nullopt, std::nullopt, nullptr});
    const std::string paused = trayKey(&e);
    EXPECT_NE(paused, running);
    e.breaks.back().to = T + 2 * MINUTE;
    EXPECT_NE(trayKey(&e), paused);
    EXPECT_EQ(trayKey(nullptr), "");
}

struct AwayCase {
    const char* name;
    IdleResolutionChoice choice;
    IdleResolution expected;
};

IdleResolutionChoice choiceOf(IdleResolutionChoice::Kind kind) {
    IdleResolutionChoice c;
    c.kind = kind;
    return c;
}

IdleResolutionChoice reassign(std::optional<Id> project, std::optional<CarryOn> carryOn) {
    // The task and note are the same in each reassigning case, so the expected results vary only
    // with the project and with who carries on.
    IdleResolutionChoice c = choiceOf(IdleResolutionChoice::Kind::Reassign);
    c.projectId = std::move(project);
    c.taskId = Nullable<Id>("t");
    c.note = "call";
    c.carryOn = carryOn;
    return c;
}

IdleResolutionChoice discard(std::optional<std::string> label) {
    IdleResolutionChoice c = choiceOf(IdleResolutionChoice::Kind::Discard);
    c.label = std::move(label);
    return c;
}

class AwayAnswerTest : public ::testing::TestWithParam<AwayCase> {};

// Reassigning needs a project that is present and not empty; otherwise the answer turns into
// IdleKeep and the time stays where it was. When the card gave no choice about carrying on, the
// original work continues.
INSTANTIATE_TEST_SUITE_P(
    Rule, AwayAnswerTest,
    ::testing::Values(
        AwayCase{"keep", choiceOf(IdleResolutionChoice::Kind::Keep), IdleKeep{}},
        AwayCase{"stop", choiceOf(IdleResolutionChoice::Kind::Stop), IdleStop{}},
        AwayCase{"discardWithItsLabel", discard("Lunch"), IdleDiscard{std::string("Lunch")}},
        AwayCase{"discardUnnamed", discard(std::nullopt), IdleDiscard{}},
        AwayCase{"reassignCarriesOnAsTheCardSaid", reassign("p", CarryOn::Reassigned),
                 IdleReassign{"p", Nullable<Id>("t"), std::string("call"), CarryOn::Reassigned}},
        AwayCase{"reassignCarriesOnWithTheOriginalWhenTheCardSaidNothing", reassign("p", std::nullopt),
                 IdleReassign{"p", Nullable<Id>("t"), std::string("call"), CarryOn::Original}},
        AwayCase{"reassignWithoutAProjectKeepsTheTime", reassign(std::nullopt, CarryOn::Reassigned),
                 IdleKeep{}},
        AwayCase{"reassignToAnEmptyProjectKeepsTheTime", reassign(Id(), CarryOn::Original), IdleKeep{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AwayAnswerTest, becomesTheResolutionWritten) {
    EXPECT_EQ(resolutionOf(GetParam().choice), GetParam().expected);
}

} // namespace
