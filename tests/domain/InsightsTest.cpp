/*
 * Tests the statistics computed from entries over a range: totals, days, focus blocks, switches,
 * rhythm, drift against the period before, plan against actual, and the quality of the record.
 * Small builders assemble a database in memory, the functions run on it with an explicit now, and
 * the fields are compared with figures worked out from the entry times. Ranges are half-open, and
 * days follow the London calendar set by the fixture.
 */
#include "domain/insights.h"

#include "domain/json.h"
#include "domain/text.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;
using hourglen::testing::ScopedTimeZone;

namespace {

class InsightsTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/London"};
};

template <class T> List<T> listOf(std::vector<T> items) {
    typename List<T>::Refs refs;
    for (auto& item : items)
        refs.push_back(std::make_shared<const T>(std::move(item)));
    return List<T>(std::move(refs));
}

Entry onTask(Entry e, std::string task) {
    e.taskId = std::move(task);
    return e;
}

// The end is the midnight after the last day and is found by calendar date, so a day on which the
// clocks change is not cut at 24 hours.
Range dayRange(int y, int m, int d, int days = 1) {
    return Range{at(y, m, d), at(y, m, d + days), "Test"};
}

Db twoProjects(std::vector<Entry> entries) {
    return makeDb({makeProject("a", "Alpha"), makeProject("b", "Beta")}, {}, std::move(entries));
}

// The one entry lies before the range. Parts that describe days are then empty, but the hour
// profile keeps its 24 slots, at zero. A range of no length still counts as one day.
TEST_F(InsightsTest, anEmptyRangeHasNothingButItsLength) {
    Db db = twoProjects({makeEntry("e", "a", at(2026, 5, 1, 9), at(2026, 5, 1, 10))});
    Millis now = at(2026, 5, 20, 12);
    Insights i = computeInsights(*db, Range{at(2026, 5, 10), at(2026, 5, 17), "Test"}, now);
    EXPECT_EQ(i.totalMs, 0);
    EXPECT_EQ(i.entryCount, 0);
    EXPECT_TRUE(i.projects.empty());
    EXPECT_TRUE(i.days.empty());
    EXPECT_TRUE(i.weekdayProfile.empty());
    ASSERT_EQ(i.hourProfile.size(), 24u);
    for (const HourStat& h : i.hourProfile)
        EXPECT_EQ(h.ms, 0);
    EXPECT_EQ(i.focus, Focus{});
    EXPECT_EQ(i.fragmentation, Fragmentation{});
    EXPECT_EQ(i.rhythm, Rhythm{});
    EXPECT_EQ(i.billable, BillableSummary{});
    EXPECT_FALSE(i.plan);
    EXPECT_EQ(i.quality.daysWithData, 0);
    EXPECT_EQ(i.quality.daysInRange, 7);
    EXPECT_EQ(i.quality.meanCoverage, 0);
    EXPECT_EQ(computeInsights(*db, Range{at(2026, 5, 10), at(2026, 5, 10), "Test"}, now).quality.daysInRange,
              1);
}

// The entry starts two hours before the range. The clipped start at midnight, not the real one at
// 22:00, feeds the totals, the longest block and the rhythm.
TEST_F(InsightsTest, countsOnlyThePartOfAnEntryInsideTheRange) {
    Db db = twoProjects({makeEntry("e", "a", at(2026, 5, 3, 22), at(2026, 5, 4, 2))});
    Insights i = computeInsights(*db, dayRange(2026, 5, 4, 7), at(2026, 5, 8, 12));
    EXPECT_EQ(i.totalMs, 2 * HOUR);
    ASSERT_EQ(i.projects.size(), 1u);
    EXPECT_EQ(i.projects[0].ms, 2 * HOUR);
    ASSERT_TRUE(i.focus.longest);
    EXPECT_EQ(i.focus.longest->ms, 2 * HOUR);
    ASSERT_EQ(i.days.size(), 1u);
    EXPECT_EQ(i.days[0].firstStart, at(2026, 5, 4));
    EXPECT_EQ(i.days[0].lastEnd, at(2026, 5, 4, 2));
    EXPECT_EQ(i.rhythm.meanFirstStart, "00:00");
}

