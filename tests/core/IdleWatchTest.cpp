/*
 * Runs an IdleWatch through simulated days and checks which absences it holds for the running
 * entry. A ledger handed to update() decides what is watched; moving the fake clock then lets the
 * watch's timers query the fake shell, and the outcome shows in state(), pending() and the last
 * poll kept in the store. That stored poll outlives a watch, so a new one built on the same store
 * can find a gap left by the one before. The choice of clock call matters: set() moves the time
 * without running timers, while advanceTo() runs those falling due on the way.
 */
#include "core/IdleWatch.h"

#include "store/MemoryKeyValueStore.h"
#include "support/FakeClock.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::ScopedTimeZone;

namespace {

// 10 March 2026, with wed() the day after. London puts its clocks forward on the last Sunday of
// March, so a night between the two loses no hour.
Millis tue(int h, int m = 0, int s = 0) {
    return at(2026, 3, 10, h, m, s);
}
Millis wed(int h, int m = 0, int s = 0) {
    return at(2026, 3, 11, h, m, s);
}

/// A shell that answers the idle counter from a function of the moment, and can run
/// something while it is answering (as a shell that waits on the system may).
class IdleShell final : public Shell {
public:
    std::function<double()> idle = [] { return 0.0; };
    std::function<void()> whileAnswering;
    bool fails = false;
    int queries = 0;
    /// Answers held back, as from a monitor in another process; none are held when false.
    bool answersLater = false;
    std::vector<std::function<void(Reply<double>)>> held;

    void get_idle_seconds_later(std::function<void(Reply<double>)> answer) override {
        if (answersLater)
            held.push_back(std::move(answer));
        else
            answer(get_idle_seconds());
    }
    // The list is emptied before the loop, so an answer that asks again adds to a fresh list
    // instead of the one being walked. The counter is read at release, not at the moment of
    // asking.
    void answerHeld() {
        for (auto& answer : std::exchange(held, {}))
            answer(get_idle_seconds());
    }

    Reply<double> get_idle_seconds() override {
        ++queries;
        // The hook is taken out before it runs, so it fires once and a query made from inside it
        // does not recurse. `fails` and idle() are read afterwards, which lets the hook change the
        // very answer it interrupts.
        if (auto during = std::exchange(whileAnswering, nullptr))
            during();
        if (fails)
            return Reply<double>::fail("no counter");
        return Reply<double>::ok(idle());
    }

    Reply<> arm_nudge(Millis, const std::string&, const std::string&) override { return Reply<>::ok(); }
    Reply<> disarm_nudge() override { return Reply<>::ok(); }
    Reply<> set_tray_timer(const std::string&, Millis, bool) override { return Reply<>::ok(); }
    Reply<> clear_tray_timer() override { return Reply<>::ok(); }
    Reply<> set_tray_title(const std::string&) override { return Reply<>::ok(); }
    Reply<> set_tray_picks(const std::vector<TrayPick>&) override { return Reply<>::ok(); }
    Reply<> focus_window() override { return Reply<>::ok(); }
    Reply<WindowBox> window_box() override { return Reply<WindowBox>::fail("no main window"); }
    Reply<> set_window_size(double, double) override { return Reply<>::ok(); }
    Reply<> set_window_shape(bool, const std::optional<WindowBox>&) override { return Reply<>::ok(); }
    Reply<> write_text_file(const std::string&, const std::string&) override { return Reply<>::ok(); }
    Unsubscribe onTrayCommand(std::function<void(TrayCommand, const std::string&)>) override {
        return [] {};
    }
    Unsubscribe onNudgeDue(std::function<void()>) override {
        return [] {};
    }
    Reply<> hideWindow() override { return Reply<>::ok(); }
    Unsubscribe onWindowGeometry(std::function<void()>) override {
        return [] {};
    }
    Reply<std::optional<std::string>> showSaveDialog(const std::string&,
                                                     const std::optional<std::string>&) override {
        return Reply<std::optional<std::string>>::ok(std::nullopt);
    }
    Reply<bool> notificationPermission(bool) override { return Reply<bool>::ok(false); }
    Reply<bool> windowHasFocus() override { return Reply<bool>::ok(true); }
};

// A break with no end pauses its entry, which itself has not stopped.
Break openBreak(Millis from) {
    return Break{from, std::nullopt, std::nullopt, nullptr};
}

// The database from makeDb() is copied so that its threshold can be set before it is handed out.
// The threshold is in minutes: the default 10 means 600 seconds on the idle counter.
Db ledger(std::vector<Entry> entries, double thresholdMin = 10) {
    auto db = std::make_shared<Database>(
        *makeDb({makeProject("p1", "Client work"), makeProject("p2", "Own")}, {}, std::move(entries)));
    db->settings.idle.thresholdMin = thresholdMin;
    return db;
}

Db running(Id id, Millis start, double thresholdMin = 10) {
    return ledger({makeEntry(std::move(id), "p1", start, std::nullopt)}, thresholdMin);
}

// Member order matters. The zone is set before tue(9) is worked out for the clock, and the watch
// comes last so that it is destroyed first, while the clock, store and bridge it was built with
// still exist.
class IdleWatchTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/London"};
    FakeClock clock{tue(9)};
    MemoryKeyValueStore store;
    IdleShell shell;
    Bridge bridge{&shell};
    std::unique_ptr<IdleWatch> watch = std::make_unique<IdleWatch>(clock, clock, store, bridge);

