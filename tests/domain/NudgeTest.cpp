/*
 * Checks the rules that time a recurring prompt: whether a moment allows one, when prompting last
 * resumed, which kind applies, when the next is due and what status to show. A table row pairs
 * settings and moments with the expected result, and the loop below it labels a mismatch with the
 * row's name or input. Current time is passed in as an argument, so results do not hang on when
 * the tests run. Moments are built in London local time, which the rows about clock changes depend
 * on.
 */
#include "domain/nudge.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::ScopedTimeZone;

namespace {

// A week of March 2026 in winter time: Monday 9th to Sunday 15th.
Millis mon(int h, int m = 0, int s = 0) {
    // The 16th is the Monday after the Friday and Saturday below, so a row going from fri to mon
    // crosses a weekend.
    return at(2026, 3, 16, h, m, s);
}
Millis tue(int h, int m = 0, int s = 0) {
    return at(2026, 3, 10, h, m, s);
}
Millis wed(int h, int m = 0, int s = 0) {
    return at(2026, 3, 11, h, m, s);
}
Millis fri(int h, int m = 0, int s = 0) {
    return at(2026, 3, 13, h, m, s);
}
Millis sat(int h, int m = 0, int s = 0) {
    return at(2026, 3, 14, h, m, s);
}

/// The defaults: every 15 minutes, quiet 22:00 to 07:00, Monday to Friday.
NudgeSettings defaults() {
    return NudgeSettings{};
}

// Takes a plain function pointer, so a lambda passed here cannot capture: values from the test
// body must be written out inside it.
NudgeSettings with(void (*change)(NudgeSettings&)) {
    NudgeSettings s;
    change(s);
    return s;
}

class NudgeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this object outlives the test body. Keep
    // the tables local to the bodies: at namespace scope their times would be worked out before
    // London time is set.
    ScopedTimeZone zone{"Europe/London"};
};

// A hold ends at its stated moment: a snooze until 15:00 already allows 15:00, and quiet hours
// block 22:00 and 06:59 but allow 07:00. With just one end set there are no quiet hours at all, so
// 23:00 is allowed.
TEST_F(NudgeTest, checksAreAllowedOnlyOutsideEverythingThatHoldsThemBack) {
    struct Row {
        const char* name;
        NudgeSettings settings;
        Millis t;
        bool allowed;
    } rows[] = {
        {"a weekday afternoon", defaults(), tue(15), true},
        {"switched off", with([](NudgeSettings& s) { s.enabled = false; }), tue(15), false},
        {"snoozed",
         with([](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 10, 15, 30)); }), tue(15),
         false},
        {"at the end of a snooze",
         with([](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 10, 15)); }), tue(15),
         true},
        {"a Saturday", defaults(), sat(15), false},
        {"quiet hours begin", defaults(), tue(22), false},
        {"the last quiet minute", defaults(), wed(6, 59), false},
        {"quiet hours end", defaults(), wed(7), true},
        {"only quietFrom set", with([](NudgeSettings& s) { s.quietTo = Nullable<std::string>(); }), tue(23),
         true},
        {"quiet hours missing from the record", with([](NudgeSettings& s) {
             s.quietFrom.reset();
             s.quietTo.reset();
         }),
         tue(23), true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(nudgeAllowed(r.settings, r.t), r.allowed) << r.name;
}

