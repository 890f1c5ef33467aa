/*
 * Drives PageModel as a page would: a document is followed first, then a day, moment or week, and
 * only then are the prepared inputs and totals read. The follow calls answer whether anything
 * changed, so repeating one with the same arguments must give false. A count of tables worked out
 * shows when totals are reused, and one test compares the totals carried through a chain of edits
 * with a fresh count. Each test sets the London time zone before it builds any instant.
 */
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include "ui/viewmodels/PageModel.h"

#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/timer.h"

#include <gtest/gtest.h>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Millis on(int day, int hour, int minute = 0) {
    return at(2026, 10, day, hour, minute);
}

/// Client work with a task and Admin without, and an hour of Admin on the morning of the 8th.
Db ledger(std::vector<Entry> more = {}) {
    // This hour on the 8th is in each ledger made here, so a total for that day starts at one hour
    // before `more` is added.
    std::vector<Entry> entries{entryOn("e_morning", "p_admin", Nullable<Id>(), on(8, 9), on(8, 10))};
    for (Entry& e : more)
        entries.push_back(std::move(e));
    return makeDb({makeProject("p_client", "Client work"), makeProject("p_admin", "Admin")},
                  {makeTask("t_design", "p_client", "Design review")}, std::move(entries));
}

// A break with a start and no end stands for a pause still going on, so the entry's time stops
// growing at `from`.
Entry pausedAt(Entry e, Millis from) {
    e.breaks = {Break{from, Nullable<Millis>(), {}, {}}};
    return e;
}

struct RunningCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to. The case table is
    // built before any test runs, so a ready ledger would have been made before the test sets its
    // zone.
    Db (*db)();          // made in the test's time zone
    std::string title;   // the running timer's
    std::string project; // the line under it
    std::optional<std::string> label;
    std::string entriesNote;
    Millis todayTotal;
};

class PageModelRunningTest : public ::testing::TestWithParam<RunningCase> {};

