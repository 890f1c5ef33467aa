/*
 * Runs a NudgeWatch against a fake clock, an in-memory store and a fake shell, and checks which
 * card it shows, when, and what it asks the shell to arm. The watch sends arm and disarm commands
 * through the bridge; the fixture replays them onto one slot, moves the clock to the armed time
 * and rings back, upon which the watch arms again. Documents enter through update(), and
 * acknowledge() records an answer in the store. The clock and any stored last check must be set
 * before start(), because the watch takes both up as it is built.
 */
#include "core/NudgeWatch.h"

#include "domain/answers.h"
#include "store/MemoryKeyValueStore.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::ScopedTimeZone;

namespace {

// March 2026, winter time: Tuesday 10th, Friday 13th, Monday 16th.
Millis tue(int h, int m = 0, int s = 0) {
    return at(2026, 3, 10, h, m, s);
}
Millis wed(int h, int m = 0, int s = 0) {
    return at(2026, 3, 11, h, m, s);
}
Millis fri(int h, int m = 0, int s = 0) {
    return at(2026, 3, 13, h, m, s);
}
Millis mon(int h, int m = 0, int s = 0) {
    return at(2026, 3, 16, h, m, s);
}

// Copies what makeDb returns, so that the settings can be replaced before the document is handed
// on as a Db. It has one project and no entries, so nothing is running.
Db idleDb(NudgeSettings nudge = {}) {
    auto db = std::make_shared<Database>(*makeDb({makeProject("p1", "Client work")}, {}, {}));
    db->settings.nudge = std::move(nudge);
    return db;
}

// Like idleDb, but with an entry begun on Tuesday at 09:00. Its missing end is what makes it count
// as running.
Db runningDb(NudgeSettings nudge = {}) {
    auto db = std::make_shared<Database>(
        *makeDb({makeProject("p1", "Client work")}, {}, {makeEntry("e1", "p1", tue(9), std::nullopt)}));
    db->settings.nudge = std::move(nudge);
    return db;
}

/// What the shell holds armed.
struct Armed {
    Millis due = 0;
    std::string title;
    std::string body;
    // Compares due time and both texts together, so a test that expects an Armed also pins the
    // exact words.
    bool operator==(const Armed&) const = default;
};

// The words armed while no entry is running; runningWords has those for a running one.
const Armed idleWords(Millis due) {
    return {due, "What are you working on?", "Answer and the time since the last check is logged for you."};
}
const Armed runningWords(Millis due) {
    return {due, "Still on the same thing?", "Open Hourglen to confirm, switch or stop."};
}

class NudgeWatchTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the zone comes before the clock,
    // whose first reading is worked out by tue().
    ScopedTimeZone zone{"Europe/London"};
    FakeClock clock{tue(21, 22)};
    MemoryKeyValueStore store;
    FakeShell shell;
    Bridge bridge{&shell};
    // Declared after the clock, store, shell and bridge it works with, so it is destroyed before
    // them.
    std::unique_ptr<NudgeWatch> watch;
    std::vector<Millis> rings;

    // The new watch is built before the assignment destroys the old one, so a test that calls this
    // in a loop briefly has two watches on the same clock, store and bridge.
    void start(const Db& db) { watch = std::make_unique<NudgeWatch>(clock, clock, store, bridge, db); }

    /// Replays the commands sent so far onto the shell's one armed slot.
    std::optional<Armed> armed() {
        // Goes on from the first command not yet replayed. Starting over each time would bring
        // back a nudge that has already rung and been cleared by runUntil.
        for (; m_seen < shell.calls.size(); ++m_seen) {
            const auto& c = shell.calls[m_seen];
            if (c.command == "arm_nudge")
                m_armed = Armed{c.args.at("dueAtMs").as_int64(), std::string(c.args.at("title").as_string()),
                                std::string(c.args.at("body").as_string())};
            else if (c.command == "disarm_nudge")
                m_armed.reset();
        }
        return m_armed;
    }

