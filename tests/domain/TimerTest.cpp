/*
 * Drives startTimer, stopTimer, pauseTimer and resumeTimer over small in-memory ledgers and reads
 * back the document each call returns. The current instant is an argument, so no test waits or
 * reads a clock. A change yields a new Db while the one passed in keeps its contents, which is why
 * tests can compare the two. Durations are checked through entryDuration, which takes breaks off
 * the span between start and end.
 */
#include "domain/timer.h"

#include "support/Ledger.h"

#include <gtest/gtest.h>

using namespace hourglen;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;

namespace {

constexpr Millis T0 = 1'760'000'000'000;
// Negative minutes are fine: m(-60) is the hour before T0.
Millis m(int minutes) {
    return T0 + minutes * MINUTE;
}

// p1 is billable by its own setting and p2 is not, so tests can tell a project's default from an
// explicit choice.
Db ledger(std::vector<Entry> entries = {}) {
    return makeDb({makeProject("p1", "Billable", true), makeProject("p2", "Own")}, {}, std::move(entries));
}

// Counts through the whole list instead of stopping at the first hit, so two entries running at
// once would show up as 2.
std::size_t runningCount(const Db& db) {
    std::size_t n = 0;
    for (const Entry& e : db->entries)
        n += isRunning(e);
    return n;
}

TEST(TimerTest, startingStopsWhatRunsAndAppendsTheNewEntry) {
    Db db = ledger({makeEntry("old", "p2", m(0), std::nullopt)});
    Db next = startTimer(db, {"p1", Nullable<Id>("t1"), "  spaced note ", std::nullopt, std::nullopt}, m(30));
    ASSERT_EQ(next->entries.size(), 2u);
    EXPECT_EQ(runningCount(next), 1u);
    // The old entry ends at the very instant the new one starts, leaving neither gap nor overlap.
    EXPECT_EQ(next->entries[0].end, m(30));
    EXPECT_EQ(next->entries[0].updatedAt, m(30));
    const Entry& e = next->entries.back();
    EXPECT_TRUE(isRunning(e));
    EXPECT_EQ(e.projectId, "p1");
    EXPECT_EQ(e.taskId, Nullable<Id>("t1"));
    // The note is stored as typed; its outer spaces are not trimmed.
    EXPECT_EQ(e.note, "  spaced note ");
    EXPECT_TRUE(e.billable);
    EXPECT_EQ(e.start, m(30));
    EXPECT_EQ(e.source, EntrySource::Timer);
    EXPECT_EQ(e.confidence, Confidence::Logged);
    EXPECT_EQ(e.createdAt, m(30));
    // rfind with position 0 can match only at the front, so 0 means the id starts with "e_".
    EXPECT_EQ(e.id.rfind("e_", 0), 0u);
    EXPECT_EQ(next->updatedAt, m(30));
    // The old version is untouched.
    EXPECT_TRUE(isRunning(db->entries[0]));
}

TEST(TimerTest, startingWhilePausedEndsTheWorkWhereThePauseBegan) {
    Db db = ledger({makeEntry("old", "p2", m(0), std::nullopt, {{m(40), std::nullopt, {}, {}}})});
    Db next = startTimer(db, {"p2", {}, {}, {}, {}}, m(60));
    const Entry& old = next->entries[0];
    // The entry itself ends at m(60), not at the pause. Its open break is closed there too, so the
    // work is 60 - 20 = 40 minutes, and the late m(999) changes nothing on a closed entry.
    EXPECT_EQ(old.end, m(60));
    EXPECT_EQ(old.breaks[0].to, m(60));
    EXPECT_EQ(entryDuration(old, m(999)), 40 * MINUTE);
}

TEST(TimerTest, billableFollowsArgsThenProjectThenFalse) {
    struct Case {
        const char* project;
        std::optional<bool> billable;
        bool expected;
    };
    // An explicit false beats p1's true and an explicit true beats p2's false. An unknown project
    // has no default to give, so the result is false.
    const Case cases[] = {{"p1", std::nullopt, true},
                          {"p1", false, false},
                          {"p2", true, true},
                          {"p2", std::nullopt, false},
                          {"missing", std::nullopt, false}};
    for (const auto& c : cases) {
        Db next = startTimer(ledger(), {c.project, {}, {}, c.billable, {}}, m(0));
        EXPECT_EQ(next->entries.back().billable, c.expected) << c.project;
    }
}

TEST(TimerTest, backdatedStartShowsTheTimeAlready) {
    // The last argument sets the start apart from now: from m(-60) to m(0) is one hour.
    Db next = startTimer(ledger(), {"p1", {}, {}, {}, m(-60)}, m(0));
    EXPECT_EQ(entryDuration(next->entries.back(), m(0)), HOUR);
}

TEST(TimerTest, stoppingClosesAtNowNeverBeforeTheStart) {
    struct Case {
        const char* name;
        Entry entry;
        Millis now;
        Millis end;
        Millis duration;
    };
    // The end is the later of now and start. Paused at m(60) and stopped at m(120), the work is
    // 120 - 60 = 60 minutes; a start at m(30) stopped at m(0) ends at m(30) with nothing worked.
    const Case cases[] = {
        {"atTheInstantOfStarting", makeEntry("e", "p1", m(0), std::nullopt), m(0), m(0), 0},
        {"pausedAt10StoppedAt11", makeEntry("e", "p1", m(0), std::nullopt, {{m(60), std::nullopt, {}, {}}}),
         m(120), m(120), HOUR},
        {"startInTheFuture", makeEntry("e", "p1", m(30), std::nullopt), m(0), m(30), 0},
    };
    for (const auto& c : cases) {
        Db next = stopTimer(ledger({c.entry}), c.now);
        const Entry& e = next->entries[0];
        EXPECT_EQ(e.end, c.end) << c.name;
        EXPECT_EQ(entryDuration(e, c.now), c.duration) << c.name;
        // The duration alone would not reveal a break left open, because an open break in a closed
        // entry counts up to the entry's end.
        for (const Break& b : e.breaks)
            EXPECT_TRUE(b.to.has_value()) << c.name;
    }
}

TEST(TimerTest, pauseAndResumeKeepTheBreakAndItsLabel) {
    Db db = ledger({makeEntry("e", "p1", m(0), std::nullopt)});
    Db paused = pauseTimer(db, m(10));
    ASSERT_TRUE(isPaused(paused->entries[0]));
    // The label is put on copies, so paused keeps its unlabelled break and resumeTimer gets a
    // separate document.
    auto labelled = std::make_shared<Database>(*paused);
    Entry e = paused->entries[0];
    e.breaks[0].label = "lunch";
    labelled->entries = paused->entries.with(0, e);
    Db resumed = resumeTimer(labelled, m(40));
    ASSERT_EQ(resumed->entries[0].breaks.size(), 1u);
    // Resuming may fill in only the break's end; the label must survive. At m(60) the work is then
    // 60 - 30 = 30 minutes.
    EXPECT_EQ(resumed->entries[0].breaks[0], (Break{m(10), m(40), "lunch", {}}));
    EXPECT_FALSE(isPaused(resumed->entries[0]));
    EXPECT_EQ(entryDuration(resumed->entries[0], m(60)), 30 * MINUTE);
}

TEST(TimerTest, nothingToDoHandsBackTheSameDocument) {
    Db idle = ledger({makeEntry("e", "p1", m(0), m(10))});
    Db running = ledger({makeEntry("e", "p1", m(0), std::nullopt)});
    Db paused = pauseTimer(running, m(5));
    // Each result is compared with the very Db passed in: stopping or pausing with nothing
    // running, pausing twice and resuming what isn't paused make no new version.
    EXPECT_EQ(stopTimer(idle, m(20)), idle);
    EXPECT_EQ(pauseTimer(idle, m(20)), idle);
    EXPECT_EQ(resumeTimer(idle, m(20)), idle);
    EXPECT_EQ(pauseTimer(paused, m(20)), paused);
    EXPECT_EQ(resumeTimer(running, m(20)), running);
    // Still the instant of the first pause: the second one, at m(20), left no time stamp.
    EXPECT_EQ(paused->updatedAt, m(5));
}

TEST(TimerTest, startingTheRunningTaskOpensANewRow) {
    Db db = startTimer(ledger(), {"p1", Nullable<Id>("t1"), {}, {}, {}}, m(0));
    // Same project and task as the running entry, yet the first row is closed and a second opened;
    // the timer does not simply carry on.
    Db again = startTimer(db, {"p1", Nullable<Id>("t1"), {}, {}, {}}, m(5));
    ASSERT_EQ(again->entries.size(), 2u);
    EXPECT_EQ(again->entries[0].end, m(5));
    EXPECT_NE(again->entries[0].id, again->entries[1].id);
    EXPECT_TRUE(again->entries[0].projectId == again->entries[1].projectId);
    // Unchanged records are shared between versions, not copied.
    EXPECT_TRUE(again->projects.sameAs(db->projects));
}

} // namespace