    /// The person's last input was at `lastInput(now)`.
    void inputAt(std::function<Millis(Millis)> lastInput) {
        // The clock is read at each query, so the counter follows simulated time: a last input at
        // 12:00 gives 590 seconds at 12:09:50 and 610 at 12:10:10.
        shell.idle = [this, lastInput] {
            return static_cast<double>(clock.now() - lastInput(clock.now())) / 1000;
        };
    }
    /// Active until `from`, away until `to`, active since.
    void awayBetween(Millis from, Millis to) {
        // Past `to`, the last input stays at `to` and the counter grows from there. With `to` at
        // 12:45 it reads 10 seconds at 12:45:10, so the absence can end at exactly 12:45; ten
        // minutes after `to` it would reach the default threshold again.
        inputAt([from, to](Millis now) { return now < from ? now : now < to ? from : to; });
    }
    std::optional<std::string> storedPoll() { return store.getItem(LAST_POLL_KEY).value; }
};

// The threshold decides whether there is an absence, not where it begins: the state turns to away
// between 590 and 610 idle seconds, yet dates from 12:00. The two changes are going away and
// coming back; the polls in between report nothing.
TEST_F(IdleWatchTest, anAbsenceIsHeldFromTheLastInputToTheFirstInputAgain) {
    clock.set(tue(11, 0, 10));
    awayBetween(tue(12), tue(12, 45));
    int changes = 0;
    watch->setOnChange([&] { ++changes; });
    watch->update(running("e1", tue(11)));

    clock.advanceTo(tue(12, 9, 50));
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
    clock.advanceTo(tue(12, 10, 10));
    EXPECT_EQ(watch->state(), IdleState{IdleAway{tue(12)}});
    clock.advanceTo(tue(12, 45, 10));
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
    EXPECT_EQ(watch->handle().pending(), (AwayPeriod{tue(12), tue(12, 45), "e1"}));
    EXPECT_EQ(storedPoll(), std::to_string(tue(12, 45, 10)));
    EXPECT_EQ(changes, 2);

    watch->handle().clear();
    EXPECT_EQ(watch->pending(), std::nullopt);
}

// Nothing polls between 23:00 and the wake, so the absence starts at the last poll, whatever the
// counter says. In the second row 700 seconds at 07:30:20 point to 07:18:40, yet the state dates
// from 23:00.
TEST_F(IdleWatchTest, aNightAsleepIsAnAbsenceFromTheLastPoll) {
    struct Row {
        const char* name;
        double atWake;
        std::optional<AwayPeriod> onWaking;
        std::optional<AwayPeriod> later;
    } rows[] = {
        {"someone there at the wake", 5, AwayPeriod{tue(23), wed(7, 30, 15), "e1"},
         AwayPeriod{tue(23), wed(7, 30, 15), "e1"}},
        {"nobody there at the wake", 700, std::nullopt, AwayPeriod{tue(23), wed(7, 45), "e1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        (void)store.removeItem(LAST_POLL_KEY);
        // The clock goes back to Tuesday for the second row, where a poll stored on Wednesday
        // would lie in the future; hence the emptied store and the new watch.
        clock.set(tue(22, 50));
        watch = std::make_unique<IdleWatch>(clock, clock, store, bridge);
        shell.idle = [] { return 0.0; };
        watch->update(running("e1", tue(9)));
        clock.advanceTo(tue(23));

        // Asleep: nothing polls until the machine wakes. Whoever was there at the wake is
        // active from then on; an empty room stays so until 07:45.
        const double atWake = r.atWake;
        shell.idle = [this, atWake] {
            Millis now = clock.now();
            if (now <= wed(7, 30, 20))
                return atWake;
            if (atWake < 600)
                return 0.0;
            return now < wed(7, 45) ? atWake + static_cast<double>(now - wed(7, 30, 20)) / 1000
                                    : static_cast<double>(now - wed(7, 45)) / 1000;
        };
        clock.sleepUntil(wed(7, 30, 20));
        EXPECT_EQ(watch->pending(), r.onWaking);
        if (!r.onWaking) {
            EXPECT_EQ(watch->state(), IdleState{IdleAway{tue(23)}});
        }
        clock.advanceTo(wed(7, 50));
        EXPECT_EQ(watch->pending(), r.later);
    }
}

TEST_F(IdleWatchTest, quittingWithATimerRunningIsNoticedAtTheNextStart) {
    clock.set(tue(17, 30));
    watch->update(running("e1", tue(9)));
    clock.advanceTo(tue(18));
    // Destroying the watch leaves the stored poll at 18:00, unlike a pause, which removes it. The
    // next watch needs it to know where the night began.
    watch.reset(); // quit

    clock.set(wed(9));
    inputAt([](Millis) { return wed(8, 59, 30); });
    watch = std::make_unique<IdleWatch>(clock, clock, store, bridge);
    watch->update(running("e1", tue(9)));
    EXPECT_EQ(storedPoll(), std::to_string(tue(18))) << "the first look keeps the stored poll";
    // update() has not taken a reading in yet; advancing by nothing runs the timer that is already
    // due.
    clock.advance(0);
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(18), wed(8, 59, 30), "e1"}));
}

