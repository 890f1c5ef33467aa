/*
 * Checks the editing of weekly plans, whose lines may carry a time budget, and the figures drawn
 * from tracked entries: a day's coverage and a summary of the ledger. The editing functions take a
 * ledger and return another, so the tests chain results and go on comparing them with the ledger
 * they began with. A call with nothing to do returns the same pointer, which is how a refused edit
 * is told from a real one. A real edit stamps the ledger, and a plan it adds or changes, with the
 * time passed in.
 */
#include "domain/plans.h"

#include "domain/text.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::ScopedTimeZone;

namespace {

constexpr Millis NOW = 1'760'000'000'000;
constexpr Millis WEEK = 1'759'700'000'000; // an arbitrary key; plans are found by equality
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

PlanLine line(std::string id, std::string text, Nullable<Id> projectId = {}, Nullable<Millis> target = {}) {
    return PlanLine{std::move(id), std::move(text), std::move(projectId), target, nullptr};
}

// Leaves the creation and update stamps at their defaults, so a later test can tell an untouched
// plan by its updatedAt of 0.
Plan plan(std::string id, Millis weekStart, std::vector<PlanLine> lines) {
    Plan p;
    p.id = std::move(id);
    p.weekStart = weekStart;
    p.lines = std::move(lines);
    return p;
}

// Copies the database from makeDb into a new object that can still be changed, then returns it as
// a shared ledger. It holds one project, p1, and no tasks. pushed() hands back a new list, so its
// result must be assigned or the plan is lost.
Db withPlans(std::vector<Plan> plans, std::vector<Entry> entries = {}) {
    auto db = std::make_shared<Database>(*makeDb({makeProject("p1", "Writing")}, {}, std::move(entries)));
    for (Plan& p : plans)
        db->plans = db->plans.pushed(std::move(p));
    return db;
}

PlanLineDraft draft(std::string text, Nullable<double> target = {}) {
    return PlanLineDraft{std::move(text), std::nullopt, target};
}

} // namespace

// The limit counts UTF-16 units, not bytes. In twoHundred the cut at 140 keeps 139 letters and a
// space, and the second trim drops the space. In straddle the emoji would take units 140 and 141,
// so it goes as a whole and 139 remain. Trimming has to come before the cut as well, or four
// leading spaces would cost four of the 140 letters.
TEST(PlansTest, textIsTrimmedCutAndTrimmedAgain) {
    // The 140th character is a space, so the cut leaves one to trim.
    const std::string twoHundred = std::string(139, 'w') + " " + std::string(60, 'x');
    // 139 letters, then a character needing two UTF-16 units across the limit.
    const std::string straddle = std::string(139, 'a') + "\xF0\x9F\x93\x9D" + "more";
    struct Case {
        const char* name;
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"onlySpaces", "   \t ", ""},
        {"spacedShort", "  Ship the beta  ", "Ship the beta"},
        {"twoHundred", twoHundred, std::string(139, 'w')},
        {"leadingSpacesDoNotCountTowardsTheLimit", "    " + std::string(140, 'x'), std::string(140, 'x')},
        {"neverSplitsACharacter", straddle, std::string(139, 'a')},
    };
    for (const auto& c : cases) {
        std::string cleaned = cleanPlanText(c.text);
        EXPECT_EQ(cleaned, c.stored) << c.name;
        EXPECT_LE(utf16Length(cleaned), PLAN_LINE_MAX) << c.name;
    }
}

// Rounding comes before the test for a positive value: 0.4 becomes 0 and so no target, while
// 5,400,000.5 goes up to 5,400,001. A target that is too large is dropped, not cut to a maximum.
TEST(PlansTest, impossibleTargetsBecomeNoTarget) {
    struct Case {
        const char* name;
        Nullable<double> target;
        Nullable<Millis> stored;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},   {"zero", 0.0, std::nullopt},
        {"negative", -3'600'000.0, std::nullopt}, {"notANumber", NaN, std::nullopt},
        {"infinity", INF, std::nullopt},          {"minusInfinity", -INF, std::nullopt},
        {"roundsToNothing", 0.4, std::nullopt},   {"beyondAnyWeek", 1e300, std::nullopt},
        {"fractionDown", 5'400'000.4, 5'400'000}, {"exactHalfUp", 5'400'000.5, 5'400'001},
        {"whole", 43'200'000.0, 43'200'000},
    };
    for (const auto& c : cases) {
        // The text must not be blank, since a blank line is refused and there would be no plan to
        // look at.
        Db db = addPlanLine(withPlans({}), WEEK, draft("Budget", c.target), NOW);
        ASSERT_EQ(db->plans.size(), 1u) << c.name;
        EXPECT_EQ(db->plans[0].lines[0].targetMs, c.stored) << c.name;
    }
}

