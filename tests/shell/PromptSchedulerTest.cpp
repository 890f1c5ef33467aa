/*
 * Drives the prompt scheduler in two ways: by hand, with PromptScheduler::turn and invented times,
 * and on real threads with periods of milliseconds. In the first, Turns supplies the times and
 * notes which turn rang. In the second, SchedulerThreadTest passes its own clock and ring
 * callbacks, which count turns and collect rings under one mutex shared with the waiting test. The
 * ringNudge cases log the order in which its callbacks are called. Thread tests wait for a
 * condition, for up to 20 seconds, rather than sleep for a fixed time.
 */
#include "shell/PromptScheduler.h"
#include "shell/TrayTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace hourglen {
namespace {

constexpr Millis TURN = 5000;
constexpr Millis START = 1'700'000'000'000;

ArmedNudge nudge(Millis due, std::string title = "Time check") {
    return {due, std::move(title), "What have you been working on?"};
}

// Runs the scheduler's turns at START + TURN, + 2 TURN, … and records which turn rang what.
struct Turns {
    NudgeSchedule schedule;
    std::vector<std::pair<int, ArmedNudge>> rings;
    int turn = 0;

    void run(int count) {
        for (int i = 0; i < count; ++i) {
            // Counted up first, so the first turn falls at START + 5000, and a later run carries
            // on where the last one stopped.
            ++turn;
            PromptScheduler::turn(schedule, START + turn * TURN,
                                  [&](const ArmedNudge& n) { rings.emplace_back(turn, n); });
        }
    }
};

// Due at START + 15000, exactly the time of turn 3: a prompt rings when the clock equals its due
// time, not only after it. The seven turns left must stay silent.
TEST(PromptSchedulerTest, armedThreeTurnsAheadRingsOnceAtTheThirdTurn) {
    Turns t;
    t.schedule.arm(nudge(START + 3 * TURN));
    t.run(10);
    ASSERT_EQ(t.rings.size(), 1u);
    EXPECT_EQ(t.rings[0], std::make_pair(3, nudge(START + 3 * TURN)));
    EXPECT_EQ(t.schedule.armed(), std::nullopt) << "nothing is armed after ringing";
}

// Turn 2 passes in silence although "first" was due then, as the prompt armed after turn 1 has
// taken its place.
TEST(PromptSchedulerTest, armingAgainReplacesTheEarlierPrompt) {
    Turns t;
    t.schedule.arm(nudge(START + 2 * TURN, "first"));
    t.run(1);
    t.schedule.arm(nudge(START + 4 * TURN, "second"));
    t.run(6);
    ASSERT_EQ(t.rings.size(), 1u);
    EXPECT_EQ(t.rings[0], std::make_pair(4, nudge(START + 4 * TURN, "second")));
}

TEST(PromptSchedulerTest, disarmingBeforeTheTurnMeansItNeverRings) {
    Turns t;
    t.schedule.arm(nudge(START + TURN));
    t.schedule.disarm();
    t.run(5);
    EXPECT_TRUE(t.rings.empty());
}

TEST(PromptSchedulerTest, aPastDueTimeRingsAtTheNextTurn) {
    // A recent time, zero and a negative one: none of them may be taken to mean that nothing is
    // armed.
    for (Millis due : {START - 3 * TURN, Millis{0}, Millis{-5}}) {
        Turns t;
        t.schedule.arm(nudge(due));
        t.run(3);
        ASSERT_EQ(t.rings.size(), 1u) << due;
        EXPECT_EQ(t.rings[0].first, 1) << due;
    }
}

TEST(PromptSchedulerTest, aPromptArmedAfterARingWaitsForItsOwnTime) {
    Turns t;
    t.schedule.arm(nudge(START + TURN, "first"));
    t.run(1);
    t.schedule.arm(nudge(START + 3 * TURN, "second"));
    t.run(4);
    ASSERT_EQ(t.rings.size(), 2u);
    EXPECT_EQ(t.rings[1].first, 3);
    EXPECT_EQ(t.rings[1].second.title, "second");
}

struct RingCase {
    const char* name;
    std::optional<bool> focused;
    bool notified;
};

class RingNudgeTest : public testing::TestWithParam<RingCase> {};

TEST_P(RingNudgeTest, tellsTheCoreFirstAndNotifiesUnlessTheWindowHasFocus) {
    std::vector<std::string> log;
    // The log keeps the order of the calls, so asking about focus before the core is told would
    // fail the test too.
    ringNudge(nudge(START, "Title"), RingActions{[&] { log.push_back("due"); },
                                                 [&] {
                                                     log.push_back("focus?");
                                                     return GetParam().focused;
                                                 },
                                                 [&](const std::string& title, const std::string& body) {
                                                     log.push_back("notify " + title + " / " + body);
                                                 }});
    std::vector<std::string> expected{"due", "focus?"};
    if (GetParam().notified)
        expected.push_back("notify Title / What have you been working on?");
    EXPECT_EQ(log, expected);
}

// The case's name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Focus, RingNudgeTest,
                         testing::Values(RingCase{"focusedWindowGetsNoNotification", true, false},
                                         RingCase{"unfocusedWindowIsNotified", false, true},
                                         RingCase{"unansweredQuestionCountsAsNoFocus", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The real thread, with a period of milliseconds. Each turn reads the clock once, so the
// clock's readings count the turns.
class SchedulerThreadTest : public testing::Test {
protected:
    std::mutex mutex;
    std::condition_variable changed;
    int turns = 0;
    std::vector<ArmedNudge> rings;

    Millis now() {
        std::lock_guard lock(mutex);
        ++turns;
        changed.notify_all();
        return wallClockMs();
    }
    void ring(const ArmedNudge& n) {
        std::lock_guard lock(mutex);
        rings.push_back(n);
        changed.notify_all();
    }
    // pred runs with the mutex held and must not lock it again; false means the 20 seconds went
    // by.
    template <class Pred> bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), pred);
    }
};