// If the stored poll survived the pause, the first reading after it would find a last poll at
// 10:30 and could take the break up to 11:30 for an absence.
TEST_F(IdleWatchTest, aPauseForgetsTheLastPollSoTheUntrackedHourIsNoAbsence) {
    clock.set(tue(10));
    watch->update(running("e1", tue(10)));
    clock.advanceTo(tue(10, 30));
    EXPECT_EQ(storedPoll(), std::to_string(tue(10, 30)));

    watch->update(ledger({makeEntry("e1", "p1", tue(10), std::nullopt, {openBreak(tue(10, 30))})}));
    EXPECT_FALSE(watch->watching());
    EXPECT_EQ(storedPoll(), std::nullopt);
    int queries = shell.queries;
    clock.advanceTo(tue(11, 30));
    EXPECT_EQ(shell.queries, queries);

    watch->update(
        ledger({makeEntry("e1", "p1", tue(10), std::nullopt, {{tue(10, 30), tue(11, 30), {}, {}}})}));
    clock.advanceTo(tue(11, 35));
    EXPECT_EQ(watch->pending(), std::nullopt);
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
}

TEST_F(IdleWatchTest, aReadingAnsweredAfterWatchingStoppedIsDiscarded) {
    // Left running overnight from a previous run: the first reading would report the night.
    ASSERT_TRUE(store.setItem(LAST_POLL_KEY, std::to_string(tue(1))).ok());
    // Pauses the entry while its first reading is being answered. The store must end up empty as
    // well: a discarded reading may not write its own time back after the pause has removed the
    // last poll.
    shell.whileAnswering = [this] {
        watch->update(ledger({makeEntry("e1", "p1", tue(8), std::nullopt, {openBreak(tue(9))})}));
    };
    watch->update(running("e1", tue(8)));
    clock.advanceTo(tue(9, 5));
    EXPECT_EQ(watch->pending(), std::nullopt);
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
    EXPECT_EQ(storedPoll(), std::nullopt);
    EXPECT_EQ(shell.queries, 1);
}

TEST_F(IdleWatchTest, aReadingAnsweredAfterWatchingRestartedForAnotherEntryIsDiscarded) {
    // The reading in flight says "away for a quarter of an hour"; every later one says "here".
    bool inFlight = false;
    shell.idle = [&inFlight] { return std::exchange(inFlight, false) ? 900.0 : 0.0; };
    shell.whileAnswering = [&] {
        watch->update(running("e2", tue(8, 30)));
        // Set only after update(), so that a query made by update() itself could not use it up.
        // The interrupted answer then says 900 seconds, a last input at 08:45, which would make e2
        // look away if it were taken in.
        inFlight = true;
    };
    watch->update(running("e1", tue(8)));
    clock.advanceTo(tue(9, 5));
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
    EXPECT_EQ(watch->pending(), std::nullopt);
    EXPECT_TRUE(watch->watching());
    EXPECT_EQ(storedPoll(), std::to_string(tue(9, 5)));
}