// The test reads the clock at 14:30. A timer running since 13:30 adds an hour to the morning's
// hour, giving 2 hours; one paused at 14:00 adds only 30 minutes. When a task runs, its name is
// the title and the project goes underneath; without a task the project is the title and the line
// under it is empty.
INSTANTIATE_TEST_SUITE_P(
    WhatRuns, PageModelRunningTest,
    ::testing::Values(RunningCase{"nothingRuns", [] { return ledger(); }, "", "", std::nullopt, "1", HOUR},
                      RunningCase{"aTaskRunsUnderItsProject",
                                  [] {
                                      return ledger({entryOn("e_now", "p_client", Id("t_design"),
                                                             on(8, 13, 30), Nullable<Millis>())});
                                  },
                                  "Design review", "Client work", "Design review", "2", 2 * HOUR},
                      RunningCase{"aProjectWithoutATaskIsPaused",
                                  [] {
                                      return ledger({pausedAt(entryOn("e_now", "p_admin", Nullable<Id>(),
                                                                      on(8, 13, 30), Nullable<Millis>()),
                                                              on(8, 14))});
                                  },
                                  "Admin", "", "Admin", "2", HOUR + 30 * MINUTE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PageModelRunningTest, namesWhatRunsAndCountsToday) {
    const RunningCase& c = GetParam();
    // Must come before c.db(), which turns local times into instants.
    ScopedTimeZone zone("Europe/London");
    const Db db = c.db();
    const Millis now = on(8, 14, 30);
    PageModel model;
    ASSERT_TRUE(model.followDocument(db));
    // The same document a second time is no change.
    EXPECT_FALSE(model.followDocument(db));
    ASSERT_TRUE(model.followDay(db, now, now, Period::Today));
    model.followMoment(now, now);

    // The map of opened projects is handed in by the caller and must come back unchanged in the
    // projects' inputs.
    const MainDocumentInputs doc = model.documentInputs({{"p_client", true}}, now);
    // An empty title in the case means that no timer is expected at all.
    EXPECT_EQ(doc.hero.running.has_value(), !c.title.empty());
    EXPECT_EQ(doc.hero.title, c.title);
    EXPECT_EQ(doc.hero.project, c.project);
    EXPECT_EQ(model.runningLabel(), c.label);
    EXPECT_EQ(doc.projectsNote, "2 \u00b7 1 task");
    EXPECT_EQ(doc.projects.expanded, (std::map<Id, bool>{{"p_client", true}}));
    EXPECT_EQ(model.dayInputs().entriesNote, c.entriesNote);
    EXPECT_EQ(model.dayInputs().issue, "2026.10.08");
    // 8 October 2026 is a Thursday, so the week begins on Monday the 5th.
    EXPECT_EQ(model.dayInputs().planNote, "w/c 5 October");
    EXPECT_EQ(model.figures().todayTotal, c.todayTotal);
    // Equal to today's figure only because the period followed above is Today.
    EXPECT_EQ(model.totals().total, c.todayTotal);
}

// Each period's table is kept: switching back to a period just seen takes no pass over the
// ledger, while a new document or another moment works the table out again.
struct Step {
    const char* what;
    bool newDocument;
    Millis coarse;
    Period period;
    // Cumulative over the steps, so a step that reuses a table repeats the number of the step
    // before.
    int workedOut; // tables worked out so far
    Millis total;
    std::string periodName;
};

TEST(PageModelTest, keepsEachPeriodsTotalsUntilTheLedgerOrTheClockMoves) {
    ScopedTimeZone zone("Europe/London");
    // Monday's two hours and the hour on the 8th make 3 hours for the week and 1 hour for today.
    // The second ledger adds half an hour at noon, raising these to 3.5 and 1.5 hours.
    const Db first = ledger({entryOn("e_monday", "p_client", Id("t_design"), on(5, 9), on(5, 11))});
    const Db second = ledger({entryOn("e_monday", "p_client", Id("t_design"), on(5, 9), on(5, 11)),
                              entryOn("e_noon", "p_client", Nullable<Id>(), on(8, 12), on(8, 12, 30))});
    const Millis t = on(8, 15);
    // The third step returns to Today with the count still at 2, which shows that the table was
    // kept. The week under the new ledger takes the count to 4, so the first ledger's week is not
    // reused. A minute later the count goes to 5 although the total stays the same, since no timer
    // runs.
    const Step steps[] = {
        {"today", false, t, Period::Today, 1, HOUR, "Today"},
        {"the week", false, t, Period::Week, 2, 3 * HOUR, "This week"},
        {"today again, kept", false, t, Period::Today, 2, HOUR, "Today"},
        {"an entry added", true, t, Period::Today, 3, HOUR + 30 * MINUTE, "Today"},
        {"the week, for the new ledger", true, t, Period::Week, 4, 3 * HOUR + 30 * MINUTE, "This week"},
        {"a minute later", true, t + MINUTE, Period::Week, 5, 3 * HOUR + 30 * MINUTE, "This week"},
    };
    PageModel model;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Db& db = step.newDocument ? second : first;
        model.followDocument(db);
        // True even at the step that reuses a kept table: the answer tells that the period, clock
        // or document differs from the last call, not that anything was added up again.
        EXPECT_TRUE(model.followDay(db, step.coarse, step.coarse, step.period));
        EXPECT_FALSE(model.followDay(db, step.coarse, step.coarse, step.period));
        EXPECT_EQ(model.totalsWorkedOut(), step.workedOut);
        EXPECT_EQ(model.totals().total, step.total);
        EXPECT_EQ(model.dayInputs().periodName, step.periodName);
        EXPECT_EQ(model.dayInputs().period, step.period);
    }
}

// The all-time totals count on from those of the entries a change left alone: after each
// change, whatever it touched, they are what counting the whole ledger afresh gives.
TEST(PageModelTest, allTimeTotalsAfterEachChangeAreThoseCountedAfresh) {
    ScopedTimeZone zone("Europe/London");
    struct Change {
        const char* what;
        // Receives the ledger left by the previous change, so the changes build on each other and
        // their order matters.
        Db (*apply)(const Db&, Millis);
        Millis coarse;
    };
    // The timer runs from 15:00 to 16:00, and Monday's entry grows from two hours to three. The
    // last change moves the clock to 09:30, in the middle of the morning's entry and before the
    // stopped timer began, so totals carried from a later moment would be too large.
    const Change changes[] = {
        {"as it is", [](const Db& db, Millis) { return db; }, on(8, 15)},
        {"a timer starts",
         [](const Db& db, Millis now) {
             return startTimer(db, StartArgs{"p_client", Id("t_design"), {}, {}, {}}, now);
         },
         on(8, 15)},
        {"a minute on", [](const Db& db, Millis) { return db; }, on(8, 15, 1)},
        {"the timer stops", [](const Db& db, Millis now) { return stopTimer(db, now); }, on(8, 16)},
        {"Monday's entry ends later",
         [](const Db& db, Millis now) {
             // editEntry returns a result that holds the ledger in `db`, while the other edits
             // here return the ledger itself.
             return editEntry(db, "e_monday", EntryPatch{.end = Nullable<Millis>(on(5, 12))}, now).db;
         },
         on(8, 16)},
        {"a project is renamed",
         [](const Db& db, Millis now) { return renameProject(db, "p_admin", "Office", now); }, on(8, 16)},
        {"Tuesday's entry is deleted",
         [](const Db& db, Millis now) { return deleteEntry(db, "e_tuesday", now); }, on(8, 16)},
        {"the clock goes back into the morning's entry", [](const Db& db, Millis) { return db; },
         on(8, 9, 30)},
    };
    Db db = ledger({entryOn("e_monday", "p_client", Id("t_design"), on(5, 9), on(5, 11)),
                    entryOn("e_tuesday", "p_admin", Nullable<Id>(), on(6, 9), on(6, 10))});
    // One model lives through all the changes. A new one for each change would have no earlier
    // totals to count on from, and the test would prove nothing.
    PageModel model;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        db = c.apply(db, c.coarse);
        model.followDocument(db);
        model.followDay(db, c.coarse, c.coarse, Period::All);
        // The fresh count has no lower bound and ends one millisecond after the moment, so that
        // the moment itself falls inside the range.
        EXPECT_EQ(model.totals(), totalsFor(*db, MINUS_INFINITY, c.coarse + 1, c.coarse));
    }
}

