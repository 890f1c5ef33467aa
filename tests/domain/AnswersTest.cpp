/*
 * Checks how answers to two kinds of question change the ledger: what to do with a stretch away
 * from the machine, and what was being worked on when a periodic check asked. The tests build a
 * small Db with ledger(), pass it with an answer and an explicit current time to resolveIdle,
 * resolveAbsence, answerNudge or snoozeNudges, and inspect the Db that comes back. Whole outcomes
 * are compared through shapes(), which reduces entries to the fields an answer decides; other
 * tests look at single fields. Answers that have no effect must return a Db equal to the one
 * passed in.
 */
#include "domain/answers.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::ScopedTimeZone;

namespace {

// A Tuesday in winter time.
Millis t(int hour, int minute = 0) {
    return at(2026, 3, 10, hour, minute);
}

// Builds the database first and then changes a copy, because the setting for filling back in time
// is not an argument of makeDb. Project p1 is billable and p2 is not, which the tests of new
// entries rely on.
Db ledger(std::vector<Entry> entries, bool retroactiveFill = true) {
    Db db =
        makeDb({makeProject("p1", "Client work", true), makeProject("p2", "Own")}, {}, std::move(entries));
    auto copy = std::make_shared<Database>(*db);
    copy->settings.nudge.retroactiveFill = retroactiveFill;
    return copy;
}

// An empty end makes the break open, which means the entry is paused.
Break brk(Millis from, Nullable<Millis> to, Maybe<std::string> label = std::nullopt) {
    return Break{from, to, std::move(label), nullptr};
}

/// What a row of the ledger amounts to, for comparing whole ledgers at a glance.
struct Shape {
    // Ids, notes, tasks, the billable flag and timestamps are left out, since new entries get
    // generated ids and the other fields have tests of their own.
    Id projectId;
    Millis start;
    Nullable<Millis> end;
    EntrySource source;
    Confidence confidence;
    std::vector<Break> breaks;

    // Lets whole vectors of shapes be compared with EXPECT_EQ; the breaks take part, labels
    // included.
    bool operator==(const Shape&) const = default;
};

// Keeps the ledger's order, so the expected tables also fix that an added entry comes after the
// existing one.
std::vector<Shape> shapes(const Db& db) {
    std::vector<Shape> out;
    for (const Entry& e : db->entries)
        out.push_back({e.projectId, e.start, e.end, e.source, e.confidence, e.breaks});
    return out;
}

// Running entries are measured up to now, so the sum shows whether any stretch of time has been
// counted twice.
Millis totalWorked(const Db& db, Millis now) {
    Millis sum = 0;
    for (const Entry& e : db->entries)
        sum += entryDuration(e, now);
    return sum;
}

// Short names that keep the table rows below readable.
constexpr auto TIMER = EntrySource::Timer;
constexpr auto IDLE = EntrySource::Idle;
constexpr auto NUDGE = EntrySource::Nudge;
constexpr auto LOGGED = Confidence::Logged;
constexpr auto RECALLED = Confidence::Recalled;

class AnswersTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/London"};
};