TEST_F(IdleWatchTest, aNewThresholdRestartsPollingButKeepsTheAbsenceUnderWay) {
    clock.set(tue(11, 59));
    awayBetween(tue(12), tue(12, 30));
    watch->update(running("e1", tue(9)));
    clock.advanceTo(tue(12, 10));
    // Exactly 600 idle seconds at 12:10 already count as away, so the threshold is inclusive.
    ASSERT_EQ(watch->state(), IdleState{IdleAway{tue(12)}});

    // The reading in flight when the threshold changes says "back"; it belongs to the old
    // watch and is dropped, and the new one finds the person still away.
    auto away = shell.idle;
    bool backOnce = false;
    // Gives a single 0 once the flag is set, then follows the earlier function again. Taken in,
    // that 0 would end the absence near 12:10 and leave it pending.
    shell.idle = [&backOnce, away] { return std::exchange(backOnce, false) ? 0.0 : away(); };
    shell.whileAnswering = [&] {
        watch->update(running("e1", tue(9), 5));
        backOnce = true;
    };
    clock.advanceTo(tue(12, 10, 20));
    EXPECT_EQ(watch->pending(), std::nullopt);
    EXPECT_EQ(watch->state(), IdleState{IdleAway{tue(12)}});

    clock.advanceTo(tue(12, 31));
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(12), tue(12, 30), "e1"}));
}

// The second absence, 13:00 to 13:30, is long enough to count, but the first is still unanswered
// and must be neither replaced nor stretched. It ends at 12:45:10 because this input function
// returns the present moment once someone is back, and that is the first poll to see it.
TEST_F(IdleWatchTest, aSecondAbsenceWaitsBehindTheFirst) {
    clock.set(tue(11, 0, 10));
    inputAt([](Millis now) {
        if (now >= tue(12) && now < tue(12, 45))
            return tue(12);
        if (now >= tue(13) && now < tue(13, 30))
            return tue(13);
        return now;
    });
    watch->update(running("e1", tue(11)));
    clock.advanceTo(tue(13, 40));
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(12), tue(12, 45, 10), "e1"}));
}

// With an unreadable last poll and no idle count there is nothing to build an absence on. Polling
// has to go on regardless: more than 300 queries in 7200 seconds means under 24 seconds between
// them on average.
TEST_F(IdleWatchTest, aFailedOrUnreadableReadingInventsNoAbsence) {
    ASSERT_TRUE(store.setItem(LAST_POLL_KEY, "yesterday").ok());
    shell.fails = true;
    clock.set(tue(10));
    watch->update(running("e1", tue(9)));
    clock.advanceTo(tue(12));
    EXPECT_EQ(watch->pending(), std::nullopt);
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
    EXPECT_GT(shell.queries, 300);
}

// An absence belongs to the entry that ran during it.

TEST_F(IdleWatchTest, anAbsenceIsDroppedWhenItsEntryStopsAndNeverMovesToTheNext) {
    clock.set(tue(11, 0, 10));
    awayBetween(tue(12), tue(12, 45));
    watch->update(running("e1", tue(11)));
    clock.advanceTo(tue(12, 45, 10));
    ASSERT_TRUE(watch->pending());

    // Paused, it still runs and still owes the answer.
    watch->update(ledger({makeEntry("e1", "p1", tue(11), std::nullopt, {openBreak(tue(12, 46))})}));
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(12), tue(12, 45), "e1"}));

    // Stopped from the widget while the card waited for the full window, then another started.
    watch->update(ledger({makeEntry("e1", "p1", tue(11), tue(12, 47))}));
    EXPECT_EQ(watch->pending(), std::nullopt);
    watch->update(
        ledger({makeEntry("e1", "p1", tue(11), tue(12, 47)), makeEntry("e2", "p2", tue(13), std::nullopt)}));
    EXPECT_EQ(watch->pending(), std::nullopt);
}

