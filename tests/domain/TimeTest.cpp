/*
 * Checks the calendar and duration arithmetic, the formatting of times and the reading of typed
 * ones. Local times depend on the zone of the process, so tests that use them first set one
 * through ScopedTimeZone, and only then build instants with at or fromLocal. Entries are split,
 * measured and compared on days when the clocks change, where a day is not 24 hours long. The
 * parsing tests expect a value or nothing, whatever the text.
 */
#include "domain/time.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeEntry;
using hourglen::testing::ScopedTimeZone;

namespace {

// Each test gets its own fixture, so London time is set before the body runs and a test cannot
// inherit the zone of another.
class TimeTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/London"};
};

TEST_F(TimeTest, daysAroundDaylightSavingAre23And25Hours) {
    // London skips an hour on 29 March and repeats one on 25 October, so adding 24 hours to a
    // midnight would miss the next one on both days.
    EXPECT_EQ(startOfNextDay(at(2026, 3, 29, 12)) - startOfDay(at(2026, 3, 29, 12)), 23 * HOUR);
    EXPECT_EQ(startOfNextDay(at(2026, 10, 25, 12)) - startOfDay(at(2026, 10, 25, 12)), 25 * HOUR);
    EXPECT_EQ(startOfNextDay(at(2026, 12, 31, 23, 59)), at(2027, 1, 1));
}

TEST_F(TimeTest, readsSkippedAndRepeatedClockTimes) {
    constexpr Millis UTC_2026_03_29 = 1'774'742'400'000; // 00:00 UTC, the spring change day
    constexpr Millis UTC_2026_10_25 = 1'792'886'400'000; // 00:00 UTC, the autumn change day
    // 01:30 does not exist on the spring day: it reads as 02:30 summer time.
    EXPECT_EQ(fromLocal(2026, 3, 29, 1, 30), UTC_2026_03_29 + 90 * MINUTE);
    // Summer time is an hour ahead of UTC, so 02:30 is 01:30 UTC, 90 minutes into the day, the
    // same instant as the skipped 01:30 above.
    EXPECT_EQ(fromLocal(2026, 3, 29, 2, 30), UTC_2026_03_29 + 90 * MINUTE);
    // 01:30 happens twice on the autumn day: the first one counts.
    EXPECT_EQ(fromLocal(2026, 10, 25, 1, 30), UTC_2026_10_25 + 30 * MINUTE);
    // By now the clocks are back on UTC, so 02:30 is 150 minutes in. The first 01:30 was still
    // summer time and so only 30 minutes in.
    EXPECT_EQ(fromLocal(2026, 10, 25, 2, 30), UTC_2026_10_25 + 150 * MINUTE);
    // Months and days roll over.
    EXPECT_EQ(fromLocal(2026, 13, 1), fromLocal(2027, 1, 1));
    // Day 0 is the day before the first of the month, and month 0 is December of the year before.
    EXPECT_EQ(fromLocal(2026, 3, 0), fromLocal(2026, 2, 28));
    EXPECT_EQ(fromLocal(2026, 0, 1), fromLocal(2025, 12, 1));
}

TEST_F(TimeTest, splitsAnEntryAcrossTheSpringChange) {
    // Noon on Saturday to noon on Monday gives 12, 23 and 12 hours, 47 in all, one less than the
    // clock faces suggest.
    Entry e = makeEntry("e", "p", at(2026, 3, 28, 12), at(2026, 3, 30, 12));
    // The second argument stands for now and matters only to an entry without an end, so finished
    // entries can pass 0.
    auto slices = splitByDay(e, 0);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0], (DaySegment{"2026-03-28", at(2026, 3, 28, 12), at(2026, 3, 29), 12 * HOUR}));
    EXPECT_EQ(slices[1], (DaySegment{"2026-03-29", at(2026, 3, 29), at(2026, 3, 30), 23 * HOUR}));
    EXPECT_EQ(slices[2].ms, 12 * HOUR);
}