    /// Lets time pass to `end` as the shell's scheduler would: it rings once at each armed
    /// time, emptying its slot, and the watch re-arms it.
    void runUntil(Millis end) {
        // Each turn handles one armed time. The loop ends when the slot is empty or its time lies
        // after `end`; a nudge due exactly at `end` still rings.
        for (;;) {
            auto a = armed();
            if (!a || a->due > end)
                break;
            clock.advanceTo(a->due);
            // Moving the clock can make the watch send new commands. If the slot now holds
            // something else, the old ring is void and the loop looks again.
            if (armed() != a)
                continue;
            // The clock would not move between two rings for the same moment, so without this stop
            // the loop could go on for ever.
            if (!rings.empty() && rings.back() == clock.now()) {
                ADD_FAILURE() << "armed again for the moment it rang";
                break;
            }
            // Emptied before the shell rings, because the watch may arm the slot again from inside
            // emitNudgeDue() and that must not be wiped.
            m_armed.reset();
            rings.push_back(clock.now());
            shell.emitNudgeDue();
        }
        // Lets the time after the last ring pass as well, so that the watch's own ticks up to
        // `end` take place.
        clock.advanceTo(end);
    }

    /// The commands sent to the shell, from the `from`th on.
    std::vector<std::string> commands(std::size_t from = 0) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < shell.calls.size(); ++i)
            out.push_back(shell.calls[i].command);
        return out;
    }

    // The raw text in the store, not the watch's own idea of the last check, so tests can tell
    // whether an answer was really written.
    std::optional<std::string> stored() { return store.getItem(LAST_NUDGE_AT_KEY).value; }

private:
    std::size_t m_seen = 0;
    std::optional<Armed> m_armed;
};

// The defaults, nothing running, the window open, the last check answered on a Tuesday at 21:22.
TEST_F(NudgeWatchTest, aWorkedEveningAndMorning) {
    // The store is empty, so starting writes the present 21:22 as the last check, and the default
    // 15 minutes lead to 21:37.
    start(idleDb());
    EXPECT_EQ(stored(), std::to_string(tue(21, 22)));
    EXPECT_EQ(armed(), idleWords(tue(21, 37)));

    runUntil(tue(21, 37));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{tue(21, 22)}});

    // Thirty minutes after the last check the card is still a capture reaching back to 21:22, not
    // a gap.
    runUntil(tue(21, 52));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{tue(21, 22)}}) << "exactly two intervals";

    // Fifteen minutes after the ring at 21:52 would be 22:07, inside quiet hours, so the next ring
    // moves past 07:00. The open card goes away as well.
    runUntil(tue(22));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}});
    EXPECT_EQ(watch->status(), NudgeStatus{StatusQuiet{"07:00"}});
    EXPECT_EQ(armed(), idleWords(wed(7, 2)));

    runUntil(wed(7, 14, 45));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}}) << "no card before 07:15";
    // The card speaks for the time since 07:00, not since 21:22: the night is not counted, and a
    // full interval must pass after quiet hours end.
    runUntil(wed(7, 15));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{wed(7)}});

    // The ring at 07:02 brought no card, yet the next one still follows it by 15 minutes, at
    // 07:17.
    runUntil(wed(7, 17));
    EXPECT_EQ(rings, (std::vector<Millis>{tue(21, 37), tue(21, 52), wed(7, 2), wed(7, 17)}));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{wed(7)}});
}

TEST_F(NudgeWatchTest, aMondayMorningAfterAWeekendAsksAboutTheGapSinceQuietHoursEnded) {
    // Stored before start(), because the watch reads the last check as it is built.
    ASSERT_TRUE(store.setItem(LAST_NUDGE_AT_KEY, std::to_string(fri(17))).ok());
    clock.set(mon(8));
    start(idleDb());
    // At 08:00 one hour has passed since quiet hours ended at 07:00. That is more than two
    // intervals of 15 minutes, so the card is a gap of one hour and leaves the weekend out.
    EXPECT_EQ(watch->mode(), (NudgeMode{NudgeGap{mon(7), HOUR}}));
    // An old last check is due at once: the shell rings at its next turn.
    EXPECT_EQ(armed(), idleWords(mon(8)));
}