// The absence starts at the later of the stored poll, 08:00, and the entry's start, and ends at
// the last input, which is 09:00 as the counter reads 0. A start at 08:30 gives 08:30 to 09:00; a
// start at 09:00 leaves nothing to hold.
TEST_F(IdleWatchTest, anAbsenceNeverReachesBackBeforeItsEntryStarted) {
    struct Row {
        const char* name;
        Millis entryStart;
        std::optional<AwayPeriod> pending;
    } rows[] = {
        {"started before the last poll", tue(7), AwayPeriod{tue(8), tue(9), "e1"}},
        {"started while the program was closed", tue(8, 30), AwayPeriod{tue(8, 30), tue(9), "e1"}},
        {"started just now", tue(9), std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(store.setItem(LAST_POLL_KEY, std::to_string(tue(8))).ok());
        clock.set(tue(9));
        watch = std::make_unique<IdleWatch>(clock, clock, store, bridge);
        watch->update(running("e1", r.entryStart));
        clock.advance(0);
        EXPECT_EQ(watch->pending(), r.pending);
    }
}

// update() trims an absence already held, with no new reading: 12:00 to 12:45 becomes 12:30 to
// 12:45, and a start at 12:50, past its end, removes it.
TEST_F(IdleWatchTest, movingTheRunningEntrysStartCutsThePendingAbsence) {
    clock.set(tue(11, 0, 10));
    awayBetween(tue(12), tue(12, 45));
    watch->update(running("e1", tue(11)));
    clock.advanceTo(tue(12, 45, 10));

    watch->update(running("e1", tue(12, 30)));
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(12, 30), tue(12, 45), "e1"}));
    watch->update(running("e1", tue(12, 50)));
    EXPECT_EQ(watch->pending(), std::nullopt);
}

// Unlike a new threshold, a new entry drops both the absence under way and the stored poll. The
// next readings still show no input since 12:00, but e2 began at 12:20, so its absence starts
// there.
TEST_F(IdleWatchTest, switchingEntriesStartsAFreshWatch) {
    clock.set(tue(11, 0, 10));
    awayBetween(tue(12), tue(12, 45));
    watch->update(running("e1", tue(11)));
    clock.advanceTo(tue(12, 15));
    ASSERT_EQ(watch->state(), IdleState{IdleAway{tue(12)}});
    clock.advanceTo(tue(12, 20));

    // Another entry begins without anyone at the machine (from the command line, say).
    watch->update(ledger(
        {makeEntry("e1", "p1", tue(11), tue(12, 20)), makeEntry("e2", "p2", tue(12, 20), std::nullopt)}));
    EXPECT_EQ(watch->state(), IDLE_ACTIVE);
    EXPECT_EQ(storedPoll(), std::nullopt);
    clock.advanceTo(tue(12, 46));
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(12, 20), tue(12, 45), "e2"}));
}

TEST_F(IdleWatchTest, wakingReadsTheCounterAtOnceSoTheNightIsHeldBeforeAnythingElseIsAsked) {
    clock.set(tue(22));
    watch->update(running("e1", tue(21)));
    clock.advanceTo(tue(23));
    // Asleep until 07:30: the wall clock moves and no timer runs. Someone is at the keys.
    clock.set(wed(7, 30));
    inputAt([](Millis now) { return now - 5000; });
    int after = 0;
    // No timer has run since the clock was set, so this call alone brings the reading. Its
    // callback runs once the reading is taken in, so what follows can already see the night as
    // pending.
    watch->pollNow([&] {
        ++after;
        EXPECT_TRUE(watch->pending().has_value()) << "the reading is taken in before what follows";
    });
    EXPECT_EQ(after, 1);
    // The last poll before the night was at 23:00.
    EXPECT_EQ(watch->pending(), (AwayPeriod{tue(23), wed(7, 29, 55), "e1"}));
}

// The callback given to pollNow() runs once in both cases, even when the answer is discarded, so
// whatever waits on it still goes ahead after the entry has stopped.
TEST_F(IdleWatchTest, aReadingAnsweredLaterCountsOnlyForTheWatchThatAskedForIt) {
    struct Case {
        const char* what;
        bool stopBeforeTheAnswer;
        bool pending;
    };
    for (const Case& c :
         {Case{"still watching", false, true}, Case{"the entry stopped meanwhile", true, false}}) {
        SCOPED_TRACE(c.what);
        (void)store.removeItem(LAST_POLL_KEY);
        watch = std::make_unique<IdleWatch>(clock, clock, store, bridge);
        clock.set(tue(22));
        watch->update(running("e1", tue(21)));
        clock.advanceTo(tue(23));
        // Switched on only now, so the polls up to 23:00 are answered at once and the one from
        // pollNow() is held.
        shell.answersLater = true;
        clock.set(wed(7, 30));
        inputAt([](Millis now) { return now - 5000; });
        int after = 0;
        watch->pollNow([&] { ++after; });
        EXPECT_EQ(after, 0) << "nothing waits for the answer";
        if (c.stopBeforeTheAnswer)
            watch->update(ledger({makeEntry("e1", "p1", tue(21), wed(7, 30))}));
        shell.answerHeld();
        shell.answersLater = false;
        EXPECT_EQ(after, 1);
        EXPECT_EQ(watch->pending().has_value(), c.pending);
    }
}

} // namespace