TEST_F(TimeTest, splitsAnEntryAcrossTheAutumnChange) {
    // One hour before midnight, the whole long day and one hour after it: 27 hours.
    Entry e = makeEntry("e", "p", at(2026, 10, 24, 23), at(2026, 10, 26, 1));
    auto slices = splitByDay(e, 0);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[1].day, "2026-10-25");
    EXPECT_EQ(slices[1].ms, 25 * HOUR);
}

TEST_F(TimeTest, splitsOvernightEntriesWithBreaks) {
    Entry plain = makeEntry("e", "p", at(2026, 5, 4, 23), at(2026, 5, 5, 1));
    auto slices = splitByDay(plain, 0);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].day, "2026-05-04");
    EXPECT_EQ(slices[0].ms, HOUR);
    EXPECT_EQ(slices[1].day, "2026-05-05");
    EXPECT_EQ(slices[1].ms, HOUR);

    Entry withBreak = plain;
    // The break lies across midnight from 23:30 to 00:30, so each day's hour loses the half that
    // falls on its side.
    withBreak.breaks = {{at(2026, 5, 4, 23, 30), at(2026, 5, 5, 0, 30), {}, {}}};
    slices = splitByDay(withBreak, 0);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].ms, 30 * MINUTE);
    EXPECT_EQ(slices[1].ms, 30 * MINUTE);
}

TEST_F(TimeTest, splitsARunningEntryUpToNow) {
    // Still running, so it is measured to the given now: 14 hours on the 8th, all 24 on the 9th
    // and 9 on the 10th.
    Entry e = makeEntry("e", "p", at(2026, 6, 8, 10), std::nullopt);
    auto slices = splitByDay(e, at(2026, 6, 10, 9));
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].ms, 14 * HOUR);
    EXPECT_EQ(slices[1].ms, 24 * HOUR);
    EXPECT_EQ(slices[2].ms, 9 * HOUR);
}

TEST_F(TimeTest, emitsNoSliceForEmptyOrFullyPausedTime) {
    EXPECT_TRUE(splitByDay(makeEntry("e", "p", at(2026, 6, 8, 10), at(2026, 6, 8, 10)), 0).empty());
    // An end before the start counts as empty time, not as a negative length.
    EXPECT_TRUE(splitByDay(makeEntry("e", "p", at(2026, 6, 8, 10), at(2026, 6, 8, 9)), 0).empty());
    // The pause starts an hour before the entry and has no end, so it covers all of the entry and
    // no worked time is left to show.
    Entry paused =
        makeEntry("e", "p", at(2026, 6, 8, 10), at(2026, 6, 8, 11), {{at(2026, 6, 8, 9), {}, {}, {}}});
    EXPECT_TRUE(splitByDay(paused, 0).empty());
}

TEST_F(TimeTest, capsTheSlicesOfAnEntryLeftRunningForYears) {
    // Some 9,500 days lie between the two dates; the cap keeps an entry forgotten for years from
    // producing a slice for each.
    Entry e = makeEntry("e", "p", at(2000, 1, 1), std::nullopt);
    EXPECT_EQ(splitByDay(e, at(2026, 1, 1)).size(), static_cast<std::size_t>(MAX_DAY_SLICES));
}

TEST_F(TimeTest, measuresWorkInsideARange) {
    Entry e = makeEntry("e", "p", at(2026, 6, 8, 9), at(2026, 6, 8, 12),
                        {{at(2026, 6, 8, 10), at(2026, 6, 8, 10, 30), {}, {}}});
    // The range covers 45 minutes of the entry, and the part of the break inside it, 10:15 to
    // 10:30, takes off 15. The break's first 15 minutes lie outside and do not count.
    EXPECT_EQ(msWithin(e, at(2026, 6, 8, 10, 15), at(2026, 6, 8, 11), 0), 30 * MINUTE);
    // Open at the start, this range takes in the whole entry: three hours less the half-hour
    // break.
    EXPECT_EQ(msWithin(e, MINUS_INFINITY, at(2026, 6, 9), 0), 150 * MINUTE);
    EXPECT_EQ(msWithin(e, at(2026, 6, 8, 12), at(2026, 6, 8, 13), 0), 0);
}

