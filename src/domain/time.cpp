#include "time.h"

#include "decimal.h"
#include "text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <utility>

namespace hourglen {

namespace {

std::atomic<unsigned> g_zoneGeneration{1};

Millis floorDiv(Millis a, Millis b) {
    Millis q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::tm toTm(Millis ts) {
    std::time_t secs = static_cast<std::time_t>(floorDiv(ts, 1000));
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian); used to compare dates.
long long civilDays(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long localDayNumber(Millis ts) {
    std::tm tm = toTm(ts);
    return civilDays(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Local wall time is turned into an instant with localtime_r alone: mktime re-reads the
// zone file on every call when TZ is unset, which made long reports crawl.

// Days since 1970-01-01 of a date whose month and day may have rolled over.
long long normalisedDays(int year, int month, int day) {
    int m0 = month - 1;
    int yearShift = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    year += yearShift;
    m0 -= yearShift * 12;
    return civilDays(year, m0 + 1, 1) + (day - 1);
}

long offsetAt(long long secs) {
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The instant whose local wall clock reads `wall` (seconds, the wall time read as if it were
// UTC). A time repeated when the clocks go back is taken at its first occurrence; a time
// skipped when they go forward is read with the offset before the change, so it lands
// after the change (09:30 in a 09:00-10:00 gap becomes 10:30).
long long secondsFromWall(long long wall) {
    long before = offsetAt(wall - 86400);
    long after = offsetAt(wall + 86400);
    long long a = wall - before;
    long long b = wall - after;
    bool aFits = a + offsetAt(a) == wall;
    bool bFits = b + offsetAt(b) == wall;
    if (aFits && bFits)
        return std::min(a, b);
    if (aFits)
        return a;
    if (bFits)
        return b;
    return a;
}

long long wallSeconds(long long days, int hour, int minute, int second) {
    return days * 86400 + hour * 3600LL + minute * 60LL + second;
}

// The first instant of the local date (year, month, day), months and days rolling over.
Millis midnightOf(int year, int month, int day) {
    long long target = normalisedDays(year, month, day);
    Millis c = static_cast<Millis>(secondsFromWall(wallSeconds(target, 0, 0, 0))) * 1000;
    if (localDayNumber(c) == target && localDayNumber(c - 1) < target)
        return c;
    // An unusual clock change around midnight: find the first instant of the date.
    Millis lo = c - 6 * HOUR;
    Millis hi = c + 6 * HOUR;
    while (lo < hi) {
        Millis mid = lo + (hi - lo) / 2;
        if (localDayNumber(mid) >= target)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Day boundaries are asked for again and again for nearby instants; remember a few.
struct DayCacheSlot {
    unsigned generation = 0;
    Millis start = 0;
    Millis next = 0;
    char key[32] = {};
};
constexpr int DAY_CACHE_SIZE = 8;
thread_local DayCacheSlot t_dayCache[DAY_CACHE_SIZE];
thread_local int t_dayCacheNext = 0;

const DayCacheSlot& dayOf(Millis ts) {
    unsigned gen = g_zoneGeneration.load(std::memory_order_relaxed);
    for (const DayCacheSlot& slot : t_dayCache)
        if (slot.generation == gen && ts >= slot.start && ts < slot.next)
            return slot;
    std::tm tm = toTm(ts);
    DayCacheSlot& slot = t_dayCache[t_dayCacheNext];
    t_dayCacheNext = (t_dayCacheNext + 1) % DAY_CACHE_SIZE;
    int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    slot.start = midnightOf(y, m, d);
    slot.next = midnightOf(y, m, d + 1);
    std::snprintf(slot.key, sizeof slot.key, "%04d-%02d-%02d", y % 10000, m, d);
    slot.generation = gen;
    if (ts < slot.start || ts >= slot.next) { // only at the edges of representable time
        slot.generation = 0;
        static thread_local DayCacheSlot fallback;
        fallback = slot;
        fallback.start = ts;
        fallback.next = ts + 1;
        return fallback;
    }
    return slot;
}

std::mutex g_conventionMutex;
TimeOfDayConvention g_convention;

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void reloadTimeZone() {
    tzset();
    g_zoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

double roundHalfUp(double x) {
    double r = std::floor(x);
    return x - r >= 0.5 ? r + 1 : r;
}

LocalTime localTime(Millis ts) {
    std::tm tm = toTm(ts);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = static_cast<int>(ts - floorDiv(ts, 1000) * 1000);
    lt.weekday = tm.tm_wday;
    return lt;
}

Millis fromLocal(int year, int month, int day, int hour, int minute, int second, int ms) {
    if (hour == 0 && minute == 0 && second == 0)
        return midnightOf(year, month, day) + ms;
    long long wall = wallSeconds(normalisedDays(year, month, day), hour, minute, second);
    return static_cast<Millis>(secondsFromWall(wall)) * 1000 + ms;
}

Millis startOfDay(Millis ts) {
    return dayOf(ts).start;
}

Millis startOfNextDay(Millis ts) {
    return dayOf(ts).next;
}

std::string dayKey(Millis ts) {
    return dayOf(ts).key;
}

Millis addDays(Millis ts, int days) {
    LocalTime lt = localTime(ts);
    return midnightOf(lt.year, lt.month, lt.day + days);
}

Millis startOfWeek(Millis ts, int weekStartsOn) {
    LocalTime lt = localTime(startOfDay(ts));
    int back = ((lt.weekday - weekStartsOn) % 7 + 7) % 7;
    return midnightOf(lt.year, lt.month, lt.day - back);
}

std::vector<DaySegment> splitByDay(const Entry& entry, Millis now) {
    std::vector<DaySegment> out;
    Millis end = entry.end.value_or(now);
    if (end <= entry.start)
        return out;
    Millis cursor = entry.start;
    for (int examined = 0; cursor < end && examined < MAX_DAY_SLICES; ++examined) {
        const DayCacheSlot& day = dayOf(cursor);
        Millis boundary = std::min(day.next, end);
        Millis gross = boundary - cursor;
        Millis breakTime = 0;
        for (const Break& b : entry.breaks) {
            Millis to = b.to.value_or(end);
            Millis part = std::min(boundary, to) - std::max(cursor, b.from);
            if (part > 0)
                breakTime += part;
        }
        Millis worked = gross - breakTime;
        if (worked > 0)
            out.push_back(DaySegment{day.key, cursor, boundary, worked});
        cursor = boundary;
    }
    return out;
}

Millis msWithin(const Entry& entry, Millis from, Millis to, Millis now) {
    Millis end = entry.end.value_or(now);
    Millis lo = std::max(entry.start, from);
    Millis hi = std::min(end, to);
    if (hi <= lo)
        return 0;
    Millis total = hi - lo;
    for (const Break& b : entry.breaks) {
        Millis bTo = b.to.value_or(end);
        Millis part = std::min(hi, bTo) - std::max(lo, b.from);
        if (part > 0)
            total -= part;
    }
    return total > 0 ? total : 0;
}

std::vector<const Entry*> findOverlaps(const Entry& candidate, const List<Entry>& entries, Millis now,
                                       std::size_t first) {
    std::vector<const Entry*> out;
    const Millis cEnd = candidate.end.value_or(now);
    for (std::size_t i = first; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // The times first: the ids are compared only for the few entries that meet it.
        const Millis eEnd = e.end.value_or(now);
        if (e.start < cEnd && candidate.start < eEnd && e.id != candidate.id)
            out.push_back(&e);
    }
    return out;
}

std::string fmtHuman(Millis ms) {
    double minutes = roundHalfUp(static_cast<double>(ms) / static_cast<double>(MINUTE));
    if (minutes <= 0)
        return "0m";
    auto total = static_cast<long long>(minutes);
    long long h = total / 60;
    long long m = total % 60;
    if (h == 0)
        return std::to_string(m) + "m";
    if (m == 0)
        return std::to_string(h) + "h";
    return std::to_string(h) + "h " + std::to_string(m) + "m";
}

std::string fmtClock(Millis ms) {
    long long secs = ms < 0 ? 0 : ms / 1000;
    long long h = secs / 3600;
    long long m = (secs / 60) % 60;
    long long s = secs % 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
    return buf;
}

std::string fmtDecimalHours(Millis ms) {
    // Hundredths of an hour are 36,000 ms; round the exact quotient, a half going up.
    Millis hundredths = floorDiv(2 * ms + 36'000, 72'000);
    bool negative = hundredths < 0;
    Millis a = negative ? -hundredths : hundredths;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", negative ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
    return buf;
}

void setTimeOfDayConvention(TimeOfDayConvention convention) {
    std::lock_guard lock(g_conventionMutex);
    g_convention = std::move(convention);
}

TimeOfDayConvention timeOfDayConvention() {
    std::lock_guard lock(g_conventionMutex);
    return g_convention;
}

std::string fmtTimeOfDay(Millis ts) {
    LocalTime lt = localTime(ts);
    TimeOfDayConvention c = timeOfDayConvention();
    if (!c.twelveHour)
        return twoDigits(lt.hour) + ":" + twoDigits(lt.minute);
    int h = lt.hour % 12 == 0 ? 12 : lt.hour % 12;
    return twoDigits(h) + ":" + twoDigits(lt.minute) + " " + (lt.hour < 12 ? c.am : c.pm);
}

namespace {

// What people type is read by hand, one pass from left to right: no regular expression (the
// library's recurses once per character, and a pasted page of digits overflows the stack)
// and nothing that throws.
struct Scanner {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at == text.size(); }
    bool peek(char c) const { return at < text.size() && text[at] == c; }
    bool take(char c) {
        if (!peek(c))
            return false;
        ++at;
        return true;
    }
    /// The run of ASCII digits here (possibly empty), moving past it.
    std::string_view digits() {
        const std::size_t from = at;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
        return text.substr(from, at - from);
    }
    void spaces() {
        while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
            ++at;
    }
};

// A number of digits, an optional point and more digits; infinity past the range of a double,
// which the callers refuse.
double numberValue(std::string_view number) {
    double value = 0;
    auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (ec != std::errc() || end != number.data() + number.size())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// "H:MM" or "HH:MM", exactly: one or two digits of hour and two of minute, unchecked.
std::optional<std::pair<int, int>> hoursAndMinutes(std::string_view v) {
    const auto colon = v.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || v.size() - colon - 1 != 2)
        return std::nullopt;
    int h = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isAsciiDigit(v[i]))
            return std::nullopt;
        h = h * 10 + (v[i] - '0');
    }
    if (!isAsciiDigit(v[colon + 1]) || !isAsciiDigit(v[colon + 2]))
        return std::nullopt;
    return std::pair{h, (v[colon + 1] - '0') * 10 + (v[colon + 2] - '0')};
}

// The forms of a typed duration, each matching the whole text or nothing; a value in ms.
std::optional<double> clockForm(std::string_view text) {
    Scanner s{text};
    const std::string_view hours = s.digits();
    s.spaces();
    if (hours.empty() || !s.take(':'))
        return std::nullopt;
    s.spaces();
    const std::string_view minutes = s.digits();
    if (!s.done() || minutes.empty() || minutes.size() > 2 || (minutes.size() == 2 && minutes[0] > '5'))
        return std::nullopt;
    return (numberValue(hours) * 60 + numberValue(minutes)) * static_cast<double>(MINUTE);
}

std::optional<double> hoursForm(std::string_view text) {
    Scanner s{text};
    std::string number(s.digits());
    if (number.empty())
        return std::nullopt;
    if (s.peek('.') || s.peek(',')) {
        ++s.at;
        const std::string_view fraction = s.digits();
        if (fraction.empty())
            return std::nullopt;
        number += '.';
        number += fraction;
    }
    s.spaces();
    if (!s.take('h'))
        return std::nullopt;
    double ms = numberValue(number) * static_cast<double>(HOUR);
    if (s.done())
        return ms;
    s.spaces();
    const std::string_view minutes = s.digits();
    s.spaces();
    s.take('m');
    if (minutes.empty() || !s.done())
        return std::nullopt;
    return ms + numberValue(minutes) * static_cast<double>(MINUTE);
}

std::optional<double> minutesForm(std::string_view text) {
    Scanner s{text};
    const std::string_view minutes = s.digits();
    s.spaces();
    if (minutes.empty() || !s.take('m') || !s.done())
        return std::nullopt;
    return numberValue(minutes) * static_cast<double>(MINUTE);
}

// A plain number of hours: an optional sign, then digits with an optional point and more
// digits, or a point and digits. The first comma reads as the point.
std::optional<double> plainForm(std::string_view text) {
    Scanner s{text};
    const bool negative = s.peek('-');
    if (negative || s.peek('+'))
        ++s.at;
    std::string number(s.digits());
    if (s.peek('.') || s.peek(',')) {
        ++s.at;
        const std::string_view fraction = s.digits();
        if (number.empty() && fraction.empty())
            return std::nullopt;
        if (!fraction.empty())
            number = (number.empty() ? "0" : number) + "." + std::string(fraction);
    }
    if (number.empty() || !s.done())
        return std::nullopt;
    const double hours = numberValue(number);
    return (negative ? -hours : hours) * static_cast<double>(HOUR);
}

} // namespace

std::optional<Millis> parseTimeOfDay(std::string_view value, Millis referenceDay) {
    const auto hm = hoursAndMinutes(trim(value));
    if (!hm || hm->first > 23 || hm->second > 59)
        return std::nullopt;
    LocalTime day = localTime(startOfDay(referenceDay));
    return fromLocal(day.year, day.month, day.day, hm->first, hm->second, 0, 0);
}

std::optional<Millis> parseHours(std::string_view value) {
    const std::string text = asciiLower(trim(value));
    if (text.empty())
        return std::nullopt;
    std::optional<double> ms = clockForm(text);
    if (!ms)
        ms = hoursForm(text);
    if (!ms)
        ms = minutesForm(text);
    if (!ms)
        ms = plainForm(text);
    if (!ms || !std::isfinite(*ms))
        return std::nullopt;
    const double rounded = roundHalfUp(*ms);
    if (rounded <= 0 || rounded > 9.0e15)
        return std::nullopt;
    return static_cast<Millis>(rounded);
}

std::optional<int> clockMinutes(std::string_view hhmm) {
    const auto hm = hoursAndMinutes(hhmm);
    if (!hm)
        return std::nullopt;
    return hm->first * 60 + hm->second;
}

bool inQuietHours(Millis ts, const std::optional<std::string>& from, const std::optional<std::string>& to) {
    if (!from || !to || from->empty() || to->empty())
        return false;
    auto f = clockMinutes(*from);
    auto t = clockMinutes(*to);
    if (!f || !t)
        return false;
    LocalTime lt = localTime(ts);
    int m = lt.hour * 60 + lt.minute;
    if (*f <= *t)
        return *f <= m && m < *t;
    return m >= *f || m < *t;
}

} // namespace hourglen