// The look back covers today and yesterday. At 06:30 on Tuesday today's quiet hours have not
// ended, so Monday's 07:00 counts. At 06:30 on Monday the day before was unticked, so the answer
// is 00:00, although quiet hours cover that moment. With unusable quiet hours on a Tuesday the
// result is empty, even though a weekend ended on Monday.
TEST_F(NudgeTest, checksResumeAtTheEndOfQuietHoursAnUntickedDayOrASnooze) {
    auto allDays = [](NudgeSettings& s) { s.activeDays = std::vector<double>{0, 1, 2, 3, 4, 5, 6}; };
    struct Row {
        const char* name;
        NudgeSettings settings;
        Millis now;
        std::optional<Millis> resumed;
    } rows[] = {
        {"after quiet hours today", defaults(), tue(8, 49), tue(7)},
        {"before they end, after a ticked day", defaults(), tue(6, 30), at(2026, 3, 9, 7)},
        {"before they end, after a weekend", defaults(), mon(6, 30), mon(0)},
        {"only one end of quiet hours", with([](NudgeSettings& s) { s.quietTo = Nullable<std::string>(); }),
         tue(8, 49), std::nullopt},
        {"an unreadable end of quiet hours",
         with([](NudgeSettings& s) { s.quietTo = Nullable<std::string>("7h"); }), tue(8, 49), std::nullopt},
        {"a snooze that has ended",
         with([](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 10, 11)); }), tue(11, 20),
         tue(11)},
        {"a snooze still running",
         with([](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 10, 12)); }), tue(11, 20),
         tue(7)},
        // Yesterday is found by the calendar, not by going back 24 hours.
        {"the morning the clocks go forward", with(allDays), at(2026, 3, 29, 6, 30), at(2026, 3, 28, 7)},
        {"the Monday after the clocks go forward", with([](NudgeSettings& s) {
             // Monday 00:00 summer time less 24 hours is Saturday 23:00 winter time, and Saturday
             // is the one unticked day here. Stepping back by hours would report a resumption at
             // Monday's midnight; by the calendar yesterday is the ticked Sunday, so the result is
             // empty.
             s.activeDays = std::vector<double>{0, 1, 2, 3, 4, 5};
             s.quietFrom = Nullable<std::string>();
         }),
         at(2026, 3, 30, 8), std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(lastResumedAt(r.settings, r.now), r.resumed) << r.name;
}