// The week's plan: the latest earlier plan is the one offered to carry over, and the week's
// time counts the running entry as it runs; archived projects are not offered.
TEST(PageModelTest, theWeeksPlanCarriesFromTheLatestEarlierWeek) {
    ScopedTimeZone zone("Europe/London");
    // Copied into a Database that can still be changed, because the plans and projects are
    // replaced below before it is used as a Db.
    auto db = std::make_shared<Database>(
        *ledger({entryOn("e_now", "p_client", Id("t_design"), on(8, 14), Nullable<Millis>())}));
    const auto planOn = [](std::string id, Millis week) {
        Plan p;
        p.id = std::move(id);
        p.weekStart = week;
        return std::make_shared<const Plan>(p);
    };
    // The three weeks start on 21 September, 28 September and 5 October. The last is the current
    // week, so the plan to carry over is that of 28 September, not the older one.
    db->plans =
        List<Plan>(List<Plan>::Refs{planOn("plan_old", at(2026, 9, 21)), planOn("plan_last", at(2026, 9, 28)),
                                    planOn("plan_now", at(2026, 10, 5))});
    Project archived = makeProject("p_old", "Old work");
    archived.archived = true;
    // The new list leaves out p_admin, though the morning's entry still refers to it. Its hour is
    // therefore expected in the week's time while the project is not offered.
    db->projects = List<Project>(
        List<Project>::Refs{std::make_shared<const Project>(makeProject("p_client", "Client work")),
                            std::make_shared<const Project>(archived)});
    const Db ledgerNow = db;
    const Millis t = on(8, 15);

    PageModel model;
    model.followDocument(ledgerNow);
    EXPECT_TRUE(model.followWeek(ledgerNow, t));
    EXPECT_FALSE(model.followWeek(ledgerNow, t));
    // The week was followed at 15:00 but is read at 15:30. The timer running since 14:00 must
    // count 1 hour 30 minutes, so its time is taken at the moment of reading.
    const WeekPlanInputs week = model.weekInputs(t + 30 * MINUTE);
    EXPECT_EQ(model.planWeek(), at(2026, 10, 5));
    // Stops the test here if there is no plan, as the next line dereferences it.
    ASSERT_TRUE(week.plan);
    EXPECT_EQ(week.plan->id, "plan_now");
    EXPECT_EQ(week.weekLabel, "the week of 5 October");
    EXPECT_EQ(week.carryFrom, std::optional<std::string>("28 September"));
    ASSERT_EQ(week.projects.size(), 1u);
    EXPECT_EQ(week.projects.front().id, "p_client");
    EXPECT_EQ(week.weekTime, (WeekTime{{"p_admin", HOUR}, {"p_client", HOUR + 30 * MINUTE}}));
}

} // namespace