TEST(PlansTest, firstLineCreatesThePlanAndTheSecondJoinsIt) {
    Db empty = withPlans({});
    // Db is a shared pointer, so this compares identity: a blank draft returns the very same
    // ledger, with no new stamp.
    EXPECT_EQ(addPlanLine(empty, WEEK, draft("  \n "), NOW), empty);

    Db one = addPlanLine(empty, WEEK, PlanLineDraft{" Write chapter two ", Nullable<Id>("p1"), 3.6e7}, NOW);
    ASSERT_EQ(one->plans.size(), 1u);
    const Plan& p = one->plans[0];
    // rfind with position 0 can match only at the start of the string, so a result of 0 means the
    // id has this prefix.
    EXPECT_EQ(p.id.rfind("pn_", 0), 0u);
    EXPECT_EQ(p.weekStart, WEEK);
    EXPECT_EQ(p.createdAt, NOW);
    EXPECT_EQ(p.updatedAt, NOW);
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.lines[0].id.rfind("pl_", 0), 0u);
    EXPECT_EQ(p.lines[0].text, "Write chapter two");
    EXPECT_EQ(p.lines[0].projectId, Nullable<Id>("p1"));
    EXPECT_EQ(p.lines[0].targetMs, Nullable<Millis>(36'000'000));
    EXPECT_EQ(one->updatedAt, NOW);

    // The later time separates the two stamps: joining a plan keeps its id and createdAt and moves
    // only updatedAt.
    Db two = addPlanLine(one, WEEK, draft("Finish the proposal"), NOW + 1);
    ASSERT_EQ(two->plans.size(), 1u);
    EXPECT_EQ(two->plans[0].id, p.id);
    EXPECT_EQ(two->plans[0].createdAt, NOW);
    EXPECT_EQ(two->plans[0].updatedAt, NOW + 1);
    ASSERT_EQ(two->plans[0].lines.size(), 2u);
    EXPECT_EQ(two->plans[0].lines[1].text, "Finish the proposal");
    EXPECT_EQ(two->plans[0].lines[1].projectId, std::nullopt);
    EXPECT_EQ(two->plans[0].lines[1].targetMs, std::nullopt);
    EXPECT_EQ(two->updatedAt, NOW + 1);

    Db otherWeek = addPlanLine(two, WEEK + 7 * DAY, draft("Rest"), NOW + 2);
    EXPECT_EQ(otherWeek->plans.size(), 2u);
}

// A patch field has three states: absent keeps the old value, null clears it, and a value replaces
// it. Text differs, as blank text keeps the old words, and a NaN target clears the budget just as
// null does. Even an empty patch counts as an edit once the line is found, so it returns a new
// ledger with new stamps. Project p2 is not in this ledger, and the edit stores it all the same.
TEST(PlansTest, editingAppliesPresentFieldsAndStampsThePlan) {
    const Plan base = plan(
        "pn1", WEEK, {line("a", "Write", Nullable<Id>("p1"), 7'200'000), line("b", "Read", {}, 3'600'000)});
    struct Case {
        const char* name;
        PlanLinePatch patch;
        PlanLine expected;
    };
    const Case cases[] = {
        {"textOfSpacesKeepsTheOldText",
         {std::string("   "), {}, {}},
         line("a", "Write", Nullable<Id>("p1"), 7'200'000)},
        {"textCleaned",
         {std::string("  Write more "), {}, {}},
         line("a", "Write more", Nullable<Id>("p1"), 7'200'000)},
        {"projectNullApplied", {{}, Nullable<Id>(), {}}, line("a", "Write", {}, 7'200'000)},
        {"projectChanged", {{}, Nullable<Id>("p2"), {}}, line("a", "Write", Nullable<Id>("p2"), 7'200'000)},
        {"targetNaNRemovesTheBudget",
         {{}, {}, Nullable<double>(NaN)},
         line("a", "Write", Nullable<Id>("p1"), {})},
        {"targetNullRemovesTheBudget",
         {{}, {}, Nullable<double>()},
         line("a", "Write", Nullable<Id>("p1"), {})},
        {"targetRounded",
         {{}, {}, Nullable<double>(5'400'000.4)},
         line("a", "Write", Nullable<Id>("p1"), 5'400'000)},
        {"nothingPresent", {}, line("a", "Write", Nullable<Id>("p1"), 7'200'000)},
    };
    for (const auto& c : cases) {
        Db db = withPlans({base});
        Db next = editPlanLine(db, "a", c.patch, NOW);
        ASSERT_NE(next, db) << c.name;
        EXPECT_EQ(next->updatedAt, NOW) << c.name;
        EXPECT_EQ(next->plans[0].updatedAt, NOW) << c.name;
        EXPECT_EQ(next->plans[0].lines[0], c.expected) << c.name;
        EXPECT_EQ(next->plans[0].lines[1], base.lines[1]) << c.name;
    }
    Db db = withPlans({base});
    EXPECT_EQ(editPlanLine(db, "missing", {std::string("x"), {}, {}}, NOW), db);
}