TEST_F(NudgeWatchTest, theFirstCheckAfterAWeekendIsArmedOnFridayEvening) {
    clock.set(fri(21, 50));
    start(idleDb());
    // Fifteen minutes after 21:50 is 22:05, in quiet hours. Saturday and Sunday are not active
    // days, so the first time left is Monday at 07:00.
    EXPECT_EQ(armed(), idleWords(mon(7)));
    // The window stays hidden all weekend; the shell rings on time regardless.
    runUntil(mon(7, 1));
    EXPECT_EQ(rings, std::vector<Millis>{mon(7)});
}

TEST_F(NudgeWatchTest, aSnoozeBeyondTheSearchIsFoundOnceTheSearchRunsOut) {
    clock.set(tue(10));
    NudgeSettings nudge;
    // The snooze ends ten days after the clock's time, which is beyond DUE_SEARCH_HORIZON_MS. The
    // search finds no due time, and the watch sends a disarm instead of an arm.
    nudge.snoozedUntil = Nullable<Millis>(at(2026, 3, 20, 10));
    start(idleDb(nudge));
    EXPECT_EQ(armed(), std::nullopt);
    EXPECT_EQ(commands(), std::vector<std::string>{"disarm_nudge"});
    // The machine sleeps past the horizon; the first tick after waking looks again.
    clock.sleepUntil(tue(10) + DUE_SEARCH_HORIZON_MS);
    EXPECT_EQ(armed(), idleWords(at(2026, 3, 20, 10)));
}

TEST_F(NudgeWatchTest, nothingIsOfferedDuringASnoozeAndTheFirstCheckCountsFromItsEnd) {
    clock.set(tue(10));
    start(idleDb());
    std::vector<NudgeMode> shown;
    // Collects only the changes that leave a card showing, so a card that appeared for a moment
    // during the snooze would be caught too.
    watch->setOnChange([&] {
        if (kindOf(watch->mode()) != "none")
            shown.push_back(watch->mode());
    });
    // What the controller does with "Snooze 1h".
    Db snoozed = snoozeNudges(idleDb(), 60, clock.now());
    // The snoozed document goes in first and the answer is recorded after it, so the next due time
    // is worked out with the snooze in place.
    watch->update(snoozed);
    watch->acknowledge();
    EXPECT_EQ(watch->status(), NudgeStatus{StatusSnoozed{tue(11)}});

    runUntil(tue(11, 14, 45));
    EXPECT_TRUE(shown.empty());
    runUntil(tue(11, 15));
    // The ring at 11:00 marks the end of the snooze and shows nothing. The card comes one interval
    // later and reaches back to 11:00, not to 10:00.
    EXPECT_EQ(shown, std::vector<NudgeMode>{NudgeCapture{tue(11)}});
    EXPECT_EQ(rings, (std::vector<Millis>{tue(11), tue(11, 15)}));
}