TEST_F(AnswersTest, longAbsencesAreThreeHoursOrCrossMidnight) {
    struct Row {
        Millis from, to;
        bool long_;
    } rows[] = {
        {t(23, 40), at(2026, 3, 11, 0, 20), true},
        {t(9), t(11, 59), false},
        {t(9), t(12), true},
        {t(0, 0), t(0, 5), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(isLongAbsence(r.from, r.to), r.long_) << dayKey(r.from) << " " << fmtTimeOfDay(r.from);
}

// An entry E running since 09:00, away from 12:00 to 13:30, answered at 13:31.
TEST_F(AnswersTest, eachAwayAnswerLeavesItsOwnLedger) {
    // With these times the whole stretch is 271 minutes, 90 of them away. Keeping counts 271,
    // discarding 181 and stopping 180. Reassigning splits the time into 181 + 90 when the original
    // entry carries on, or 180 + 91 when the new one does.
    const Millis S = t(9), A = t(12), R = t(13, 30), now = t(13, 31);
    struct Row {
        const char* name;
        IdleResolution resolution;
        std::vector<Shape> after;
        // Worked time of the original entry, which stays first in the ledger; newWorked is that of
        // the added entry and stays 0 where none is added.
        Millis eWorked;
        Millis newWorked;
    } rows[] = {
        {"keep", IdleKeep{}, {{"p2", S, std::nullopt, TIMER, LOGGED, {}}}, now - S, 0},
        {"discard",
         IdleDiscard{"Lunch"},
         {{"p2", S, std::nullopt, TIMER, LOGGED, {brk(A, R, "Lunch")}}},
         now - S - (R - A),
         0},
        {"stop", IdleStop{}, {{"p2", S, A, TIMER, LOGGED, {}}}, A - S, 0},
        {"reassign original",
         IdleReassign{"p1", std::nullopt, std::nullopt, CarryOn::Original},
         {{"p2", S, std::nullopt, TIMER, LOGGED, {brk(A, R)}}, {"p1", A, R, IDLE, RECALLED, {}}},
         now - S - (R - A),
         R - A},
        {"reassign reassigned",
         IdleReassign{"p1", std::nullopt, std::nullopt, CarryOn::Reassigned},
         {{"p2", S, A, TIMER, LOGGED, {}}, {"p1", A, std::nullopt, IDLE, RECALLED, {}}},
         A - S,
         now - A},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Db db = ledger({makeEntry("E", "p2", S, std::nullopt)});
        Db next = resolveIdle(db, "E", A, R, r.resolution, now);
        EXPECT_EQ(shapes(next), r.after);
        EXPECT_EQ(entryDuration(next->entries[0], now), r.eWorked);
        if (next->entries.size() > 1) {
            EXPECT_EQ(entryDuration(next->entries[1], now), r.newWorked);
        }
        // However it is answered, the absence is counted at most once.
        EXPECT_LE(totalWorked(next, now), now - S);
        // The original entry is stamped whatever the answer, even when it is kept as it was.
        EXPECT_EQ(next->entries[0].updatedAt, now);
        EXPECT_EQ(next->updatedAt, now);
    }
}

TEST_F(AnswersTest, anEmptyAbsenceOrUnknownEntryChangesNothing) {
    Db db = ledger({makeEntry("E", "p2", t(9), std::nullopt)});
    struct Row {
        const char* name;
        Id entryId;
        Millis from, to;
    } rows[] = {
        {"empty", "E", t(12), t(12)},
        {"inverted", "E", t(13), t(12)},
        {"unknown entry", "nobody", t(12), t(13)},
    };
    // Tries the three invalid absences with four kinds of answer, so the check for an empty or
    // inverted stretch and the lookup of the entry must come before anything that depends on the
    // answer.
    for (const auto& r : rows)
        for (const IdleResolution& res : std::vector<IdleResolution>{
                 IdleKeep{}, IdleStop{}, IdleDiscard{}, IdleReassign{"p1", {}, {}, CarryOn::Original}})
            EXPECT_EQ(resolveIdle(db, r.entryId, r.from, r.to, res, t(14)), db)
                << r.name << " " << kindOf(res);
}

TEST_F(AnswersTest, keepingTouchesOnlyTheTimestamps) {
    Entry e = makeEntry("E", "p2", t(9), std::nullopt, {brk(t(10), t(10, 5))});
    e.note = "notes";
    // The entry has a note and an earlier break, so the full comparison would reveal a loss of
    // either. Its modification time is the one field allowed to differ.
    Db next = resolveIdle(ledger({e}), "E", t(12), t(13), IdleKeep{}, t(13, 1));
    Entry expected = e;
    expected.updatedAt = t(13, 1);
    EXPECT_EQ(next->entries[0], expected);
}

TEST_F(AnswersTest, stoppingEndsWhereThePersonLeftAndClampsBreaks) {
    struct Row {
        const char* name;
        Millis start, idleFrom;
        std::vector<Break> before, after;
        Millis end;
    } rows[] = {
        {"breaks around the leaving",
         t(9),
         t(12),
         {brk(t(11, 50), t(12, 10), "Coffee"), brk(t(12, 30), t(12, 40))},
         {brk(t(11, 50), t(12), "Coffee")},
         t(12)},
        {"an open break closes there",
         t(9),
         t(12),
         {brk(t(11, 30), std::nullopt)},
         {brk(t(11, 30), t(12))},
         t(12)},
        {"leaving before the start", t(12, 30), t(12), {}, {}, t(12, 30)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Db next = resolveIdle(ledger({makeEntry("E", "p2", r.start, std::nullopt, r.before)}), "E",
                              r.idleFrom, t(13, 30), IdleStop{}, t(13, 31));
        ASSERT_EQ(next->entries.size(), 1u);
        EXPECT_EQ(next->entries[0].end, r.end);
        EXPECT_EQ(next->entries[0].breaks, r.after);
    }
}

TEST_F(AnswersTest, aBreakIsNamedByItsTrimmedLabel) {
    const std::string seventy(70, 'x');
    struct Row {
        // What was typed, and below it what is stored. Blanks and tabs at the ends are removed, a
        // label of nothing but blanks becomes no label, 70 characters are cut to 60, and accented
        // text comes through unchanged.
        Maybe<std::string> typed;
        Maybe<std::string> stored;
    } rows[] = {
        {"  Lunch \t", "Lunch"},          {"   ", std::nullopt},
        {std::nullopt, std::nullopt},     {seventy, std::string(60, 'x')},
        {"Café au lait", "Café au lait"},
    };
    for (const auto& r : rows) {
        Db next = resolveIdle(ledger({makeEntry("E", "p2", t(9), std::nullopt)}), "E", t(12), t(13),
                              IdleDiscard{r.typed}, t(13, 1));
        ASSERT_EQ(next->entries[0].breaks.size(), 1u);
        EXPECT_EQ(next->entries[0].breaks[0].label, r.stored) << r.typed.value_or("(none)");
    }
}

TEST_F(AnswersTest, aBreakAnsweredWhilePausedRunsTheEntryAgain) {
    // The entry has been paused since 13:15, after the absence. Discarding 12:00 to 13:00 adds
    // that break, keeps the one at 10:00 and removes the open one, so the entry runs on as though
    // the later pause had not begun.
    Entry e = makeEntry("E", "p2", t(9), std::nullopt, {brk(t(10), t(10, 10)), brk(t(13, 15), std::nullopt)});
    Db next = resolveIdle(ledger({e}), "E", t(12), t(13), IdleDiscard{}, t(13, 20));
    const Entry& after = next->entries[0];
    EXPECT_FALSE(isPaused(after));
    EXPECT_EQ(after.breaks, (std::vector<Break>{brk(t(10), t(10, 10)), brk(t(12), t(13))}));
}

TEST_F(AnswersTest, theReassignedStretchIsItsOwnRecalledEntry) {
    struct Row {
        const char* name;
        IdleReassign r;
        bool billable;
        Nullable<Id> taskId;
        std::string note;
    } rows[] = {
        {"billable project, task and note",
         {"p1", Nullable<Id>("t1"), " call with Ann ", CarryOn::Original},
         true,
         Nullable<Id>("t1"),
         " call with Ann "},
        {"own project", {"p2", std::nullopt, std::nullopt, CarryOn::Reassigned}, false, std::nullopt, ""},
        {"unknown project", {"gone", std::nullopt, std::nullopt, CarryOn::Original}, false, std::nullopt, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Db next =
            resolveIdle(ledger({makeEntry("E", "p2", t(9), std::nullopt)}), "E", t(12), t(13), r.r, t(13, 1));
        // The added entry is the last in the ledger, whichever of the two carries on.
        const Entry& added = next->entries.back();
        EXPECT_EQ(added.projectId, r.r.projectId);
        EXPECT_EQ(added.taskId, r.taskId);
        EXPECT_EQ(added.note, r.note);
        EXPECT_EQ(added.billable, r.billable);
        EXPECT_EQ(added.createdAt, t(13, 1));
        // rfind with position 0 can match just at the start, so this tests for the prefix "e_" and
        // leaves the generated rest open.
        EXPECT_EQ(added.id.rfind("e_", 0), 0u);
    }
}

TEST_F(AnswersTest, carryingOnWithTheOtherWorkLeavesOnlyItRunning) {
    // The original entry ends at 12:00 and the new one runs from there. Two running entries would
    // count the same time twice, hence the count of exactly one.
    Db next = resolveIdle(ledger({makeEntry("E", "p2", t(9), std::nullopt)}), "E", t(12), t(13),
                          IdleReassign{"p1", {}, {}, CarryOn::Reassigned}, t(13, 1));
    ASSERT_NE(findRunning(next->entries), nullptr);
    EXPECT_EQ(findRunning(next->entries)->projectId, "p1");
    EXPECT_EQ(findRunning(next->entries)->start, t(12));
    EXPECT_EQ(std::count_if(next->entries.begin(), next->entries.end(), isRunning), 1);
}

// An absence is settled only against the entry that ran during it.
TEST_F(AnswersTest, anAbsenceIsSettledOnlyAgainstItsOwnRunningEntry) {
    // The entry's id is recorded with the absence, so a late answer can be checked against what is
    // running by then.
    const AwayPeriod absence{t(12), t(13), "E"};
    struct Row {
        const char* name;
        std::vector<Entry> entries;
        bool applied;
    } rows[] = {
        {"its entry runs", {makeEntry("E", "p2", t(9), std::nullopt)}, true},
        {"its entry runs, paused",
         {makeEntry("E", "p2", t(9), std::nullopt, {brk(t(13), std::nullopt)})},
         true},
        {"its entry was stopped", {makeEntry("E", "p2", t(9), t(13, 5))}, false},
        {"another entry started later",
         {makeEntry("E", "p2", t(9), t(13, 5)), makeEntry("F", "p1", t(13, 10), std::nullopt)},
         false},
        {"its entry now starts after the absence began",
         {makeEntry("E", "p2", t(12, 30), std::nullopt)},
         false},
    };
    for (const auto& r : rows) {
        Db db = ledger(r.entries);
        Db next = resolveAbsence(db, absence, IdleStop{}, t(13, 20));
        EXPECT_EQ(next != db, r.applied) << r.name;
    }
}

// The state a check found, the answer, and what the ledger holds afterwards; the
// interval began at 10:00 and the answer comes at 10:15.
TEST_F(AnswersTest, eachCheckAnswerRecordsWhatTheTableSays) {
    const Millis I = t(10), now = t(10, 15);
    const PickedWork other{"p1", std::nullopt, std::nullopt};
    struct Row {
        const char* name;
        std::vector<Entry> before;
        bool retroactiveFill;
        NudgeAnswer answer;
        // When set, the Db must come back equal to the one passed in and the expected shapes are
        // not looked at, so those rows leave them empty.
        bool same;
        std::vector<Shape> after;
    } rows[] = {
        {"running, keep going",
         {makeEntry("E", "p2", t(9), std::nullopt)},
         true,
         AnswerKeepGoing{},
         true,
         {}},
        {"paused, keep going",
         {makeEntry("E", "p2", t(9), std::nullopt, {brk(t(10, 5), std::nullopt)})},
         true,
         AnswerKeepGoing{},
         true,
         {}},
        {"running, switch",
         {makeEntry("E", "p2", t(9), std::nullopt)},
         true,
         AnswerSwitch{other},
         false,
         {{"p2", t(9), I, TIMER, LOGGED, {}}, {"p1", I, std::nullopt, TIMER, LOGGED, {}}}},
        {"running, nothing",
         {makeEntry("E", "p2", t(9), std::nullopt)},
         true,
         AnswerNothing{},
         false,
         {{"p2", t(9), I, TIMER, LOGGED, {}}}},
        {"running since after the interval began, nothing",
         {makeEntry("E", "p2", t(10, 5), std::nullopt)},
         true,
         AnswerNothing{},
         false,
         {}},
        {"nothing running, capture",
         {makeEntry("E", "p2", t(9), t(9, 30))},
         true,
         AnswerCapture{other},
         false,
         {{"p2", t(9), t(9, 30), TIMER, LOGGED, {}}, {"p1", I, std::nullopt, NUDGE, RECALLED, {}}}},
        {"nothing running, capture without filling",
         {},
         false,
         AnswerCapture{other},
         false,
         {{"p1", now, std::nullopt, TIMER, LOGGED, {}}}},
        {"nothing running, start now",
         {},
         true,
         AnswerStartNow{other},
         false,
         {{"p1", now, std::nullopt, TIMER, LOGGED, {}}}},
        {"nothing running, nothing", {makeEntry("E", "p2", t(9), t(9, 30))}, true, AnswerNothing{}, true, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Db db = ledger(r.before, r.retroactiveFill);
        Db next = answerNudge(db, r.answer, I, now);
        if (r.same) {
            EXPECT_EQ(next, db);
            continue;
        }
        EXPECT_EQ(shapes(next), r.after);
        EXPECT_EQ(next->updatedAt, now);
    }
}

TEST_F(AnswersTest, nothingWorkRelatedDropsTheBreaksAfterTheIntervalStart) {
    // The break lies after 10:00, where the entry will end, so it has to go with the time cut off.
    // The hour from 09:00 to 10:00 then counts in full.
    Db db = ledger({makeEntry("E", "p2", t(9), std::nullopt, {brk(t(10, 5), t(10, 10))})});
    Db next = answerNudge(db, AnswerNothing{}, t(10), t(10, 15));
    const Entry& e = next->entries[0];
    EXPECT_EQ(e.end, t(10));
    EXPECT_TRUE(e.breaks.empty());
    EXPECT_EQ(entryDuration(e, t(12)), HOUR);
    EXPECT_EQ(e.updatedAt, t(10, 15));
}

TEST_F(AnswersTest, aSwitchKeepsAnEntryThatBeganInsideTheIntervalAtZeroLength) {
    Db db = ledger({makeEntry("E", "p2", t(10, 5), std::nullopt)});
    // The other work starts at 10:00, before the old entry's own start at 10:05. The old entry
    // cannot end before it began, so it ends at 10:05 with no length. Unlike the answer "nothing",
    // a switch leaves it in the ledger.
    Db next = answerNudge(db, AnswerSwitch{{"p1", Nullable<Id>("t1"), "typed"}}, t(10), t(10, 15));
    ASSERT_EQ(next->entries.size(), 2u);
    EXPECT_EQ(next->entries[0].end, t(10, 5));
    EXPECT_EQ(entryDuration(next->entries[0], t(11)), 0);
    const Entry& added = next->entries[1];
    EXPECT_EQ(added.start, t(10));
    EXPECT_EQ(added.taskId, Nullable<Id>("t1"));
    EXPECT_EQ(added.note, "typed");
    EXPECT_TRUE(added.billable);
}

TEST_F(AnswersTest, aCaptureNeverStartsInTheFuture) {
    // The interval's start, 10:30, lies after the current time, 10:15. The earlier of the two is
    // used, and the entry is still marked as prompted and recalled.
    Db next = answerNudge(ledger({}), AnswerCapture{{"p2", {}, {}}}, t(10, 30), t(10, 15));
    const Entry& added = next->entries.back();
    EXPECT_EQ(added.start, t(10, 15));
    EXPECT_EQ(added.source, NUDGE);
    EXPECT_EQ(added.confidence, RECALLED);
}

TEST_F(AnswersTest, snoozingSetsOnlyTheSnooze) {
    Db db = ledger({});
    Db next = snoozeNudges(db, 60, t(10));
    // Starts from the old settings and changes one field, so any other setting touched by snoozing
    // would fail the comparison. 60 minutes after 10:00 is 11:00.
    Settings expected = db->settings;
    expected.nudge.snoozedUntil = Nullable<Millis>(t(11));
    EXPECT_EQ(next->settings, expected);
    EXPECT_EQ(next->updatedAt, t(10));
}

// Pins the exact spelling of the names. The alternatives are left at their defaults because the
// name depends on the type held, not on its contents.
TEST_F(AnswersTest, variantsNameTheirKinds) {
    EXPECT_EQ(kindOf(NudgeAnswer{AnswerKeepGoing{}}), "keep-going");
    EXPECT_EQ(kindOf(NudgeAnswer{AnswerStartNow{}}), "start-now");
    EXPECT_EQ(kindOf(NudgeAnswer{AnswerSwitch{}}), "switch");
    EXPECT_EQ(kindOf(NudgeAnswer{AnswerCapture{}}), "capture");
    EXPECT_EQ(kindOf(NudgeAnswer{AnswerNothing{}}), "nothing");
    EXPECT_EQ(kindOf(IdleResolution{IdleKeep{}}), "keep");
    EXPECT_EQ(kindOf(IdleResolution{IdleDiscard{}}), "discard");
    EXPECT_EQ(kindOf(IdleResolution{IdleStop{}}), "stop");
    EXPECT_EQ(kindOf(IdleResolution{IdleReassign{}}), "reassign");
    EXPECT_EQ(toString(CarryOn::Original), "original");
    EXPECT_EQ(toString(CarryOn::Reassigned), "reassigned");
}

// A pick names the work; what it answers follows from what runs and what the check found.
TEST_F(AnswersTest, aPickAnswersAsTheCheckItMeets) {
    const PickedWork work{"p1", Nullable<Id>("t1"), std::nullopt};
    const struct Row {
        const char* name;
        NudgeMode mode;
        bool running;
        NudgeAnswer answer;
    } rows[] = {
        {"running, a confirm", NudgeConfirm{}, true, AnswerSwitch{work}},
        {"running, a gap", NudgeGap{t(8), 2 * 60 * MINUTE}, true, AnswerSwitch{work}},
        {"nothing runs, a capture", NudgeCapture{t(10)}, false, AnswerCapture{work}},
        {"nothing runs, a gap", NudgeGap{t(8), 2 * 60 * MINUTE}, false, AnswerStartNow{work}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(answerForPick(row.mode, row.running, work), row.answer) << row.name;
}

} // namespace