TEST_F(SchedulerThreadTest, ringsOnceOnItsOwnThread) {
    constexpr auto period = std::chrono::milliseconds(5);
    NudgeSchedule schedule;
    PromptScheduler scheduler(
        schedule, [this] { return now(); }, [this](const ArmedNudge& n) { ring(n); }, period);
    schedule.arm(nudge(wallClockMs() + 3 * period.count()));

    ASSERT_TRUE(waitFor([&] { return !rings.empty(); }));
    int rangAt = 0;
    {
        std::lock_guard lock(mutex);
        rangAt = turns;
    }
    // Ten more turns give a second ring the chance to show itself.
    ASSERT_TRUE(waitFor([&] { return turns >= rangAt + 10; }));
    // Declared after scheduler and so released before it is destroyed, while its thread may still
    // want the mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(rings.size(), 1u);
}

TEST_F(SchedulerThreadTest, noPromptRingsTwiceWhileCommandsRace) {
    NudgeSchedule schedule;
    {
        PromptScheduler scheduler(
            schedule, [this] { return now(); }, [this](const ArmedNudge& n) { ring(n); },
            std::chrono::milliseconds(1));
        for (int i = 0; i < 2000; ++i) {
            // Due at 0, a prompt can ring at whichever turn comes next, even between arm and
            // disarm. Numbers 0, 3, 6 and so on are disarmed at once.
            schedule.arm(nudge(0, std::to_string(i)));
            if (i % 3 == 0)
                schedule.disarm();
        }
        // Nothing replaces or disarms this one, so it must ring whatever became of the others.
        schedule.arm(nudge(0, "last"));
        ASSERT_TRUE(waitFor([&] { return !rings.empty() && rings.back().title == "last"; }));
    }
    // The scheduler is gone by now, so rings is read without the mutex. Titles may be missing, as
    // prompts were replaced or disarmed, but insert reports false for one seen before.
    std::set<std::string> titles;
    for (const auto& r : rings)
        EXPECT_TRUE(titles.insert(r.title).second) << r.title << " rang twice";
}

TEST(TrayClockThreadTest, redrawsARunningClockTurnAfterTurn) {
    TrayTimer timer;
    timer.set("Report", 0, true, wallClockMs());
    std::mutex mutex;
    std::condition_variable drawn;
    int draws = 0;
    TrayClockThread clock(
        timer,
        [&] {
            std::lock_guard lock(mutex);
            ++draws;
            drawn.notify_all();
        },
        std::chrono::milliseconds(2));
    // wait_for lets go of the mutex while it waits, so the clock's thread can draw. The lock is
    // declared last and is released before clock is destroyed.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(drawn.wait_for(lock, std::chrono::seconds(20), [&] { return draws >= 3; }));
}

TEST(ShellThreadTest, stopsPromptlyWhenDestroyedMidSleep) {
    std::atomic<int> turns = 0;
    {
        // A destructor that slept out the period would hold the test for an hour. The count of 0
        // also requires that no turn is run on the way out.
        ShellThread thread(std::chrono::hours(1), [&] { ++turns; });
    }
    EXPECT_EQ(turns, 0);
}

} // namespace
} // namespace hourglen