TEST_F(NudgeWatchTest, showMeOneNowObeysEveryRule) {
    struct Row {
        const char* name;
        Millis now;
        NudgeMode mode;
        NudgeStatus status;
    } rows[] = {
        // A first run: the check speaks for the time since the program started, no earlier.
        {"an afternoon", tue(15), NudgeCapture{tue(15)}, StatusDue{}},
        {"quiet hours", tue(23), NudgeNone{}, StatusQuiet{"07:00"}},
        {"a Saturday", at(2026, 3, 14, 12), NudgeNone{}, StatusInactiveDay{6, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Without a stored last check each row is a first run, in which start() stores the row's
        // own time.
        ASSERT_TRUE(store.removeItem(LAST_NUDGE_AT_KEY).ok());
        clock.set(r.now);
        start(idleDb());
        // Asks for a check at once. It skips the wait for the interval, but quiet hours and
        // inactive days still hold it back.
        watch->trigger();
        EXPECT_EQ(watch->mode(), r.mode);
        EXPECT_EQ(watch->status(), r.status);
        // The last answer is left as it was.
        EXPECT_EQ(stored(), std::to_string(r.now));
    }
}

// A test check never reaches back past the last answer nor before the first run, and
// answering it changes only the time since then.
TEST_F(NudgeWatchTest, showMeOneNowLeavesWhatWasAnsweredAlone) {
    using Span = std::pair<Millis, std::optional<Millis>>;
    // In the first row the entry runs from 10:01:35 and was last confirmed at 10:16:25. Answering
    // "nothing" at 10:26:36 ends it at 10:16:25, so the confirmed part stays and the 10 minutes 11
    // seconds since are dropped. In the second row nothing was running, so the pick begins an
    // entry at 10:33, when the folder was opened, and leaves it open.
    struct Row {
        const char* name;
        std::optional<Millis> lastAnswer; // stored; none for a folder opened for the first time
        Millis opened;                    // when the watch starts, and the ledger was begun
        std::optional<Millis> running;    // the running entry's start
        Millis asked;                     // "Show me one now"
        NudgeMode mode;
        NudgeAnswer answer;
        std::vector<Span> entries; // afterwards
    } rows[] = {
        {"Garden answered at 10:16:25, then nothing work-related",
         tue(10, 16, 25),
         tue(9),
         tue(10, 1, 35),
         tue(10, 26, 36),
         NudgeConfirm{tue(10, 16, 25)},
         AnswerNothing{},
         {{tue(10, 1, 35), tue(10, 16, 25)}}},
        {"a folder first opened at 10:33, then a pick",
         std::nullopt,
         tue(10, 33),
         std::nullopt,
         tue(10, 33, 38),
         NudgeCapture{tue(10, 33)},
         AnswerCapture{{"p1", {}, {}}},
         {{tue(10, 33), std::nullopt}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(store.removeItem(LAST_NUDGE_AT_KEY).ok());
        if (r.lastAnswer) {
            ASSERT_TRUE(store.setItem(LAST_NUDGE_AT_KEY, std::to_string(*r.lastAnswer)).ok());
        }
        auto db = std::make_shared<Database>(*idleDb());
        if (r.running)
            db->entries = List<Entry>{makeEntry("e1", "p1", *r.running, std::nullopt)};
        // The ledger begins when the watch starts, so no row has a ledger older than its first
        // run.
        db->createdAt = r.opened;
        clock.set(r.opened);
        start(db);
        // Moved only after start(), so that the watch begins at `opened` and the check is asked
        // for later.
        clock.set(r.asked);
        watch->trigger();
        // Stops the row on a wrong card, because the interval start of this mode is dereferenced
        // below.
        ASSERT_EQ(watch->mode(), r.mode);
        EXPECT_EQ(stored(), std::to_string(r.lastAnswer.value_or(r.opened)));
        // The answer takes two steps: answerNudge works out the new ledger from the card's
        // interval start, and acknowledge() then stores the present time as the last check.
        Db answered = answerNudge(db, r.answer, *intervalStartOf(watch->mode()), r.asked);
        watch->acknowledge();
        std::vector<Span> spans;
        for (const Entry& e : answered->entries)
            spans.emplace_back(e.start, e.end);
        EXPECT_EQ(spans, r.entries);
        EXPECT_EQ(stored(), std::to_string(r.asked));
        EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}});
    }
}

// Quiet hours held the checks back while a timer ran from 01:47 to 01:59; the first check
// once they are turned off asks about what came after the timer, not about an absence.
TEST_F(NudgeWatchTest, theFirstCheckAfterQuietHoursAreTurnedOffLeavesTheTimersStretchAlone) {
    NudgeSettings quiet;
    quiet.intervalMin = 5.0;
    // Differs from `quiet` only in having no quiet hours, so the last update changes nothing but
    // that.
    NudgeSettings off = quiet;
    off.quietFrom = Nullable<std::string>();
    off.quietTo = Nullable<std::string>();
    // Builds the same entry from 01:47 each time, running or ended according to `end`, so that the
    // updates look like one timer being started and stopped.
    auto ledger = [](const NudgeSettings& nudge, Nullable<Millis> end) {
        auto db = std::make_shared<Database>(*idleDb(nudge));
        db->entries = List<Entry>{makeEntry("e1", "p1", tue(1, 47), end)};
        return Db(db);
    };
    clock.set(tue(1, 46));
    start(idleDb(quiet));
    runUntil(tue(1, 47));
    watch->update(ledger(quiet, std::nullopt));
    runUntil(tue(1, 59));
    watch->update(ledger(quiet, tue(1, 59)));
    runUntil(tue(2, 3));
    watch->update(ledger(off, tue(1, 59)));
    // The last check is 17 minutes old, more than two intervals of five. Counted from the timer's
    // end at 01:59 only four minutes have passed, so the card is a capture from there.
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{tue(1, 59)}});
}