TEST_F(InsightsTest, anOvernightEntryMakesTwoDaysThatMeetAtMidnight) {
    Db db = twoProjects({makeEntry("e", "a", at(2026, 5, 4, 23), at(2026, 5, 5, 1))});
    Insights i = computeInsights(*db, dayRange(2026, 5, 4, 7), at(2026, 5, 8, 12));
    ASSERT_EQ(i.days.size(), 2u);
    EXPECT_EQ(i.days[0].day, "2026-05-04");
    EXPECT_EQ(i.days[0].weekday, "Monday");
    EXPECT_EQ(i.days[1].weekday, "Tuesday");
    for (const DayStat& d : i.days) {
        EXPECT_EQ(d.sessions, 1);
        EXPECT_EQ(d.spanMs, HOUR);
        EXPECT_EQ(d.ms, HOUR);
    }
    EXPECT_EQ(i.days[0].lastEnd, at(2026, 5, 5));
    EXPECT_EQ(i.days[1].firstStart, at(2026, 5, 5));
    // Midnight at the end of a day counts as 1440 minutes, not 0: (1440 + 60) / 2 is 750, or
    // 12:30.
    EXPECT_EQ(i.rhythm.meanLastEnd, "12:30"); // 24:00 and 01:00
    // The entry is counted once here, although it appears on two days: 1 / 2.
    EXPECT_EQ(i.fragmentation.meanSessionsPerDay, 0.5);
}

// Neighbours on one project are joined across a gap of up to five minutes. The gap itself is not
// counted: 60 and 55 minutes make 115, not 120. Overlapping entries are added in full, so 09:00 to
// 10:00 and 09:30 to 10:30 give two hours. An entry with no time outside its breaks does not
// interrupt a block, while a single minute on another project does.
TEST_F(InsightsTest, joinsTimeOnOneProjectIntoBlocksOfFocus) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<Millis> blocks;
    };
    Millis d = at(2026, 5, 4);
    const Case cases[] = {
        {"a five-minute gap",
         {makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR),
          makeEntry("2", "a", d + 10 * HOUR + 5 * MINUTE, d + 11 * HOUR)},
         {HOUR + 55 * MINUTE}},
        {"a six-minute gap",
         {makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR),
          makeEntry("2", "a", d + 10 * HOUR + 6 * MINUTE, d + 11 * HOUR)},
         {HOUR, 54 * MINUTE}},
        {"another project between",
         {makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR),
          makeEntry("3", "b", d + 10 * HOUR, d + 10 * HOUR + MINUTE),
          makeEntry("2", "a", d + 10 * HOUR + 5 * MINUTE, d + 11 * HOUR)},
         {HOUR, MINUTE, 55 * MINUTE}},
        {"a change of task is not a change of context",
         {onTask(makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR), "t1"),
          onTask(makeEntry("2", "a", d + 10 * HOUR, d + 11 * HOUR), "t2")},
         {2 * HOUR}},
        {"an overlapping start, listed out of order",
         {makeEntry("2", "a", d + 9 * HOUR + 30 * MINUTE, d + 10 * HOUR + 30 * MINUTE),
          makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR)},
         {2 * HOUR}},
        {"an entry wholly inside a break opens nothing",
         {makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR),
          makeEntry("2", "b", d + 10 * HOUR, d + 11 * HOUR, {{d + 10 * HOUR, d + 11 * HOUR, {}, {}}}),
          makeEntry("3", "a", d + 10 * HOUR + 2 * MINUTE, d + 11 * HOUR)},
         {HOUR + 58 * MINUTE}},
    };
    for (const auto& c : cases) {
        Db db = twoProjects(c.entries);
        // The blocks are computed from pointers into the database's list, so db has to stay alive
        // while they are used.
        std::vector<const Entry*> entries;
        for (const Entry& e : db->entries)
            entries.push_back(&e);
        std::vector<Millis> got;
        for (const FocusBlock& b : computeFocusBlocks(*db, entries, dayRange(2026, 5, 4), d + DAY))
            got.push_back(b.ms);
        EXPECT_EQ(got, c.blocks) << c.name;
    }
}

