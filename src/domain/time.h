#pragma once

#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// Calendar work is done in the machine's local time zone through the C library's zone
// rules, so days of 23 or 25 hours at a daylight-saving change come out right.

/// The part of one entry that falls on one local day.
struct DaySegment {
    std::string day; ///< dayKey of the slice
    Millis start = 0;
    Millis end = 0;
    Millis ms = 0; ///< worked time in the slice, breaks deducted; always positive

    bool operator==(const DaySegment&) const = default;
};

/// The most day slices examined for one entry (about ten years).
inline constexpr int MAX_DAY_SLICES = 3660;

/// Local midnight at the start of the day containing ts.
Millis startOfDay(Millis ts);
/// Local midnight at the start of the following local date.
Millis startOfNextDay(Millis ts);
/// Local midnight of the first day of the week containing ts (0 = Sunday, 1 = Monday).
Millis startOfWeek(Millis ts, int weekStartsOn);
/// Local midnight `days` calendar days after the local date of ts (negative goes back).
Millis addDays(Millis ts, int days);
/// The local date as "YYYY-MM-DD".
std::string dayKey(Millis ts);

/// Local calendar fields of an instant.
struct LocalTime {
    int year = 1970;
    int month = 1; ///< 1..12
    int day = 1;   ///< 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4; ///< 0 = Sunday
};
LocalTime localTime(Millis ts);
/// The instant of a local date and time (month 1..12; out-of-range fields roll over).
Millis fromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);

/// The entry cut at local midnights, oldest first.
std::vector<DaySegment> splitByDay(const Entry& entry, Millis now);
/// Worked milliseconds of the entry inside [from, to), breaks deducted. `from` may be MINUS_INFINITY.
Millis msWithin(const Entry& entry, Millis from, Millis to, Millis now);
/// The entries that overlap the candidate in wall-clock time, in list order, never the candidate itself.
/// Entries before position `first` are not looked at (the caller knows they end earlier).
std::vector<const Entry*> findOverlaps(const Entry& candidate, const List<Entry>& entries, Millis now,
                                       std::size_t first = 0);

/// "1h 15m", "25h", "45m", "0m".
std::string fmtHuman(Millis ms);
/// "01:15:09"; hours may run past two digits.
std::string fmtClock(Millis ms);
/// "1.25": hours with exactly two decimals, an exact half going up.
std::string fmtDecimalHours(Millis ms);
/// The local time of day, "09:30" or, on a 12-hour locale, "09:30 AM".
std::string fmtTimeOfDay(Millis ts);

/// How times of day are written; the window sets it from the system locale.
struct TimeOfDayConvention {
    bool twelveHour = false;
    std::string am = "AM";
    std::string pm = "PM";
};
void setTimeOfDayConvention(TimeOfDayConvention convention);
TimeOfDayConvention timeOfDayConvention();

/// The instant at a typed clock time ("9:30", "09:30") on the local date of referenceDay.
std::optional<Millis> parseTimeOfDay(std::string_view value, Millis referenceDay);
/// A typed duration ("1.5", "1,5", "90m", "1:30", "1h 30m") in milliseconds; null when
/// unreadable, zero or negative.
std::optional<Millis> parseHours(std::string_view value);
/// Whether ts falls inside the daily quiet window [from, to), which may wrap past midnight.
bool inQuietHours(Millis ts, const std::optional<std::string>& from, const std::optional<std::string>& to);
/// "HH:MM" (one or two hour digits) as minutes after midnight, unchecked for range; nothing if unreadable.
std::optional<int> clockMinutes(std::string_view hhmm);

/// The nearest whole number, an exact half going up (towards +infinity).
double roundHalfUp(double x);

/// Re-reads the time zone (TZ) after it changed, dropping cached day boundaries.
void reloadTimeZone();

} // namespace hourglen