TEST_F(NudgeWatchTest, startingOrStoppingATimerReArmsWithTheOtherWords) {
    clock.set(tue(10));
    start(idleDb());
    EXPECT_EQ(armed(), idleWords(tue(10, 15)));
    clock.advance(MINUTE);
    watch->update(runningDb());
    // The running entry began at 09:00, but the due time still counts from the last check at
    // 10:00. Only the words change, and that alone calls for a new arm command.
    EXPECT_EQ(armed(), runningWords(tue(10, 15)));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}});
    clock.advance(MINUTE);
    watch->update(idleDb());
    EXPECT_EQ(armed(), idleWords(tue(10, 15)));
    EXPECT_EQ(commands(), (std::vector<std::string>{"arm_nudge", "arm_nudge", "arm_nudge"}));
}

TEST_F(NudgeWatchTest, theShellIsReArmedOnlyWhenTheDueTimeOrTheRunningStateChanges) {
    clock.set(tue(10));
    start(idleDb());
    // Builds settings that differ from the defaults in what `change` does. A lambda without
    // captures converts to the plain function pointer taken here.
    auto nudge = [](void (*change)(NudgeSettings&)) {
        NudgeSettings s;
        change(s);
        return s;
    };
    // The steps build on one another, as all of them go to the same watch. "Checks on again" must
    // arm because "checks off" cleared the slot, so their order matters.
    struct Step {
        const char* name;
        Db db;
        std::vector<std::string> commands;
    } steps[] = {
        {"the same document again", idleDb(), {}},
        {"answering logs nothing behind",
         idleDb(nudge([](NudgeSettings& s) { s.retroactiveFill = false; })),
         {}},
        {"quiet hours that do not touch the due time",
         idleDb(nudge([](NudgeSettings& s) { s.quietFrom = Nullable<std::string>("23:00"); })),
         {}},
        {"a longer interval", idleDb(nudge([](NudgeSettings& s) { s.intervalMin = 30.0; })), {"arm_nudge"}},
        {"checks off", idleDb(nudge([](NudgeSettings& s) { s.enabled = false; })), {"disarm_nudge"}},
        {"a timer starts while they are off",
         runningDb(nudge([](NudgeSettings& s) { s.enabled = false; })),
         {}},
        {"checks on again, timer running", runningDb(), {"arm_nudge"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Remembers how many commands were sent before the step, so that only those it causes are
        // compared. The seven steps take seven minutes and end at 10:07, before the nudge due at
        // 10:15 could interfere.
        std::size_t sent = shell.calls.size();
        watch->update(step.db);
        // The clock ticks on without touching the shell.
        clock.advance(MINUTE);
        EXPECT_EQ(commands(sent), step.commands);
    }
    EXPECT_EQ(armed(), runningWords(tue(10, 15)));
}

TEST_F(NudgeWatchTest, aFirstRunStartsTheClockInsteadOfAskingAtOnce) {
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        bool firstRun;
    } rows[] = {
        {"nothing stored", std::nullopt, true}, {"empty", "", true},
        {"not a number", "soon", true},         {"not finite", "Infinity", true},
        {"too large", "1e400", true},           {"an hour ago", std::to_string(tue(9)), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A store of its own for each row, so that the time written by one first run is not found
        // by the next.
        MemoryKeyValueStore fresh;
        if (r.stored) {
            ASSERT_TRUE(fresh.setItem(LAST_NUDGE_AT_KEY, *r.stored).ok());
        }
        clock.set(tue(10));
        NudgeWatch w(clock, clock, fresh, bridge, idleDb());
        // Text that gives no finite number counts as nothing stored: the present time is written
        // over it and the first check comes a full interval later. 1e400 is too large for a
        // double.
        if (r.firstRun) {
            EXPECT_EQ(w.lastNudgeAt(), tue(10));
            EXPECT_EQ(fresh.getItem(LAST_NUDGE_AT_KEY).value, std::to_string(tue(10)));
            EXPECT_EQ(w.mode(), NudgeMode{NudgeNone{}});
            EXPECT_EQ(w.status(), NudgeStatus{StatusWaiting{15}});
            EXPECT_EQ(w.dueAt(), tue(10, 15));
        } else {
            EXPECT_EQ(w.lastNudgeAt(), tue(9));
            // Four intervals have passed since 09:00, so a valid old time brings a gap card at
            // once.
            EXPECT_EQ(w.mode(), (NudgeMode{NudgeGap{tue(9), HOUR}}));
        }
    }
}

TEST_F(NudgeWatchTest, aStoreThatCannotBeReadOrWrittenStillStartsTheClock) {
    // Set before start(), so that the first read and the first write both fail. The watch then
    // goes by the last check it holds in memory.
    store.failAll = KvError::Access;
    clock.set(tue(10));
    start(idleDb());
    EXPECT_EQ(watch->lastNudgeAt(), tue(10));
    EXPECT_EQ(watch->dueAt(), tue(10, 15));
}

TEST_F(NudgeWatchTest, aRingShowsTheCheckAtOnceAndAnUnansweredOneRemindsAgain) {
    clock.set(tue(10));
    start(idleDb());
    runUntil(tue(10, 14, 59));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}});
    // The shell rings between two ticks of the watch's own clock.
    clock.set(tue(10, 15, 1));
    shell.emitNudgeDue();
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{tue(10)}});
    EXPECT_EQ(watch->lastFiredAt(), tue(10, 15, 1));
    // The reminder counts from the ring at 10:15:01, not from the last answer at 10:00.
    EXPECT_EQ(armed(), idleWords(tue(10, 30, 1)));

    clock.advanceTo(tue(10, 20));
    // An answer clears the ring and becomes the new last check: 15 minutes from 10:20 replace the
    // reminder at 10:30:01.
    watch->acknowledge();
    EXPECT_EQ(watch->lastFiredAt(), std::nullopt);
    EXPECT_EQ(stored(), std::to_string(tue(10, 20)));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}});
    EXPECT_EQ(armed(), idleWords(tue(10, 35)));
}