// The blocks last 30, 60 and 120 minutes, so the median is 60. A block of exactly an hour already
// counts as deep: 180 of 210 minutes are deep, or 3 / 3.5.
TEST_F(InsightsTest, summarisesTheBlocks) {
    Millis d = at(2026, 5, 4);
    Db db = twoProjects({makeEntry("1", "a", d + 8 * HOUR, d + 8 * HOUR + 30 * MINUTE),
                         makeEntry("2", "b", d + 9 * HOUR, d + 10 * HOUR),
                         makeEntry("3", "a", d + 11 * HOUR, d + 13 * HOUR)});
    Focus f = computeInsights(*db, dayRange(2026, 5, 4), d + DAY).focus;
    EXPECT_EQ(f.blocks, 3);
    EXPECT_EQ(f.medianBlockMs, HOUR);
    EXPECT_EQ(f.deepBlocks, 2);
    EXPECT_EQ(f.deepMs, 3 * HOUR);
    EXPECT_DOUBLE_EQ(f.deepShare, 3.0 / 3.5);
    EXPECT_EQ(f.longest, (FocusBlock{"Alpha", d + 11 * HOUR, 2 * HOUR}));
}

// Entries are compared in time order with the one before. A change of project is also a change of
// task: x, y, Beta, y gives two project switches and three task switches. Having a task and having
// none count as different.
TEST_F(InsightsTest, countsProjectAndTaskSwitchesSeparately) {
    Millis d = at(2026, 5, 4);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        int switches;
        int taskSwitches;
    };
    const Case cases[] = {
        {"A A B A",
         {makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR), makeEntry("2", "a", d + 10 * HOUR, d + 11 * HOUR),
          makeEntry("3", "b", d + 11 * HOUR, d + 12 * HOUR),
          makeEntry("4", "a", d + 12 * HOUR, d + 13 * HOUR)},
         2,
         2},
        {"A/x A/y B A/y, listed out of order",
         {onTask(makeEntry("4", "a", d + 12 * HOUR, d + 13 * HOUR), "y"),
          onTask(makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR), "x"),
          onTask(makeEntry("2", "a", d + 10 * HOUR, d + 11 * HOUR), "y"),
          makeEntry("3", "b", d + 11 * HOUR, d + 12 * HOUR)},
         2,
         3},
        {"one project, a task and none",
         {onTask(makeEntry("1", "a", d + 9 * HOUR, d + 10 * HOUR), "x"),
          makeEntry("2", "a", d + 10 * HOUR, d + 11 * HOUR)},
         0,
         1},
    };
    for (const auto& c : cases) {
        Db db = twoProjects(c.entries);
        Insights i = computeInsights(*db, dayRange(2026, 5, 4), d + DAY);
        ASSERT_EQ(i.days.size(), 1u) << c.name;
        EXPECT_EQ(i.days[0].switches, c.switches) << c.name;
        EXPECT_EQ(i.days[0].taskSwitches, c.taskSwitches) << c.name;
    }
}

// The means are 08:59:30 and 17:00:30, and half a minute rounds up, to 09:00 and 17:01. Density is
// 1 because each day's entry fills the time from first start to last end.
TEST_F(InsightsTest, averagesTheRhythmOfTheDays) {
    Db db = twoProjects({makeEntry("1", "a", at(2026, 5, 4, 8, 59), at(2026, 5, 4, 17)),
                         makeEntry("2", "a", at(2026, 5, 5, 9), at(2026, 5, 5, 17, 1))});
    Rhythm r = computeInsights(*db, dayRange(2026, 5, 4, 2), at(2026, 5, 6)).rhythm;
    EXPECT_EQ(r.daysCounted, 2);
    EXPECT_EQ(r.meanFirstStart, "09:00");
    EXPECT_EQ(r.meanLastEnd, "17:01");
    EXPECT_EQ(r.meanSpanMs, 8 * HOUR + MINUTE);
    EXPECT_EQ(r.density, 1);
}