TEST_F(TimeTest, findsOverlapsStrictly) {
    // Ends at the very minute the candidate starts, and touching is not overlapping. The running
    // entry is taken to last until now, 12:00, so it does overlap, while the candidate itself is
    // passed over although it is in the list.
    Entry before = makeEntry("a", "p", at(2026, 6, 8, 9), at(2026, 6, 8, 10));
    Entry running = makeEntry("b", "p", at(2026, 6, 8, 10, 30), std::nullopt);
    Entry candidate = makeEntry("c", "p", at(2026, 6, 8, 10), at(2026, 6, 8, 11));
    List<Entry> entries{before, running, candidate};
    auto overlaps = findOverlaps(candidate, entries, at(2026, 6, 8, 12));
    ASSERT_EQ(overlaps.size(), 1u);
    EXPECT_EQ(overlaps[0]->id, "b");
}

TEST_F(TimeTest, startsWeeksOnTheChosenDay) {
    Millis sundayAfternoon = at(2026, 6, 14, 15); // a Sunday
    // The second argument is the first day of the week, 1 for Monday and 0 for Sunday. This Sunday
    // therefore belongs either to the week begun six days earlier or to the one it begins.
    EXPECT_EQ(startOfWeek(sundayAfternoon, 1), at(2026, 6, 8));
    EXPECT_EQ(startOfWeek(sundayAfternoon, 0), at(2026, 6, 14));
    EXPECT_EQ(startOfWeek(at(2026, 6, 8), 1), at(2026, 6, 8));
}

TEST(TimeZoneTest, keysDaysByTheLocalDateFarFromUtc) {
    // Half past midnight on Kiritimati, 14 hours ahead, is still 4 March in UTC, and 23:59 in Pago
    // Pago, 11 hours behind, is already 6 March. Keys taken from the UTC date would be a day off.
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Kolkata", "UTC"}) {
        ScopedTimeZone tz(zone);
        EXPECT_EQ(dayKey(at(2026, 3, 5, 0, 30)), "2026-03-05") << zone;
        EXPECT_EQ(dayKey(at(2026, 3, 5, 23, 59)), "2026-03-05") << zone;
    }
}

TEST(TimeZoneTest, findsTheFirstInstantOfADayWhoseMidnightIsSkipped) {
    // Santiago moved its clocks from 00:00 to 01:00 on 2022-09-11.
    ScopedTimeZone tz("America/Santiago");
    Millis noon = fromLocal(2022, 9, 11, 12);
    Millis start = startOfDay(noon);
    EXPECT_EQ(dayKey(start), "2022-09-11");
    // One millisecond earlier is still the day before, which shows that the start, 01:00 on the
    // clock, is really the first instant of the day.
    EXPECT_EQ(dayKey(start - 1), "2022-09-10");
    EXPECT_EQ(startOfNextDay(noon) - start, 23 * HOUR);
}

struct FormatCase {
    Millis ms;
    const char* human;
    const char* clock;
    const char* decimal;
};

