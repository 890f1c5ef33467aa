/*
 * Checks the functions that read typed clock times and target hours, toggle a ticked day, name
 * weekdays and word the status line. The readers are run over tables of typed text, where an empty
 * optional stands for text that is refused. The tests share no state and may run in any order.
 */
#include "ui/viewmodels/SettingsWords.h"

#include <gtest/gtest.h>

using namespace hourglen;

namespace {

struct ClockCase {
    const char* typed;
    std::optional<std::string> read;
};

class ReadClockTimeTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ReadClockTimeTest, readsAClockTimeAsStored) {
    EXPECT_EQ(readClockTime(GetParam().typed), GetParam().read) << GetParam().typed;
}

// The hour may have one or two digits and is padded to two, so "7:00" reads as "07:00", but the
// minutes need exactly two. Surrounding blanks, the no-break space included, are dropped. 23:60
// and 24:00 are just out of range.
INSTANTIATE_TEST_SUITE_P(Typed, ReadClockTimeTest,
                         testing::Values(ClockCase{"7:00", "07:00"}, ClockCase{" 23:59 ", "23:59"},
                                         ClockCase{"\u00a09:05\t", "09:05"}, ClockCase{"00:00", "00:00"},
                                         ClockCase{"23:60", std::nullopt}, ClockCase{"24:00", std::nullopt},
                                         ClockCase{"7", std::nullopt}, ClockCase{"7:5", std::nullopt},
                                         ClockCase{"123:45", std::nullopt}, ClockCase{"7:000", std::nullopt},
                                         ClockCase{"7.00", std::nullopt}, ClockCase{":30", std::nullopt},
                                         ClockCase{"-7:00", std::nullopt}, ClockCase{"", std::nullopt}));

struct HoursCase {
    const char* typed;
    // Two kinds of empty: no outer value means the text cannot be read, while an outer value
    // holding null means the field was left blank, which is accepted.
    std::optional<Nullable<double>> read;
};

class ReadTargetHoursTest : public testing::TestWithParam<HoursCase> {};

TEST_P(ReadTargetHoursTest, readsHoursWithAPointOrAComma) {
    EXPECT_EQ(readTargetHours(GetParam().typed), GetParam().read) << GetParam().typed;
}

// A negative number is read as it stands, so this reader does not check the range. Exponents, a
// leading plus and a blank inside the number are refused.
INSTANTIATE_TEST_SUITE_P(
    Typed, ReadTargetHoursTest,
    testing::Values(HoursCase{"", Nullable<double>()}, HoursCase{"  ", Nullable<double>()},
                    HoursCase{"7.5", Nullable<double>(7.5)}, HoursCase{" 7,5 ", Nullable<double>(7.5)},
                    HoursCase{"8", Nullable<double>(8)}, HoursCase{"5.", Nullable<double>(5)},
                    HoursCase{",25", Nullable<double>(0.25)}, HoursCase{"-1,5", Nullable<double>(-1.5)},
                    HoursCase{"-", std::nullopt}, HoursCase{".", std::nullopt},
                    HoursCase{"1.2.3", std::nullopt}, HoursCase{"1e3", std::nullopt},
                    HoursCase{"+2", std::nullopt}, HoursCase{"eight", std::nullopt},
                    HoursCase{"7 .5", std::nullopt}));

TEST(SettingsWordsTest, aPressedDayComesOffOrGoesOnTheEnd) {
    EXPECT_EQ(toggledDay({}, 0), std::vector<double>{0});
    EXPECT_EQ(toggledDay({1, 3, 5}, 3), (std::vector<double>{1, 5}));
    // The days keep the order they were pressed in and are not sorted.
    EXPECT_EQ(toggledDay({5, 1}, 2), (std::vector<double>{5, 1, 2}));
}

TEST(SettingsWordsTest, namesTheDaysRoundTheWeek) {
    EXPECT_EQ(weekdayName(0), "Sunday");
    EXPECT_EQ(weekdayName(6), "Saturday");
    EXPECT_EQ(weekdayName(7), "Sunday");
    // Numbers wrap both ways. A plain remainder in C++ would leave -1 negative.
    EXPECT_EQ(weekdayName(-1), "Saturday");
}

TEST(SettingsWordsTest, anInactiveDayNamesTheNextTickedOneOrSaysNoneIs) {
    StatusWording next = statusWording(StatusInactiveDay{2, 4});
    // Day 2 is Tuesday and day 4 Thursday, counting from Sunday as 0.
    EXPECT_EQ(next.bold + next.text,
              "No prompts today — Tuesday isn't ticked below. They start again on Thursday.");
    EXPECT_TRUE(next.attention);
    EXPECT_FALSE(next.quietLink);
    StatusWording none = statusWording(StatusInactiveDay{2, std::nullopt});
    EXPECT_EQ(none.text,
              " — Tuesday isn't ticked below. No day is, so nothing will ask until one is ticked.");
}

} // namespace