// Alpha's four entries add up to 3:45. Time under an unknown task and time without a task are kept
// apart.
TEST_F(InsightsTest, ranksProjectsAndTheirTasks) {
    Db db = makeDb({makeProject("a", "Alpha", true), makeProject("b", "Beta")},
                   {makeTask("t1", "a", "One"), makeTask("t2", "a", "Two")},
                   {onTask(makeEntry("1", "a", at(2026, 5, 4, 9), at(2026, 5, 4, 10)), "t1"),
                    makeEntry("2", "b", at(2026, 5, 4, 10), at(2026, 5, 4, 13)),
                    onTask(makeEntry("3", "a", at(2026, 5, 4, 13), at(2026, 5, 4, 15)), "t2"),
                    onTask(makeEntry("4", "a", at(2026, 5, 4, 15), at(2026, 5, 4, 15, 30)), "gone"),
                    makeEntry("5", "a", at(2026, 5, 4, 16), at(2026, 5, 4, 16, 15)),
                    makeEntry("6", "x", at(2026, 5, 4, 17), at(2026, 5, 4, 17, 10))});
    // Marks one entry as billable on a copy of the database. Alpha itself is a billable project,
    // yet just this entry's hour is counted: the flag on the entry decides.
    auto billable = std::make_shared<Database>(*db);
    Entry first = billable->entries[0];
    first.billable = true;
    billable->entries = billable->entries.with(0, first);
    Insights i = computeInsights(*billable, dayRange(2026, 5, 4), at(2026, 5, 5));
    ASSERT_EQ(i.projects.size(), 3u);
    EXPECT_EQ(i.projects[0].name, "Alpha");
    EXPECT_EQ(i.projects[0].ms, 3 * HOUR + 45 * MINUTE);
    EXPECT_EQ(i.projects[0].sessions, 4);
    EXPECT_EQ(i.projects[0].billableMs, HOUR);
    EXPECT_EQ(
        i.projects[0].topTasks,
        (std::vector<TaskTotal>{
            {"Two", 2 * HOUR}, {"One", HOUR}, {"(deleted task)", 30 * MINUTE}, {"(no task)", 15 * MINUTE}}));
    EXPECT_EQ(i.projects[1].name, "Beta");
    EXPECT_EQ(i.projects[2].name, "(deleted project)");
    EXPECT_EQ(i.days[0].topProject, "Alpha");
    EXPECT_EQ(i.billable.billableMs, HOUR);
}

// The range is one day, so it is compared with 3 May. Rows are ordered by the size of the change
// in either direction, which puts -4 hours first. Projects are matched by name: the two called
// Twin add up to 3 hours. Without earlier time there is no ratio; Grew has 1 / 2 = 0.5.
TEST_F(InsightsTest, comparesWithThePeriodBefore) {
    Db db = makeDb({makeProject("a", "Grew"), makeProject("b", "New"), makeProject("c", "Stopped"),
                    makeProject("d", "Twin"), makeProject("e", "Twin")},
                   {},
                   {makeEntry("1", "a", at(2026, 5, 3, 9), at(2026, 5, 3, 11)),
                    makeEntry("2", "a", at(2026, 5, 4, 9), at(2026, 5, 4, 12)),
                    makeEntry("3", "b", at(2026, 5, 4, 13), at(2026, 5, 4, 13, 20)),
                    makeEntry("4", "c", at(2026, 5, 3, 13), at(2026, 5, 3, 17)),
                    makeEntry("5", "d", at(2026, 5, 4, 14), at(2026, 5, 4, 15)),
                    makeEntry("6", "e", at(2026, 5, 4, 15), at(2026, 5, 4, 17))});
    Insights i = computeInsights(*db, dayRange(2026, 5, 4), at(2026, 5, 5));
    const std::vector<Drift> expected = {
        {"Stopped", 0, 4 * HOUR, -4 * HOUR, -1.0},
        {"Twin", 3 * HOUR, 0, 3 * HOUR, std::nullopt},
        {"Grew", 3 * HOUR, 2 * HOUR, HOUR, 0.5},
        {"New", 20 * MINUTE, 0, 20 * MINUTE, std::nullopt},
    };
    EXPECT_EQ(i.drift, expected);
}

