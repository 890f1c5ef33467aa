/*
 * Checks the arithmetic and lookups on entries, breaks and settings that the timer rests on.
 * Worked time is tested as a table of cases, each giving an entry, the instant it is read at and
 * the expected result. The search for a running entry is tested for its order and for answers
 * carried over between lists. The last tests pin the default settings and show that changing one
 * database's settings leaves the others alone.
 */
#include "domain/types.h"

#include <gtest/gtest.h>

using namespace hourglen;

namespace {

constexpr Millis T0 = 1'760'000'000'000; // a fixed instant; 09:00 in these tests
Millis m(int minutes) {
    return T0 + minutes * MINUTE;
}

// An end of nullopt makes a running entry. The id is "e1" for all of them, so a test that must
// tell entries apart sets its own.
Entry entry(Millis start, Nullable<Millis> end, std::vector<Break> breaks = {}) {
    Entry e;
    e.id = "e1";
    e.projectId = "p1";
    e.start = start;
    e.end = end;
    e.breaks = std::move(breaks);
    return e;
}

// The name also becomes part of the test's name, so it must be unique among the rows and hold only
// letters, digits and underscores.
struct DurationCase {
    const char* name;
    Entry entry;
    Millis now;
    Millis expected;
    bool paused;

    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the
    // struct's raw bytes.
    friend void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }
};

class DurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationTest, givesWorkedTime) {
    const DurationCase& c = GetParam();
    EXPECT_EQ(entryDuration(c.entry, c.now), c.expected);
    EXPECT_EQ(isPaused(c.entry), c.paused);
}

// An open break grows along with now, so a paused entry stays at 40 minutes whether read at m(60)
// or m(90). Closed entries ignore now: two breaks leave 60 - 10 - 5 = 45. Breaks of 20 and 25
// minutes in a span of 30 give 0, not a negative time. An open break in a closed entry runs to the
// entry's end, 60 - 10 = 50, and does not count as paused.
INSTANTIATE_TEST_SUITE_P(
    TypesTest, DurationTest,
    ::testing::Values(
        DurationCase{"pausedAt0940ReadAt1000", entry(m(0), std::nullopt, {{m(40), std::nullopt, {}, {}}}),
                     m(60), 40 * MINUTE, true},
        DurationCase{"pausedAt0940ReadAt1030", entry(m(0), std::nullopt, {{m(40), std::nullopt, {}, {}}}),
                     m(90), 40 * MINUTE, true},
        DurationCase{"twoClosedBreaks", entry(m(0), m(60), {{m(10), m(20), {}, {}}, {m(30), m(35), {}, {}}}),
                     m(500), 45 * MINUTE, false},
        DurationCase{"endBeforeStart", entry(m(60), m(0), {{m(10), m(20), {}, {}}}), m(500), 0, false},
        DurationCase{"breaksLongerThanSpan",
                     entry(m(0), m(30), {{m(0), m(20), {}, {}}, {m(5), m(30), {}, {}}}), m(500), 0, false},
        DurationCase{"closedEntryWithOpenBreak", entry(m(0), m(60), {{m(50), std::nullopt, {}, {}}}), m(500),
                     50 * MINUTE, false},
        DurationCase{"runningGrowsWithNow", entry(m(0), std::nullopt), m(25), 25 * MINUTE, false}),
    [](const auto& info) { return info.param.name; });

TEST(TypesTest, breaksIgnoreNegativeSpans) {
    // The first break would be -5 minutes and counts as 0; the open one runs from m(20) to the
    // given m(30). Adding the negative span would give 5 instead of 10.
    std::vector<Break> breaks{{m(10), m(5), {}, {}}, {m(20), std::nullopt, {}, {}}};
    EXPECT_EQ(breaksMs(breaks, m(30)), 10 * MINUTE);
}

TEST(TypesTest, findRunningTakesTheFirstInListOrder) {
    Entry a = entry(m(0), m(10));
    Entry b = entry(m(20), std::nullopt);
    b.id = "b";
    Entry c = entry(m(5), std::nullopt);
    c.id = "c";
    List<Entry> entries{a, b, c};
    ASSERT_NE(findRunning(entries), nullptr);
    // c started earlier, at m(5), but b stands before it in the list, and position decides.
    EXPECT_EQ(findRunning(entries)->id, "b");
    EXPECT_EQ(findRunningIndex(entries), 1u);
    EXPECT_EQ(findRunning(List<Entry>{a}), nullptr);
}

// The last answer is kept for the list it was worked out on; a list made afterwards, even one
// that takes the same place in memory, is looked through again.
TEST(TypesTest, findRunningAnswersEachListItself) {
    const Entry done = entry(m(0), m(10));
    Entry running = entry(m(20), std::nullopt);
    running.id = "r";
    // Lists are made and dropped on each round, which gives later ones the chance to land at an
    // address used before.
    for (int round = 0; round < 50; ++round) {
        const List<Entry> stopped{done, done};
        ASSERT_EQ(findRunning(stopped), nullptr) << round;
        // Asked twice on purpose, so that the second answer can come from the kept one.
        ASSERT_EQ(findRunning(stopped), nullptr) << round;
        const List<Entry> started = stopped.pushed(running);
        ASSERT_EQ(findRunningIndex(started), 2u) << round;
        ASSERT_EQ(findRunningIndex(stopped), 2u) << round; // none: its own size
        const List<Entry> changed = started.with(0, running);
        // Two entries run here, at 0 and 2; the first wins.
        ASSERT_EQ(findRunningIndex(changed), 0u) << round;
        // Without its last entry the list holds two finished ones, so 2 is again its size and
        // means none.
        ASSERT_EQ(findRunningIndex(started.without(2)), 2u) << round;
    }
}

TEST(TypesTest, emptyDatabasesShareNoSettings) {
    Db a = emptyDatabase(T0);
    Db b = emptyDatabase(T0);
    EXPECT_EQ(a->settings, b->settings);
    EXPECT_EQ(a->schemaVersion, 3);
    EXPECT_EQ(a->createdAt, T0);
    EXPECT_EQ(a->updatedAt, T0);
    // Changes a nested setting in a copy of a. Both the defaults and b must still read 15.
    auto changed = std::make_shared<Database>(*a);
    changed->settings.nudge.intervalMin = 30.0;
    EXPECT_EQ(DEFAULT_SETTINGS.nudge.intervalMin, 15.0);
    EXPECT_EQ(b->settings.nudge.intervalMin, 15.0);
}

TEST(TypesTest, defaultSettingsAreTheStoredDefaults) {
    const Settings& s = DEFAULT_SETTINGS;
    EXPECT_EQ(s.theme, ThemeChoice::System);
    EXPECT_EQ(s.style, StyleChoice::Ledger);
    EXPECT_EQ(s.weekStartsOn, 1);
    EXPECT_EQ(s.dayTargetHours, 8.0);
    EXPECT_EQ(s.nudge.quietFrom, Nullable<std::string>("22:00"));
    EXPECT_EQ(s.nudge.quietTo, Nullable<std::string>("07:00"));
    EXPECT_EQ(s.nudge.activeDays, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.idle.thresholdMin, 10.0);
    // Present but empty: the expected value is a Maybe built from an empty Nullable, not an empty
    // Maybe.
    EXPECT_EQ(s.window.full, Maybe<Nullable<WindowBox>>(Nullable<WindowBox>()));
}

} // namespace