TEST(FormatTest, formatsDurations) {
    // The three forms round differently. The short one goes to the nearest minute, so 30 seconds
    // show as 1m; the clock drops the unfinished second, so 29,999 ms show as 29; decimal hours go
    // to the nearest hundredth, so 450,000 ms, or 0.125 hours, become 0.13. Hours do not wrap at
    // 24, and a negative duration shows as zero.
    const FormatCase cases[] = {
        {0, "0m", "00:00:00", "0.00"},
        {999, "0m", "00:00:00", "0.00"},
        {29'999, "0m", "00:00:29", "0.01"},
        {30'000, "1m", "00:00:30", "0.01"},
        {450'000, "8m", "00:07:30", "0.13"},
        {3'600'000, "1h", "01:00:00", "1.00"},
        {4'500'000, "1h 15m", "01:15:00", "1.25"},
        {4'509'000, "1h 15m", "01:15:09", "1.25"},
        {54'000, "1m", "00:00:54", "0.02"},
        {90'000'000, "25h", "25:00:00", "25.00"},
        {360'000'000, "100h", "100:00:00", "100.00"},
        {-5'000, "0m", "00:00:00", "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmtHuman(c.ms), c.human) << c.ms;
        EXPECT_EQ(fmtClock(c.ms), c.clock) << c.ms;
        EXPECT_EQ(fmtDecimalHours(c.ms), c.decimal) << c.ms;
    }
}

TEST(FormatTest, writesTimesOfDayInTheLocaleConvention) {
    ScopedTimeZone tz("Europe/London");
    Millis t = at(2026, 6, 8, 14, 5);
    EXPECT_EQ(fmtTimeOfDay(t), "14:05");
    setTimeOfDayConvention({true, "am", "pm"});
    EXPECT_EQ(fmtTimeOfDay(t), "02:05 pm");
    EXPECT_EQ(fmtTimeOfDay(at(2026, 6, 8, 0, 30)), "12:30 am");
    // The convention is shared by the whole process, so it is put back to the default; otherwise
    // later tests would get am and pm.
    setTimeOfDayConvention({});
}

TEST(ParseTest, readsTypedClockTimes) {
    ScopedTimeZone tz("Europe/London");
    // Only the date of this instant is used; its 17:45 leaves no trace in the results.
    Millis day = at(2026, 6, 8, 17, 45);
    struct Case {
        const char* typed;
        std::optional<Millis> expected;
    };
    // The hour may have one digit but the minutes need two, and a colon is the only separator. The
    // last case starts with a full-width digit, which is not taken for a 1.
    const Case cases[] = {
        {"9:30", at(2026, 6, 8, 9, 30)},
        {"09:30", at(2026, 6, 8, 9, 30)},
        {"  09:30 ", at(2026, 6, 8, 9, 30)},
        {"23:59", at(2026, 6, 8, 23, 59)},
        {"24:00", std::nullopt},
        {"9.30", std::nullopt},
        {"930", std::nullopt},
        {"09:5", std::nullopt},
        {"9:60", std::nullopt},
        {"", std::nullopt},
        {"１:30", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTimeOfDay(c.typed, day), c.expected) << c.typed;
}

TEST(ParseTest, readsTypedDurations) {
    struct Case {
        const char* typed;
        std::optional<Millis> expected;
    };
    // A bare number is hours, with a point or a comma. After a colon the minutes stay below 60 but
    // may be one digit, so 1:5 is 65 minutes; after an h they may run over, so 1h 90 is 150
    // minutes. Anything that comes to zero is nothing, even 0.0000001 hours, which is less than
    // half a millisecond.
    const Case cases[] = {
        {"1.5", 5'400'000},    {"1,5", 5'400'000},      {"90m", 5'400'000},          {"90 m", 5'400'000},
        {"1:30", 5'400'000},   {"1:5", 3'900'000},      {"1h", 3'600'000},           {"1h30", 5'400'000},
        {"1h 30m", 5'400'000}, {"1.5h", 5'400'000},     {" 2H ", 7'200'000},         {"1h 90", 9'000'000},
        {"0", std::nullopt},   {"0:00", std::nullopt},  {"0h", std::nullopt},        {"0m", std::nullopt},
        {"-1", std::nullopt},  {"1:60", std::nullopt},  {"abc", std::nullopt},       {"", std::nullopt},
        {"   ", std::nullopt}, {"1.5.5", std::nullopt}, {"0.0000001", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHours(c.typed), c.expected) << c.typed;
}

TEST(ParseTest, readsPastedTextOfAnyLengthWithoutFailing) {
    // Whatever is pasted into a box, the answer is a value or nothing: a number too large
    // for any duration, or a page of digits, reads as nothing rather than ending the program.
    ScopedTimeZone tz("Europe/London");
    const std::string many(30'000, '9');
    const std::string zeros(30'000, '0');
    struct Case {
        std::string typed;
        std::optional<Millis> hours;     // parseHours
        std::optional<Millis> timeOfDay; // parseTimeOfDay on 8 June 2026
    };
    // 400 nines, or a 1 with 309 zeros, exceed what a double can hold. Leading zeros are harmless
    // in a duration, but a clock time allows two digits for the hour, so the same text is refused
    // there. Digits far behind the point round away: that leaves one hour in one case and zero,
    // hence nothing, in the other.
    const Case cases[] = {
        {std::string(400, '9'), std::nullopt, std::nullopt},
        {"1" + std::string(309, '0'), std::nullopt, std::nullopt},
        {many, std::nullopt, std::nullopt},
        {many + "h", std::nullopt, std::nullopt},
        {many + "m", std::nullopt, std::nullopt},
        {many + ":30", std::nullopt, std::nullopt},
        {"1h " + many, std::nullopt, std::nullopt},
        {"1.5" + many, 5'760'000, std::nullopt}, // 1.5999… hours
        {"-" + many, std::nullopt, std::nullopt},
        {many + ":" + many, std::nullopt, std::nullopt},
        {zeros + "1", 3'600'000, std::nullopt},
        {zeros + "1:30", 5'400'000, std::nullopt},
        {"1." + zeros + "1", 3'600'000, std::nullopt},
        {"0." + zeros + "1", std::nullopt, std::nullopt},
        {"1" + std::string(30'000, ' ') + "h", 3'600'000, std::nullopt},
        {std::string(30'000, ' ') + "9:30", 34'200'000, at(2026, 6, 8, 9, 30)},
        {std::string(30'000, ':'), std::nullopt, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},
        {"+1.5", 5'400'000, std::nullopt},
        {".5", 1'800'000, std::nullopt},
        {"1.", 3'600'000, std::nullopt},
        {"1h m", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Failure messages show the start of the text and its length instead of 30,000 characters.
        const std::string shown = c.typed.substr(0, 24) + "… (" + std::to_string(c.typed.size()) + ")";
        EXPECT_EQ(parseHours(c.typed), c.hours) << shown;
        EXPECT_EQ(parseTimeOfDay(c.typed, at(2026, 6, 8, 17, 45)), c.timeOfDay) << shown;
    }
}

TEST(QuietHoursTest, readsWrappingAndSameDayWindows) {
    ScopedTimeZone tz("Europe/London");
    struct Case {
        std::optional<std::string> from, to;
        int hour, minute;
        bool quiet;
    };
    // The window includes its start and leaves out its end: with 22:00 to 07:00, 06:59 is quiet
    // and 07:00 is not. A start later than the end runs over midnight, equal times make no window
    // at all, and a side that is missing or unreadable switches quiet hours off.
    const Case cases[] = {
        {"22:00", "07:00", 23, 0, true}, {"22:00", "07:00", 6, 59, true},
        {"22:00", "07:00", 7, 0, false}, {"22:00", "07:00", 21, 59, false},
        {"09:00", "17:00", 12, 0, true}, {"09:00", "17:00", 17, 0, false},
        {"08:00", "08:00", 8, 0, false}, {std::nullopt, "07:00", 3, 0, false},
        {"", "07:00", 3, 0, false},      {"22h", "07:00", 23, 0, false},
        {"9:00", "17:00", 9, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inQuietHours(at(2026, 6, 8, c.hour, c.minute), c.from, c.to), c.quiet)
            << c.from.value_or("null") << "-" << c.to.value_or("null") << " at " << c.hour << ":" << c.minute;
}

} // namespace