// A line is found by its id alone, with no week given. Deleting "a" leaves pn1 with one line and
// does not stamp pn2. Deleting "c" empties pn2, so the plan goes too and its week is free for a
// new one.
TEST(PlansTest, deletingTheLastLineRemovesThePlan) {
    Db db = withPlans({plan("pn1", WEEK, {line("a", "Write"), line("b", "Read")}),
                       plan("pn2", WEEK + 7 * DAY, {line("c", "Rest")})});
    EXPECT_EQ(deletePlanLine(db, "missing", NOW), db);

    Db oneOfTwo = deletePlanLine(db, "a", NOW);
    ASSERT_EQ(oneOfTwo->plans.size(), 2u);
    ASSERT_EQ(oneOfTwo->plans[0].lines.size(), 1u);
    EXPECT_EQ(oneOfTwo->plans[0].lines[0].id, "b");
    EXPECT_EQ(oneOfTwo->plans[0].updatedAt, NOW);
    EXPECT_EQ(oneOfTwo->plans[1].updatedAt, 0);
    EXPECT_EQ(oneOfTwo->updatedAt, NOW);

    Db last = deletePlanLine(oneOfTwo, "c", NOW + 1);
    ASSERT_EQ(last->plans.size(), 1u);
    EXPECT_EQ(last->plans[0].id, "pn1");
    EXPECT_EQ(planForWeek(*last, WEEK + 7 * DAY), nullptr);
    EXPECT_EQ(last->updatedAt, NOW + 1);
}

TEST(PlansTest, copyingNeverOverwritesAndGivesNewIds) {
    // WEEK and the week after it have plans and the third does not, so one ledger serves both the
    // refused copies and the one that succeeds.
    const Millis next = WEEK + 7 * DAY;
    const Millis later = WEEK + 14 * DAY;
    Db db =
        withPlans({plan("pn1", WEEK, {line("a", "Write", Nullable<Id>("p1"), 7'200'000), line("b", "Read")}),
                   plan("pn2", next, {line("c", "Rest")})});
    struct Case {
        const char* name;
        Millis from;
        Millis to;
    };
    const Case nothingToDo[] = {
        {"ontoAWeekWithAPlan", WEEK, next},
        {"fromAWeekWithout", later, later + 7 * DAY},
        {"ontoTheSameWeek", WEEK, WEEK},
    };
    for (const auto& c : nothingToDo)
        EXPECT_EQ(copyPlanToWeek(db, c.from, c.to, NOW), db) << c.name;

    Db copied = copyPlanToWeek(db, WEEK, later, NOW);
    ASSERT_EQ(copied->plans.size(), 3u);
    EXPECT_EQ(copied->plans[0], db->plans[0]);
    // The copy goes to the end of the list, behind the two existing plans. Its lines need ids of
    // their own because edits and deletions look a line up by id alone.
    const Plan& copy = copied->plans[2];
    EXPECT_EQ(copy.weekStart, later);
    EXPECT_NE(copy.id, "pn1");
    EXPECT_EQ(copy.createdAt, NOW);
    EXPECT_EQ(copy.updatedAt, NOW);
    ASSERT_EQ(copy.lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const PlanLine& from = db->plans[0].lines[i];
        EXPECT_NE(copy.lines[i].id, from.id);
        EXPECT_EQ(copy.lines[i].id.rfind("pl_", 0), 0u);
        EXPECT_EQ(copy.lines[i].text, from.text);
        EXPECT_EQ(copy.lines[i].projectId, from.projectId);
        EXPECT_EQ(copy.lines[i].targetMs, from.targetMs);
    }
    EXPECT_EQ(copied->updatedAt, NOW);
}

