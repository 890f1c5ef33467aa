/*
 * Feeds readings of the idle counter to detectReturn and checks the state and the ended absence it
 * gives back. The main test is a table of scenarios in which the state returned for one reading
 * goes in with the next, so their order matters. An absence can come from two sources: a large
 * idle count, or a gap since the last poll long enough to mean sleep. The other tests pin the
 * limit for such a gap, an absence that would have no length, and the names of the two states.
 */
#include "domain/away.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::ScopedTimeZone;

namespace {

constexpr Millis TEN_MINUTES = 10 * MINUTE;

Millis tue(int h, int m = 0, int s = 0) {
    return at(2026, 3, 10, h, m, s);
}
Millis wed(int h, int m = 0, int s = 0) {
    return at(2026, 3, 11, h, m, s);
}

/// One reading of the idle counter and what it must conclude.
struct Reading {
    // Empty when there was no earlier poll, in which case there is no gap to judge for sleep.
    std::optional<Millis> lastPollAt;
    Millis now;
    double idleSeconds;
    IdleState state;
    std::optional<AwayPeriod> ended;
};

struct Scenario {
    const char* name;
    Millis thresholdMs;
    std::vector<Reading> readings;
};

// Returns an optional so that a row can hold either an absence or std::nullopt, and both compare
// directly with ReturnDetection::ended.
std::optional<AwayPeriod> period(Millis from, Millis to) {
    return AwayPeriod{from, to, {}};
}

class AwayTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the zone is in place before a body calls
    // tue or wed and is released after it.
    ScopedTimeZone zone{"Europe/London"};
};

// Each scenario feeds its readings in order, each starting from the state the last one left.
TEST_F(AwayTest, readingsInOrderNoticeAbsencesAndReturns) {
    // The last input is now minus idleSeconds: 12:10:05 less 605 seconds gives 12:00. After a
    // sleep gap the absence starts at the last poll instead, so 23:00 stands although 07:30:20
    // less 700 seconds is 07:18:40.
    const Scenario scenarios[] = {
        {"away for lunch",
         TEN_MINUTES,
         {
             {tue(12, 9, 45), tue(12, 10, 5), 605, IdleAway{tue(12)}, std::nullopt},
             {tue(12, 30, 5), tue(12, 30, 25), 1825, IdleAway{tue(12)}, std::nullopt},
             {tue(12, 44, 50), tue(12, 45, 10), 10, IDLE_ACTIVE, period(tue(12), tue(12, 45))},
         }},
        {"asleep overnight, back at the wake",
         TEN_MINUTES,
         {
             {tue(22, 59, 40), tue(23), 3, IDLE_ACTIVE, std::nullopt},
             {tue(23), wed(7, 30, 20), 5, IDLE_ACTIVE, period(tue(23), wed(7, 30, 15))},
         }},
        {"asleep overnight, nobody there at the wake",
         TEN_MINUTES,
         {
             {tue(23), wed(7, 30, 20), 700, IdleAway{tue(23)}, std::nullopt},
             {wed(7, 30, 20), wed(7, 30, 40), 720, IdleAway{tue(23)}, std::nullopt},
             {wed(7, 44, 40), wed(7, 45), 3, IDLE_ACTIVE, period(tue(23), wed(7, 44, 57))},
         }},
        {"a brief wake in the night",
         TEN_MINUTES,
         {
             {tue(23), wed(3, 0, 20), 14'400, IdleAway{tue(23)}, std::nullopt},
             {wed(3, 0, 20), wed(7, 30, 20), 5, IDLE_ACTIVE, period(tue(23), wed(7, 30, 15))},
         }},
        {"quit at six, started at nine",
         TEN_MINUTES,
         {
             {tue(18), wed(9), 30, IDLE_ACTIVE, period(tue(18), wed(8, 59, 30))},
         }},
        {"a gap of 50 seconds under a 10-minute threshold",
         TEN_MINUTES,
         {
             {tue(10), tue(10, 0, 50), 0, IDLE_ACTIVE, std::nullopt},
         }},
        {"a gap of exactly 60 seconds under a 30-second threshold",
         30'000,
         {
             {tue(10), tue(10, 1), 0, IDLE_ACTIVE, std::nullopt},
         }},
        {"a gap of 61 seconds under a 30-second threshold",
         30'000,
         {
             {tue(10), tue(10, 1, 1), 0, IDLE_ACTIVE, period(tue(10), tue(10, 1, 1))},
         }},
        {"an unreadable counter counts as present",
         TEN_MINUTES,
         {
             {tue(12), tue(12, 0, 20), -40, IDLE_ACTIVE, std::nullopt},
             {tue(12, 0, 20), tue(12, 0, 40), std::numeric_limits<double>::quiet_NaN(), IDLE_ACTIVE,
              std::nullopt},
         }},
        {"the first reading after watching starts",
         TEN_MINUTES,
         {
             {std::nullopt, tue(12), 900, IdleAway{tue(11, 45)}, std::nullopt},
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        IdleState state = IDLE_ACTIVE;
        for (std::size_t i = 0; i < scenario.readings.size(); ++i) {
            const Reading& r = scenario.readings[i];
            ReturnDetection seen =
                detectReturn(state, r.idleSeconds, scenario.thresholdMs, r.now, r.lastPollAt);
            EXPECT_EQ(seen.state, r.state) << "reading " << i;
            EXPECT_EQ(seen.ended, r.ended) << "reading " << i;
            // Carries on from the state returned, not the one expected, so a wrong state can also
            // fail the readings after it.
            state = seen.state;
        }
    }
}

TEST_F(AwayTest, theSleptThresholdFollowsThePollInterval) {
    // With polls every 5 seconds and a 10-second threshold, 16 seconds without a poll is sleep.
    auto seen = detectReturn(IDLE_ACTIVE, 0, 10'000, tue(10, 0, 16), tue(10), 5'000);
    EXPECT_EQ(seen.ended, period(tue(10), tue(10, 0, 16)));
    // Fifteen seconds is exactly three intervals and does not yet count as sleep.
    seen = detectReturn(IDLE_ACTIVE, 0, 10'000, tue(10, 0, 15), tue(10), 5'000);
    EXPECT_EQ(seen.ended, std::nullopt);
}

TEST_F(AwayTest, aReturnNoLaterThanTheAbsenceBeganReportsNothing) {
    // Raised from 10 to 20 minutes while away: the counter now reads below the threshold,
    // yet the last input is the absence's own start.
    auto seen = detectReturn(IdleAway{tue(12)}, 650, 20 * MINUTE, tue(12, 10, 50), tue(12, 10, 30));
    // 12:10:50 less 650 seconds is 12:00, so the absence would have no length: the state turns
    // active and no period is given. The outer parentheses keep the comma inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(seen, (ReturnDetection{IDLE_ACTIVE, std::nullopt}));
}

TEST_F(AwayTest, statesNameTheirKinds) {
    EXPECT_EQ(kindOf(IDLE_ACTIVE), "active");
    EXPECT_EQ(kindOf(IdleState{IdleAway{tue(9)}}), "away");
}

} // namespace