// Elapsed time counts from the later of the last check and the last resumption. From 15 to exactly
// 30 minutes gives a capture, and one millisecond more a gap, which also carries its length.
// Friday 17:00 to Monday 08:00 is thus a gap of one hour from 07:00, and after a check at 21:22
// the next one waits until 07:15.
TEST_F(NudgeTest, theKindOfCheckFollowsTheElapsedTimeAndWhatRuns) {
    const Millis I = 15 * MINUTE;
    struct Row {
        const char* name;
        std::optional<Millis> last;
        bool running;
        Millis now;
        NudgeMode mode;
    } rows[] = {
        {"inside quiet hours", tue(21, 30), false, tue(23), NudgeNone{}},
        {"less than an interval", tue(10), false, tue(10) + I - 1, NudgeNone{}},
        {"one interval, nothing running", tue(10), false, tue(10) + I, NudgeCapture{tue(10)}},
        {"two intervals, nothing running", tue(10), false, tue(10) + 2 * I, NudgeCapture{tue(10)}},
        {"a moment more", tue(10), false, tue(10) + 2 * I + 1, NudgeGap{tue(10), 2 * I + 1}},
        {"hours, a timer running", tue(10), true, tue(13), NudgeConfirm{tue(10)}},
        {"no check yet", std::nullopt, false, tue(13), NudgeNone{}},
        {"the Monday after a weekend", fri(17), false, mon(8), NudgeGap{mon(7), HOUR}},
        {"the morning after the evening check", tue(21, 22), false, wed(7, 14), NudgeNone{}},
        {"a full interval into the morning", tue(21, 22), false, wed(7, 15), NudgeCapture{wed(7)}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(decideNudge(defaults(), r.last, r.running, r.now), r.mode) << r.name;
}

// With nothing running, a check asks only about the time after the last tracked moment: a
// timer that ran inside the interval is neither claimed again nor called an absence.
TEST_F(NudgeTest, aCheckWithNothingRunningSpeaksOnlyForTheTimeSinceAnythingWasTracked) {
    // Every 5 minutes, quiet hours turned off.
    const NudgeSettings settings = with([](NudgeSettings& s) {
        s.intervalMin = 5.0;
        // The rows lie between 01:00 and 02:30, inside the default quiet hours, which would turn
        // the results into none.
        s.quietFrom = Nullable<std::string>();
        s.quietTo = Nullable<std::string>();
    });
    // Whether a check is due is measured from the last check, but what it covers starts at the
    // later of that check and the tracked moment, cut to now. After a timer that ended at 01:59,
    // the capture at 02:03 therefore covers 4 minutes, less than the 5-minute interval. With a
    // timer running the tracked moment is ignored, and the confirm reaches back to 01:46.
    struct Row {
        const char* name;
        Millis last;
        std::optional<Millis> tracked;
        bool running;
        Millis now;
        NudgeMode mode;
    } rows[] = {
        {"a timer ran 01:47 to 01:59", tue(1, 46), tue(1, 59), false, tue(2, 3), NudgeCapture{tue(1, 59)}},
        {"nothing tracked", tue(1, 46), std::nullopt, false, tue(2, 3), NudgeGap{tue(1, 46), 17 * MINUTE}},
        {"tracked before the last check", tue(1, 46), tue(1, 40), false, tue(2, 3),
         NudgeGap{tue(1, 46), 17 * MINUTE}},
        {"a long silence after a timer", tue(1), tue(1, 10), false, tue(2, 3),
         NudgeGap{tue(1, 10), 53 * MINUTE}},
        {"an entry that ends after now", tue(1, 46), tue(2, 30), false, tue(2, 3), NudgeCapture{tue(2, 3)}},
        {"a timer running", tue(1, 46), tue(1, 59), true, tue(2, 3), NudgeConfirm{tue(1, 46)}},
        {"not yet an interval since the check", tue(2), tue(2, 1), false, tue(2, 3), NudgeNone{}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(decideNudge(settings, r.last, r.running, r.now, r.tracked), r.mode) << r.name;
}

// Now is 12:00 for this table. The entry that ends later is listed first in the two-entry row, so
// simply taking the last element would fail.
TEST_F(NudgeTest, theLastTrackedMomentIsTheLatestEndOfAnEntryBegunBeforeNow) {
    using hourglen::testing::makeEntry;
    struct Row {
        const char* name;
        std::vector<Entry> entries;
        std::optional<Millis> tracked;
    } rows[] = {
        {"no entries", {}, std::nullopt},
        {"the later of two",
         {makeEntry("a", "p", tue(9), tue(10)), makeEntry("b", "p", tue(8), tue(9))},
         tue(10)},
        {"a running entry counts for nothing", {makeEntry("a", "p", tue(9), std::nullopt)}, std::nullopt},
        {"one ending after now ends now", {makeEntry("a", "p", tue(11), tue(13))}, tue(12)},
        {"one begun after now",
         {makeEntry("a", "p", tue(9), tue(10)), makeEntry("b", "p", tue(13), tue(14))},
         tue(10)},
    };
    for (const auto& r : rows) {
        List<Entry>::Refs refs;
        for (const Entry& e : r.entries)
            refs.push_back(std::make_shared<const Entry>(e));
        EXPECT_EQ(lastTrackedAt(List<Entry>(std::move(refs)), tue(12)), r.tracked) << r.name;
    }
}

// "Show me one now" is due at once, but reaches back no further than the last answer, the
// first run, or one interval.
TEST_F(NudgeTest, aTestCheckSpeaksOnlyForTheTimeSinceTheLastAnswer) {
    // A test check skips the wait but not the holds, so 23:00 still gives none. For 12:00 the
    // furthest start is 11:44:59, one second more than an interval back. At 07:05 checks are
    // allowed again, yet none is expected: they resumed only 5 minutes earlier.
    struct Row {
        const char* name;
        Millis last;
        Millis firstRun;
        bool running;
        Millis now;
        NudgeMode mode;
    } rows[] = {
        {"answered ten minutes ago", tue(10, 16, 25), 0, true, tue(10, 26, 36),
         NudgeConfirm{tue(10, 16, 25)}},
        {"answered just now", tue(10, 26, 36), 0, false, tue(10, 26, 36), NudgeCapture{tue(10, 26, 36)}},
        {"a ledger begun a minute ago", tue(10, 33), tue(10, 33), true, tue(10, 34),
         NudgeConfirm{tue(10, 33)}},
        {"a ledger begun after the last answer", tue(9), tue(10, 33), false, tue(10, 34),
         NudgeCapture{tue(10, 33)}},
        {"answered hours ago", tue(9), 0, false, tue(12), NudgeCapture{tue(11, 44, 59)}},
        {"in quiet hours", tue(21), 0, false, tue(23), NudgeNone{}},
        {"within an interval of quiet hours ending", tue(7), 0, false, tue(7, 5), NudgeNone{}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(decideTestNudge(defaults(), r.last, r.firstRun, r.now, r.running, r.now), r.mode) << r.name;
}

// The first candidate is the anchor plus 15 minutes, or now if that has passed. When it is held
// back, candidates move on in steps of 5 minutes instead of jumping to the end of the hold: 21:52
// gives 22:07, and the steps from there first reach an allowed moment at 07:02. The search is
// bounded, so a snooze ten days off yields no time.
TEST_F(NudgeTest, theDueTimeIsTheFirstAllowedStepAfterOneInterval) {
    struct Row {
        const char* name;
        NudgeSettings settings;
        std::optional<Millis> anchor;
        Millis now;
        std::optional<Millis> due;
    } rows[] = {
        {"one interval on", defaults(), tue(21, 22), tue(21, 22), tue(21, 37)},
        {"no anchor counts from now", defaults(), std::nullopt, tue(10), tue(10, 15)},
        {"an old anchor is due now", defaults(), tue(8), tue(10, 3), tue(10, 3)},
        {"past quiet hours, on the steps", defaults(), tue(21, 52), tue(21, 52), wed(7, 2)},
        // Far more than two days ahead, and found in advance so the shell can ring on time.
        {"past a weekend", defaults(), fri(21, 50), fri(21, 50), mon(7)},
        {"past a weekend, on the steps", defaults(), fri(21, 53), fri(21, 53), mon(7, 3)},
        {"past a snooze",
         with([](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 10, 11, 2)); }), tue(10),
         tue(10), tue(11, 5)},
        {"a snooze beyond the horizon",
         with([](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 20, 11)); }), tue(10),
         tue(10), std::nullopt},
        {"no day ticked", with([](NudgeSettings& s) { s.activeDays = std::vector<double>{}; }), tue(10),
         tue(10), std::nullopt},
        {"switched off", with([](NudgeSettings& s) { s.enabled = false; }), tue(10), tue(10), std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(nextDueAt(r.settings, r.anchor, r.now), r.due) << r.name;
}

// Holds are reported in a fixed order: off, snoozed, unticked day, quiet hours. Saturday 23:00
// meets the last two as well, so the first two rows show that the earlier reason wins. Days count
// from Sunday as 0, so StatusInactiveDay{6, 1} is Saturday with Monday next.
TEST_F(NudgeTest, theStatusSaysWhatHoldsChecksBackOrHowLongToWait) {
    auto everything = [](NudgeSettings& s) {
        s.enabled = false;
        s.snoozedUntil = Nullable<Millis>(at(2026, 3, 15, 1));
    };
    auto snoozed = [](NudgeSettings& s) { s.snoozedUntil = Nullable<Millis>(at(2026, 3, 15, 1)); };
    auto noDays = [](NudgeSettings& s) { s.activeDays = std::vector<double>{}; };
    // With last set to now + x - I, the next check falls x after now. Minutes round to the
    // nearest, halves up, so 89 seconds reads as 1 and 90 as 2. The floor is 1, which is why 20
    // seconds does not show 0.
    const Millis I = 15 * MINUTE;
    const Millis now = tue(15);
    struct Row {
        const char* name;
        NudgeSettings settings;
        std::optional<Millis> last;
        Millis now;
        NudgeStatus status;
    } rows[] = {
        {"off before everything", with(everything), now, sat(23), StatusOff{}},
        {"snoozed before the day and the hour", with(snoozed), now, sat(23),
         StatusSnoozed{at(2026, 3, 15, 1)}},
        {"a Saturday", defaults(), now, sat(12), StatusInactiveDay{6, 1}},
        {"no day ticked", with(noDays), now, sat(12), StatusInactiveDay{6, std::nullopt}},
        {"quiet hours", defaults(), now, tue(23), StatusQuiet{"07:00"}},
        {"no check yet", defaults(), std::nullopt, now, StatusWaiting{15}},
        {"89 seconds away", defaults(), now + 89'000 - I, now, StatusWaiting{1}},
        {"90 seconds away", defaults(), now + 90'000 - I, now, StatusWaiting{2}},
        {"20 seconds away", defaults(), now + 20'000 - I, now, StatusWaiting{1}},
        {"due to the millisecond", defaults(), now - I, now, StatusDue{}},
        {"overdue", defaults(), now - 3 * I, now, StatusDue{}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(describeNudgeStatus(r.settings, r.last, r.now), r.status) << r.name;
}

// The search begins with tomorrow and ends with today a week on, so {3} asked on day 3 gives 3
// again.
TEST_F(NudgeTest, theNextActiveDayWrapsRoundTheWeek) {
    const std::vector<double> weekdays{1, 2, 3, 4, 5};
    struct Row {
        std::vector<double> days;
        int today;
        std::optional<int> next;
    } rows[] = {
        {weekdays, 6, 1}, {weekdays, 5, 1}, {weekdays, 1, 2}, {{}, 3, std::nullopt}, {{3}, 3, 3}, {{0}, 6, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(nextActiveDay(r.days, r.today), r.next) << r.today;
}

// Fractions are kept, so 7.5 becomes 450,000 ms. A huge value is cut to 366 days, not replaced by
// the default: 1e300 minutes would not fit an integer count of milliseconds.
TEST_F(NudgeTest, anIntervalThatIsNotAPositiveNumberReadsAsTheDefault) {
    struct Row {
        Maybe<double> minutes;
        Millis ms;
    } rows[] = {
        {30.0, 30 * MINUTE},         {7.5, 7 * MINUTE + 30'000},
        {0.0, 15 * MINUTE},          {-5.0, 15 * MINUTE},
        {std::nullopt, 15 * MINUTE}, {std::numeric_limits<double>::quiet_NaN(), 15 * MINUTE},
        {1e300, 366 * DAY_MS},
    };
    for (const auto& r : rows) {
        NudgeSettings s;
        s.intervalMin = r.minutes;
        EXPECT_EQ(nudgeIntervalMs(s), r.ms) << r.minutes.value_or(-1);
    }
}

TEST_F(NudgeTest, variantsNameTheirKinds) {
    EXPECT_EQ(kindOf(NudgeMode{NudgeNone{}}), "none");
    EXPECT_EQ(kindOf(NudgeMode{NudgeConfirm{}}), "confirm");
    EXPECT_EQ(kindOf(NudgeMode{NudgeCapture{}}), "capture");
    EXPECT_EQ(kindOf(NudgeMode{NudgeGap{}}), "gap");
    EXPECT_EQ(kindOf(NudgeStatus{StatusOff{}}), "off");
    EXPECT_EQ(kindOf(NudgeStatus{StatusQuiet{}}), "quiet");
    EXPECT_EQ(kindOf(NudgeStatus{StatusInactiveDay{}}), "inactive-day");
    EXPECT_EQ(kindOf(NudgeStatus{StatusSnoozed{}}), "snoozed");
    EXPECT_EQ(kindOf(NudgeStatus{StatusWaiting{}}), "waiting");
    EXPECT_EQ(kindOf(NudgeStatus{StatusDue{}}), "due");
    EXPECT_EQ(intervalStartOf(NudgeGap{tue(9), HOUR}), tue(9));
    EXPECT_EQ(intervalStartOf(NudgeNone{}), std::nullopt);
}

} // namespace
