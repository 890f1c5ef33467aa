/*
 * Covers the tray clock from stored facts to drawn title. TrayTimer keeps the latest facts and
 * hands them out as a TrayClockState, renderClock turns such a state and a given time into text,
 * and TrayClockThread::turn draws while the timer ticks. Times are passed in as plain millisecond
 * values, so these tests neither sleep nor start a thread. One last test reads the real clock.
 */
#include "shell/TrayTimer.h"
#include "shell/PromptScheduler.h"

#include <gtest/gtest.h>

#include <limits>

namespace hourglen {
namespace {

constexpr Millis SECOND = 1000;
// A fixed instant keeps the expected titles independent of the machine's clock.
constexpr Millis NOW = 1'700'000'000'000;

struct ClockCase {
    const char* name;
    std::optional<TrayClockState> state;
    Millis now;
    std::string title;
};

// The time shown is workedMs plus whatever has passed since anchorMs. The braces follow the field
// order of TrayClockState, which differs from the order of the parameters.
TrayClockState running(Millis workedMs, Millis anchorMs, std::string label = "Client report") {
    return {true, anchorMs, std::move(label), workedMs};
}
// A paused state has anchor 0, the same as TrayTimer stores, and its total stands still.
TrayClockState paused(Millis workedMs, std::string label = "Client report") {
    return {false, 0, std::move(label), workedMs};
}

class RenderClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(RenderClockTest, drawsTheTitle) {
    EXPECT_EQ(renderClock(GetParam().state, GetParam().now), GetParam().title);
}

// Minutes round to the nearest, with halves going up: 10m worked plus 20m 31s since the anchor is
// 30m 31s, shown as 31m. Rounding comes before the split into hours, so 59m 30s becomes 1h and not
// 60m. A clock set back by an hour would give a negative total, which shows as 0m. The largest
// Millis leaves 12m 55s past the hour and must round to 13m without overflowing when the rounding
// is done.
INSTANTIATE_TEST_SUITE_P(
    Examples, RenderClockTest,
    testing::Values(
        ClockCase{"twentyNineSecondsShowNoMinute", running(29 * SECOND, NOW), NOW, "0m · Client report"},
        ClockCase{"halfAMinuteRoundsUp", running(30 * SECOND, NOW), NOW, "1m · Client report"},
        ClockCase{"justUnderTheHour", running(59 * MINUTE + 29 * SECOND, NOW), NOW, "59m · Client report"},
        ClockCase{"halfAMinuteBeforeTheHourIsTheHour", running(59 * MINUTE + 30 * SECOND, NOW), NOW,
                  "1h · Client report"},
        ClockCase{"hourAndAHalf", running(90 * MINUTE, NOW), NOW, "1h 30m · Client report"},
        ClockCase{"pausedShowsTheBars", paused(65 * MINUTE), NOW, "\u2759\u2759 1h 5m · Client report"},
        ClockCase{"pausedOnTheHourHasNoMinutes", paused(HOUR), NOW, "\u2759\u2759 1h · Client report"},
        ClockCase{"clearedIsEmpty", std::nullopt, NOW, ""},
        ClockCase{"emptyLabelEndsInTheDot", running(0, NOW, ""), NOW, "0m · "},
        ClockCase{"runningCountsFromTheAnchor", running(10 * MINUTE, NOW), NOW + 20 * MINUTE + 31 * SECOND,
                  "31m · Client report"},
        ClockCase{"pausedIgnoresTheClock", paused(5 * MINUTE), NOW + 3 * HOUR,
                  "\u2759\u2759 5m · Client report"},
        ClockCase{"clockSetBackShowsNothingWorked", running(MINUTE, NOW), NOW - HOUR, "0m · Client report"},
        ClockCase{"manyDays", running(0, NOW), NOW + 50 * HOUR + 59 * MINUTE + 59 * SECOND,
                  "51h · Client report"},
        ClockCase{"longLabelsAreShownWhole", paused(0, std::string(300, 'x')), NOW,
                  "\u2759\u2759 0m · " + std::string(300, 'x')},
        ClockCase{"hugeTotalsDoNotOverflow", paused(std::numeric_limits<Millis>::max()), NOW,
                  "\u2759\u2759 2562047788015h 13m · Client report"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayTimerTest, holdsTheLatestFactsAnchoredAtTheirArrival) {
    TrayTimer timer;
    EXPECT_EQ(timer.snapshot(), std::nullopt);
    EXPECT_FALSE(timer.isTicking());

    timer.set("Report", 5 * MINUTE, true, NOW);
    EXPECT_EQ(timer.snapshot(), (TrayClockState{true, NOW, "Report", 5 * MINUTE}));
    EXPECT_TRUE(timer.isTicking());

    // Pausing replaces the total with the new one and resets the anchor to 0, even though a time
    // is passed in.
    timer.set("Report", 6 * MINUTE, false, NOW + MINUTE);
    EXPECT_EQ(timer.snapshot(), (TrayClockState{false, 0, "Report", 6 * MINUTE}));
    EXPECT_FALSE(timer.isTicking());

    timer.clear();
    EXPECT_EQ(timer.snapshot(), std::nullopt);
}

// Calls turn directly, so each step is one pass with no waiting. Its result tells whether it drew,
// and the final count confirms that one pass of the four did.
TEST(TrayTimerTest, theClockThreadDrawsOnlyWhileATimerTicks) {
    TrayTimer timer;
    int draws = 0;
    auto draw = [&] { ++draws; };
    EXPECT_FALSE(TrayClockThread::turn(timer, draw)) << "nothing held";
    timer.set("Report", 0, false, NOW);
    EXPECT_FALSE(TrayClockThread::turn(timer, draw)) << "paused";
    // The total is 0 here as it was when paused, so the running flag alone decides.
    timer.set("Report", 0, true, NOW);
    EXPECT_TRUE(TrayClockThread::turn(timer, draw));
    timer.clear();
    EXPECT_FALSE(TrayClockThread::turn(timer, draw)) << "cleared";
    EXPECT_EQ(draws, 1);
}

TEST(TrayTimerTest, theWallClockIsWholeMillisecondsSinceTheEpoch) {
    // Read first, so the other clock can't be behind it. The one-minute margin allows for a slow
    // machine yet still catches a wrong unit.
    Millis before = systemNow();
    Millis now = wallClockMs();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 60 * SECOND);
}

} // namespace
} // namespace hourglen