Plan makePlan(std::string id, Millis weekStart, std::vector<PlanLine> lines) {
    Plan p;
    p.id = std::move(id);
    p.weekStart = weekStart;
    p.lines = std::move(lines);
    return p;
}

PlanLine line(std::string text, Nullable<Id> project, Nullable<Millis> target) {
    PlanLine l;
    // Has to come before the next line, which moves text away.
    l.id = "l-" + text;
    l.text = std::move(text);
    l.projectId = std::move(project);
    l.targetMs = target;
    return l;
}

// Today counts as a whole day although now is 15:00, so Monday to Wednesday make 3 / 7 of the
// week. The targets are not scaled down to that share: Alpha is 8 hours short of its full 12.
// Beta's hour belongs to no line and counts as off plan, and Think, without a project, has no
// actual time.
TEST_F(InsightsTest, readsAWeekInProgressAgainstItsPlan) {
    // Wednesday 6 May 2026, weeks starting on Monday.
    Db db = twoProjects({makeEntry("1", "a", at(2026, 5, 4, 9), at(2026, 5, 4, 13)),
                         makeEntry("2", "b", at(2026, 5, 5, 9), at(2026, 5, 5, 10))});
    auto copy = std::make_shared<Database>(*db);
    copy->plans = listOf<Plan>({makePlan(
        "pn", at(2026, 5, 4), {line("Alpha", "a", 12 * HOUR), line("Think", std::nullopt, 2 * HOUR)})});
    Millis now = at(2026, 5, 6, 15);
    Range week = rangeFor("week", *copy, now);
    Insights i = computeInsights(*copy, week, now);
    ASSERT_TRUE(i.plan);
    EXPECT_NEAR(i.plan->elapsedShare, 3.0 / 7.0, 1e-12);
    EXPECT_TRUE(i.plan->partialWeeks);
    EXPECT_EQ(i.plan->weeks, std::vector<Millis>{at(2026, 5, 4)});
    EXPECT_EQ(i.plan->plannedMs, 14 * HOUR);
    EXPECT_EQ(i.plan->onPlanMs, 4 * HOUR);
    EXPECT_EQ(i.plan->offPlanMs, HOUR);
    const std::vector<PlanRow> rows = {
        {"Alpha", "Alpha", 12 * HOUR, 4 * HOUR, -8 * HOUR},
        {"Think", std::nullopt, 2 * HOUR, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(i.plan->rows, rows);
}

// Lines are folded into one row by project or, when they have none, by their text without regard
// to case and outer spaces. The weeks are taken in date order, not as listed, so the wording of 4
// May is kept: 2 + 3 hours become Write the report with 5. Alpha again has no target and leaves
// Alpha's at 1 hour.
TEST_F(InsightsTest, foldsTheLinesOfSeveralWeeksIntoRows) {
    Db db = twoProjects({makeEntry("1", "a", at(2026, 5, 5, 9), at(2026, 5, 5, 12))});
    auto copy = std::make_shared<Database>(*db);
    copy->plans = listOf<Plan>({
        makePlan("w2", at(2026, 5, 11),
                 {line("  write THE report ", std::nullopt, 3 * HOUR), line("Alpha again", "a", std::nullopt),
                  line("Ghost", "zz", HOUR)}),
        makePlan("w1", at(2026, 5, 4),
                 {line("Write the report", std::nullopt, 2 * HOUR), line("Alpha", "a", HOUR)}),
        makePlan("far", at(2026, 6, 1), {line("Later", std::nullopt, HOUR)}),
    });
    // Ends before 1 June, so the plan listed last is left out. Now lies after the range, which
    // makes the elapsed share 1.
    Insights i = computeInsights(*copy, Range{at(2026, 5, 4), at(2026, 5, 18), "Two weeks"}, at(2026, 5, 20));
    ASSERT_TRUE(i.plan);
    EXPECT_EQ(i.plan->weeks, (std::vector<Millis>{at(2026, 5, 4), at(2026, 5, 11)}));
    // Ghost has a project id, though an unknown one, so its actual time is 0 and not absent, and
    // it misses its target by the full hour.
    const std::vector<PlanRow> rows = {
        {"Write the report", std::nullopt, 5 * HOUR, std::nullopt, std::nullopt},
        {"Alpha", "Alpha", HOUR, 3 * HOUR, 2 * HOUR},
        {"Ghost", "(deleted project)", HOUR, 0, -HOUR},
    };
    EXPECT_EQ(i.plan->rows, rows);
    EXPECT_EQ(i.plan->elapsedShare, 1);
    EXPECT_FALSE(i.plan->partialWeeks);
}

// No plan for the range leaves the field empty. A plan without targets is still a plan: it shows 3
// hours of actual time, but no difference, since there is no target to compare with.
TEST_F(InsightsTest, tellsAPlanWithoutTargetsFromNoPlan) {
    Db db = twoProjects({makeEntry("1", "a", at(2026, 5, 5, 9), at(2026, 5, 5, 12))});
    EXPECT_FALSE(computeInsights(*db, dayRange(2026, 5, 4, 7), at(2026, 5, 11)).plan);
    auto copy = std::make_shared<Database>(*db);
    copy->plans = listOf<Plan>({makePlan("pn", at(2026, 5, 4), {line("Alpha", "a", std::nullopt)})});
    auto plan = computeInsights(*copy, dayRange(2026, 5, 4, 7), at(2026, 5, 11)).plan;
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->plannedMs, 0);
    EXPECT_EQ(plan->rows[0].actualMs, 3 * HOUR);
    EXPECT_EQ(plan->rows[0].deltaMs, std::nullopt);
}

// The entries last 6, 1 and 1 hours. Logged time is 6 / 8; the recalled share includes the
// estimated hour, 2 / 8; the nudge share is 1 / 8. Coverage is averaged over the two days with
// data, not over all 30, with 8 hours as a full day.
TEST_F(InsightsTest, weighsTheQualityOfTheRecord) {
    Entry live = makeEntry("1", "a", at(2026, 5, 4, 9), at(2026, 5, 4, 15));
    Entry recalled = makeEntry("2", "a", at(2026, 5, 5, 9), at(2026, 5, 5, 10));
    recalled.confidence = Confidence::Recalled;
    recalled.source = EntrySource::Nudge;
    Entry estimated = makeEntry("3", "b", at(2026, 5, 5, 10), at(2026, 5, 5, 11));
    estimated.confidence = Confidence::Estimated;
    Db db = twoProjects({live, recalled, estimated});
    Millis now = at(2026, 5, 13, 12);
    DataQuality q = computeInsights(*db, rangeFor("last30", *db, now), now).quality;
    EXPECT_DOUBLE_EQ(q.loggedShare, 0.75);
    EXPECT_DOUBLE_EQ(q.recalledShare, 0.25);
    EXPECT_DOUBLE_EQ(q.nudgeShare, 0.125);
    EXPECT_EQ(q.daysWithData, 2);
    EXPECT_EQ(q.daysInRange, 30);
    EXPECT_DOUBLE_EQ(q.meanCoverage, (0.75 + 0.25) / 2);
}

// Entry k lasts k minutes, so the longest come first and the limit of 12 drops note 1.
TEST_F(InsightsTest, picksTheLongestNotedEntries) {
    std::vector<Entry> entries;
    for (int k = 1; k <= 13; ++k) {
        Entry e = makeEntry("e" + std::to_string(k), "a", at(2026, 5, 4, 0) + k * HOUR,
                            at(2026, 5, 4, 0) + k * HOUR + k * MINUTE);
        e.note = "note " + std::to_string(k);
        entries.push_back(e);
    }
    // The longest entry by far, at three hours, but a note of nothing but white space does not
    // qualify.
    Entry blank = makeEntry("blank", "a", at(2026, 5, 4, 20), at(2026, 5, 4, 23));
    blank.note = " \t ";
    entries.push_back(blank);
    Db db = twoProjects(entries);
    Insights i = computeInsights(*db, dayRange(2026, 5, 4), at(2026, 5, 5));
    ASSERT_EQ(i.notable.size(), 12u);
    EXPECT_EQ(i.notable.front().note, "note 13");
    EXPECT_EQ(i.notable.front().ms, 13 * MINUTE);
    EXPECT_EQ(i.notable.back().note, "note 2");
    EXPECT_EQ(i.notable.front().projectName, "Alpha");
    EXPECT_EQ(i.notable.front().taskName, std::nullopt);
}

// The slots follow the clock, so the one for 01:00 collects both passes and holds two hours. From
// 00:30 to 03:00 the entry lasts 3.5 hours, not 2.5.
TEST_F(InsightsTest, profilesTheHoursOfTheClockAcrossAClockChange) {
    // The clocks go back at 02:00 on 25 October 2026: 01:00 to 02:00 happens twice.
    Db db = twoProjects({makeEntry("1", "a", at(2026, 10, 25, 0, 30), at(2026, 10, 25, 3))});
    Insights i = computeInsights(*db, dayRange(2026, 10, 25), at(2026, 10, 26));
    EXPECT_EQ(i.hourProfile[0].ms, 30 * MINUTE);
    EXPECT_EQ(i.hourProfile[1].ms, 2 * HOUR);
    EXPECT_EQ(i.hourProfile[2].ms, HOUR);
    EXPECT_EQ(i.hourProfile[3].ms, 0);
    EXPECT_EQ(i.totalMs, 3 * HOUR + 30 * MINUTE);
}

// The average is per day with data: the range has two Sundays, but just one was worked, so its
// hour is not halved. Mondays give (1 + 3) / 2 hours. Weekdays without time are left out.
TEST_F(InsightsTest, profilesTheWeekdaysThatOccur) {
    Db db = twoProjects({makeEntry("1", "a", at(2026, 5, 4, 9), at(2026, 5, 4, 10)),
                         makeEntry("2", "a", at(2026, 5, 11, 9), at(2026, 5, 11, 12)),
                         makeEntry("3", "a", at(2026, 5, 10, 9), at(2026, 5, 10, 10))});
    Insights i = computeInsights(*db, dayRange(2026, 5, 4, 14), at(2026, 5, 20));
    const std::vector<WeekdayStat> expected = {{"Sunday", double(HOUR), 1}, {"Monday", 2.0 * HOUR, 2}};
    EXPECT_EQ(i.weekdayProfile, expected);
}

// Each range ends at the midnight after today, so a week or month in progress is not padded to its
// full length. With weeks starting on Monday, Sunday 11 October still belongs to the week of the
// 5th; starting on Sunday, it opens a new one. Without entries, all time is just today.
TEST_F(InsightsTest, makesTheFourRanges) {
    Db db = makeDb({}, {}, {});
    struct Case {
        const char* kind;
        Millis now;
        int weekStartsOn;
        Millis from;
        Millis to;
        const char* label;
    };
    const Case cases[] = {
        {"week", at(2026, 10, 8, 15), 1, at(2026, 10, 5), at(2026, 10, 9), "This week"},
        {"week", at(2026, 10, 11, 15), 1, at(2026, 10, 5), at(2026, 10, 12), "This week"},
        {"week", at(2026, 10, 11, 15), 0, at(2026, 10, 11), at(2026, 10, 12), "This week"},
        {"month", at(2026, 10, 8, 15), 1, at(2026, 10, 1), at(2026, 10, 9), "This month"},
        {"last30", at(2026, 10, 30, 15), 1, at(2026, 10, 1), at(2026, 10, 31), "Last 30 days"},
        {"all", at(2026, 10, 8, 15), 1, at(2026, 10, 8), at(2026, 10, 9), "All time"},
    };
    for (const auto& c : cases) {
        auto copy = std::make_shared<Database>(*db);
        copy->settings.weekStartsOn = c.weekStartsOn;
        Range r = rangeFor(c.kind, *copy, c.now);
        EXPECT_EQ(r.from, c.from) << c.kind;
        EXPECT_EQ(r.to, c.to) << c.kind;
        EXPECT_EQ(r.label, c.label) << c.kind;
    }
    // On the day the clocks go back, today runs 25 hours and its last hour is still today's.
    Db late = twoProjects({makeEntry("1", "a", at(2026, 10, 25, 23), at(2026, 10, 25, 23, 30))});
    Range autumn = rangeFor("last30", *late, at(2026, 10, 25, 23, 45));
    EXPECT_EQ(autumn.to, at(2026, 10, 26));
    EXPECT_EQ(autumn.to - startOfDay(at(2026, 10, 25, 12)), 25 * HOUR);
    // An end placed 24 hours after midnight would be 23:00 on this day and would cut off this half
    // hour.
    EXPECT_EQ(computeInsights(*late, autumn, at(2026, 10, 25, 23, 45)).totalMs, 30 * MINUTE);
    Db withEntries = twoProjects({makeEntry("1", "a", at(2026, 3, 2, 9), at(2026, 3, 2, 10)),
                                  makeEntry("2", "a", at(2025, 7, 1, 8, 17), at(2025, 7, 1, 9))});
    // The earliest start is taken as it is, at 08:17 and not rounded to midnight, whatever the
    // order of the entries.
    EXPECT_EQ(rangeFor("all", *withEntries, at(2026, 10, 8)).from, at(2025, 7, 1, 8, 17));
}

// The last day shown is the one before the exclusive end: a range up to 1 February reads 31
// January.
TEST_F(InsightsTest, writesRangesAsDates) {
    Db db = makeDb({}, {}, {});
    Millis now = at(2026, 10, 8, 15);
    EXPECT_EQ(formatRange(rangeFor("week", *db, now), now), "5 October 2026 \u2013 8 October 2026");
    EXPECT_EQ(formatRange(Range{at(2026, 1, 1), at(2026, 2, 1), ""}, now),
              "1 January 2026 \u2013 31 January 2026");
}

TEST_F(InsightsTest, comparesTextWhateverItsCase) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"  Write THE Report\t", "write the report"},
        {"ÉCOLE Ÿ", "école ÿ"},
        {"ŁÓDŹ ȘTIINȚĂ", "łódź științ\u0103"},
        {"ΟΔΟΣ ΣΟΦΙΑ", "οδο\u03C2 \u03C3οφια"},
        {"МОСКВА Ёж", "москва ёж"},
        {"İstanbul", "i\u0307stanbul"},
        {"ẞ ＡＢ", "ß ａｂ"},
        {"日本語", "日本語"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comparableText(c.text), c.folded) << c.text;
}

// Reads the text back through the parser, so it also has to be valid JSON. A missing plan is
// written as null under its name and not left out.
TEST_F(InsightsTest, writesTheRecordAsJsonWithItsFieldNames) {
    Db db = twoProjects({makeEntry("1", "a", at(2026, 5, 4, 9), at(2026, 5, 4, 10))});
    Insights i = computeInsights(*db, dayRange(2026, 5, 4), at(2026, 5, 5));
    std::string text;
    JsonWriter w(text);
    writeInsights(w, i);
    auto v = parseJson(text);
    ASSERT_TRUE(v);
    for (const char* key :
         {"range", "totalMs", "entryCount", "projects", "days", "weekdayProfile", "hourProfile", "focus",
          "fragmentation", "rhythm", "billable", "plan", "drift", "quality", "notable"})
        EXPECT_TRUE(v->as_object().contains(key)) << key;
    EXPECT_EQ(v->at("totalMs").to_number<double>(), HOUR);
    EXPECT_TRUE(v->at("plan").is_null());
    EXPECT_EQ(v->at("focus").at("longest").at("projectName").as_string(), "Alpha");
    EXPECT_EQ(v->at("rhythm").at("meanFirstStart").as_string(), "09:00");
}

} // namespace