TEST_F(NudgeWatchTest, theClockCatchesUpWhenTheWindowIsShownOrFocused) {
    using Refresh = void (NudgeWatch::*)();
    const Refresh refreshes[] = {&NudgeWatch::onVisibilityChanged, &NudgeWatch::onWindowFocused};
    for (Refresh refresh : refreshes) {
        clock.set(tue(10));
        start(idleDb());
        runUntil(tue(10, 14, 59));
        // set() moves the time without a tick, as if the window's timers had been held up. The
        // mode therefore stays at none until the refresh reads the clock again.
        clock.set(tue(10, 15, 1));
        EXPECT_EQ(watch->mode(), NudgeMode{NudgeNone{}});
        (watch.get()->*refresh)();
        EXPECT_EQ(watch->now(), tue(10, 15, 1));
        EXPECT_EQ(watch->mode(), NudgeMode{NudgeCapture{tue(10)}});
    }
}

TEST_F(NudgeWatchTest, aShellThatFailsLeavesTheWatchsOwnClockToBringTheCheck) {
    // With both commands failing, no ring can be expected. The card at 10:15 has to come from the
    // watch's own tick.
    shell.failing = {"arm_nudge", "disarm_nudge"};
    clock.set(tue(10));
    start(runningDb());
    int changes = 0;
    watch->setOnChange([&] { ++changes; });
    clock.advanceTo(tue(10, 15));
    EXPECT_EQ(watch->mode(), NudgeMode{NudgeConfirm{tue(10)}});
    EXPECT_GE(changes, 1);
}

} // namespace