// A plan is looked up by the exact start of its week. For Wednesday 15 October that is the 13th
// with Monday weeks and the 12th with Sunday weeks, so the lookup misses although the plan is
// still stored.
TEST(PlansTest, aPlanFiledUnderMondayIsNotFoundOnceWeeksStartOnSunday) {
    ScopedTimeZone tz("Europe/London");
    const Millis wednesday = at(2025, 10, 15, 12, 0);
    const Millis monday = at(2025, 10, 13);
    Db db = withPlans({plan("pn1", monday, {line("a", "Write")})});
    ASSERT_EQ(planWeekOf(*db, wednesday), monday);
    EXPECT_EQ(planForWeek(*db, planWeekOf(*db, wednesday))->id, "pn1");

    auto sunday = std::make_shared<Database>(*db);
    sunday->settings.weekStartsOn = 0;
    EXPECT_EQ(planWeekOf(*sunday, wednesday), at(2025, 10, 12));
    EXPECT_EQ(planForWeek(*sunday, planWeekOf(*sunday, wednesday)), nullptr);
    EXPECT_EQ(sunday->plans.size(), 1u);
}

TEST(PlansTest, coverageCountsTrackedTimeAndTheHolesBetween) {
    ScopedTimeZone tz("Europe/London");
    // Must be called while tz is alive, since the times are meant as London local time.
    auto h = [](int hour, int minute = 0) { return at(2025, 10, 15, hour, minute); };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        Millis now;
        Millis tracked;
        std::vector<CoverageGap> gaps;
    };
    // Gaps lie only between entries, so the hours from the last entry to 20:00 are not one. A hole
    // counts from 5 minutes: 10:00 to 10:05 does, and 11:00 to 11:04:59.999 does not. Overlaps are
    // added in full, so 3 h, 1 h and 30 min make 4 h 30 min, but the gap starts at the latest end
    // so far, 12:00 and not 11:00. An empty entry at 10:03 must be skipped, or it would split a
    // 6-minute gap into two holes too short to count.
    const Case cases[] = {
        {"twoMinuteHoleIgnored",
         {makeEntry("a", "p1", h(9), h(10)), makeEntry("b", "p1", h(10, 2), h(11)),
          makeEntry("c", "p1", h(13), h(14))},
         h(20),
         3 * HOUR - 2 * MINUTE,
         {{h(11), h(13)}}},
        {"fiveMinutesIsAGapJustUnderIsNot",
         {makeEntry("a", "p1", h(9), h(10)), makeEntry("b", "p1", h(10, 5), h(11)),
          makeEntry("c", "p1", h(11, 4) + 59'999, h(12))},
         h(20),
         3 * HOUR - 9 * MINUTE - 59'999,
         {{h(10), h(10, 5)}}},
        {"runningClosesNoGapAfterNow", {makeEntry("r", "p1", h(13), std::nullopt)}, h(15), 2 * HOUR, {}},
        {"pausesAreAccountedFor",
         {makeEntry("a", "p1", h(9), h(12), {{h(10), h(11), {}, {}}})},
         h(20),
         2 * HOUR,
         {}},
        {"anEntryInsideAnotherClosesNothing",
         {makeEntry("long", "p1", h(9), h(12)), makeEntry("inner", "p1", h(10), h(11)),
          makeEntry("after", "p1", h(12, 30), h(13))},
         h(20),
         4 * HOUR + 30 * MINUTE,
         {{h(12), h(12, 30)}}},
        {"listOrderDoesNotMatter",
         {makeEntry("c", "p1", h(15), h(16)), makeEntry("a", "p1", h(9), h(10))},
         h(20),
         2 * HOUR,
         {{h(10), h(15)}}},
        {"emptyEntriesDoNotSplitAGap",
         {makeEntry("a", "p1", h(9), h(10)), makeEntry("zero", "p1", h(10, 3), h(10, 3)),
          makeEntry("b", "p1", h(10, 6), h(11))},
         h(20),
         HOUR + 54 * MINUTE,
         {{h(10), h(10, 6)}}},
        {"otherDaysIgnored", {makeEntry("y", "p1", at(2025, 10, 14, 9), at(2025, 10, 14, 17))}, h(20), 0, {}},
    };
    for (const auto& c : cases) {
        Coverage cov = dayCoverage(*withPlans({}, c.entries), h(12), c.now);
        EXPECT_EQ(cov.trackedMs, c.tracked) << c.name;
        EXPECT_EQ(cov.gaps, c.gaps) << c.name;
    }
}

// The entry is cut at midnight, and its pause is taken from the day it falls on: 22:00 to 24:00
// less 30 minutes gives 1 h 30 min, and the next day gets the full 2 hours. Neither the pause nor
// the cut at midnight leaves a gap.
TEST(PlansTest, anOvernightEntryCountsOnBothDays) {
    ScopedTimeZone tz("Europe/London");
    Entry overnight = makeEntry("n", "p1", at(2025, 10, 15, 22), at(2025, 10, 16, 2),
                                {{at(2025, 10, 15, 23), at(2025, 10, 15, 23, 30), {}, {}}});
    Db db = withPlans({}, {overnight});
    const Millis now = at(2025, 10, 20);
    EXPECT_EQ(dayCoverage(*db, at(2025, 10, 15, 8), now).trackedMs, HOUR + 30 * MINUTE);
    EXPECT_EQ(dayCoverage(*db, at(2025, 10, 16, 8), now).trackedMs, 2 * HOUR);
    EXPECT_TRUE(dayCoverage(*db, at(2025, 10, 15, 8), now).gaps.empty());
    EXPECT_TRUE(dayCoverage(*db, at(2025, 10, 16, 8), now).gaps.empty());
}

// A null target means 8 hours, so 6 tracked hours give 0.75. Zero and negative targets both become
// 0, where the ratio is set to 0 because there is nothing to divide by.
TEST(PlansTest, ratioIsTrackedOverTargetCappedAtOne) {
    ScopedTimeZone tz("Europe/London");
    struct Case {
        const char* name;
        Nullable<double> targetHours;
        int trackedHours;
        Millis target;
        double ratio;
    };
    const Case cases[] = {
        {"nullTargetIsEightHours", std::nullopt, 6, 28'800'000, 0.75},
        {"cappedAtOne", std::nullopt, 10, 28'800'000, 1.0},
        {"halfHours", 7.5, 3, 27'000'000, 0.4},
        {"zeroTarget", 0.0, 3, 0, 0.0},
        {"negativeTarget", -2.0, 3, 0, 0.0},
    };
    for (const auto& c : cases) {
        const Millis start = at(2025, 10, 15, 8);
        auto db = std::make_shared<Database>(
            *withPlans({}, {makeEntry("e", "p1", start, start + c.trackedHours * HOUR)}));
        db->settings.dayTargetHours = c.targetHours;
        Coverage cov = dayCoverage(*db, start, at(2025, 10, 16));
        EXPECT_EQ(cov.targetMs, c.target) << c.name;
        EXPECT_DOUBLE_EQ(cov.ratio, c.ratio) << c.name;
    }
}

// The window starts at midnight winter time and ends 24 hours later, at 01:00 summer time on the
// 31st. The entry from 00:00 to 00:30 on the 31st therefore still counts towards the 30th.
TEST(PlansTest, onAShortDayTheWindowStillRunsTwentyFourHours) {
    ScopedTimeZone tz("Europe/London");
    // The clocks go forward on 30 March 2025: that day has 23 hours.
    Db db = withPlans({}, {makeEntry("e", "p1", at(2025, 3, 31, 0, 0), at(2025, 3, 31, 0, 30))});
    EXPECT_EQ(dayCoverage(*db, at(2025, 3, 30, 12), at(2025, 4, 2)).trackedMs, 30 * MINUTE);
}

TEST(PlansTest, ledgerSummaryCountsEverythingAPersonWouldLose) {
    LedgerSummary none = ledgerSummary(*withPlans({}), NOW);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(none, (LedgerSummary{0, 1, 0, 0, 0, std::nullopt, std::nullopt}));

    // With t ten hours before NOW, the running entry that began at t + 6 h counts 4 hours so far.
    // Overlapping entries are added in full. They are listed out of order, so the first and last
    // starts cannot be read from the ends of the list.
    const Millis t = NOW - 10 * HOUR;
    Db db = withPlans({plan("pn1", WEEK, {line("a", "Write")})},
                      {makeEntry("late", "p1", t + 5 * HOUR, t + 9 * HOUR),
                       makeEntry("early", "p1", t, t + 8 * HOUR),
                       makeEntry("run", "p1", t + 6 * HOUR, std::nullopt)});
    LedgerSummary s = ledgerSummary(*db, NOW);
    EXPECT_EQ(s.entries, 3u);
    EXPECT_EQ(s.projects, 1u);
    EXPECT_EQ(s.tasks, 0u);
    EXPECT_EQ(s.plans, 1u);
    EXPECT_EQ(s.trackedMs, 4 * HOUR + 8 * HOUR + 4 * HOUR);
    EXPECT_EQ(s.first, t);
    EXPECT_EQ(s.last, t + 6 * HOUR); // the latest start, not the latest end
}
