#include "nudge.h"

#include "time.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace hourglen {

namespace {

/// The longest interval taken as it is; a larger one would overflow the arithmetic.
constexpr double MAX_INTERVAL_MS = 366.0 * DAY_MS;

bool checksEnabled(const NudgeSettings& s) {
    return s.enabled.value_or(*DEFAULT_SETTINGS.nudge.enabled);
}

const std::vector<double>& activeDaysOf(const NudgeSettings& s) {
    return s.activeDays ? *s.activeDays : *DEFAULT_SETTINGS.nudge.activeDays;
}

bool isActiveDay(const std::vector<double>& days, int day) {
    return std::any_of(days.begin(), days.end(), [&](double d) { return d == day; });
}

std::optional<std::string> clockSetting(const Maybe<Nullable<std::string>>& v) {
    if (v && *v && !(*v)->empty())
        return **v;
    return std::nullopt;
}

std::optional<Millis> snoozedUntilOf(const NudgeSettings& s) {
    if (s.snoozedUntil && *s.snoozedUntil)
        return **s.snoozedUntil;
    return std::nullopt;
}

int weekday(Millis t) {
    return localTime(t).weekday;
}

/// The kind of a check that is due and accounts for the time since `since`.
NudgeMode dueCheck(Millis since, bool hasRunningTimer, std::optional<Millis> trackedUntil, Millis interval,
                   Millis now) {
    if (hasRunningTimer)
        return NudgeConfirm{since};
    // Time a timer tracked inside the interval is on the record already: the check asks only
    // about what came after it, and calls only that an absence.
    Millis from = std::max(since, std::min(trackedUntil.value_or(since), now));
    Millis silence = now - from;
    if (silence <= MAX_FILL_MULTIPLE * interval)
        return NudgeCapture{from};
    return NudgeGap{from, silence};
}

} // namespace

std::string_view kindOf(const NudgeMode& mode) {
    return std::visit([](const auto& m) { return m.kind; }, mode);
}

std::string_view kindOf(const NudgeStatus& status) {
    return std::visit([](const auto& s) { return s.kind; }, status);
}

std::optional<Millis> intervalStartOf(const NudgeMode& mode) {
    if (const auto* m = std::get_if<NudgeConfirm>(&mode))
        return m->intervalStart;
    if (const auto* m = std::get_if<NudgeCapture>(&mode))
        return m->intervalStart;
    if (const auto* m = std::get_if<NudgeGap>(&mode))
        return m->intervalStart;
    return std::nullopt;
}

Millis nudgeIntervalMs(const NudgeSettings& settings) {
    double minutes = settings.intervalMin.value_or(*DEFAULT_SETTINGS.nudge.intervalMin);
    if (!std::isfinite(minutes) || minutes <= 0)
        minutes = *DEFAULT_SETTINGS.nudge.intervalMin;
    double ms = std::min(roundHalfUp(minutes * static_cast<double>(MINUTE)), MAX_INTERVAL_MS);
    return std::max<Millis>(1, static_cast<Millis>(ms));
}

bool nudgeAllowed(const NudgeSettings& settings, Millis t) {
    if (!checksEnabled(settings))
        return false;
    if (auto snoozed = snoozedUntilOf(settings); snoozed && t < *snoozed)
        return false;
    if (!isActiveDay(activeDaysOf(settings), weekday(t)))
        return false;
    return !inQuietHours(t, clockSetting(settings.quietFrom), clockSetting(settings.quietTo));
}

std::optional<Millis> lastResumedAt(const NudgeSettings& settings, Millis now) {
    std::vector<Millis> candidates;

    auto quietFrom = clockSetting(settings.quietFrom);
    auto quietTo = clockSetting(settings.quietTo);
    if (quietFrom && quietTo) {
        if (auto minutes = clockMinutes(*quietTo)) {
            LocalTime today = localTime(now);
            Millis end = fromLocal(today.year, today.month, today.day, *minutes / 60, *minutes % 60);
            // Yesterday's end by the calendar, so a day of 23 or 25 hours still lands on the clock time.
            if (end > now)
                end = fromLocal(today.year, today.month, today.day - 1, *minutes / 60, *minutes % 60);
            candidates.push_back(end);
        }
    }

    // A morning after a day without checks may not reach back past its midnight.
    Millis midnight = startOfDay(now);
    int yesterday = (weekday(now) + 6) % 7;
    if (!isActiveDay(activeDaysOf(settings), yesterday))
        candidates.push_back(midnight);

    // Answering a snooze restarts the interval already; this covers a snooze that outlived the program.
    if (auto snoozed = snoozedUntilOf(settings))
        candidates.push_back(*snoozed);

    std::optional<Millis> latest;
    for (Millis c : candidates)
        if (c <= now && (!latest || c > *latest))
            latest = c;
    return latest;
}

NudgeMode decideNudge(const NudgeSettings& settings, std::optional<Millis> lastNudgeAt, bool hasRunningTimer,
                      Millis now, std::optional<Millis> trackedUntil) {
    if (!nudgeAllowed(settings, now))
        return NudgeNone{};
    Millis interval = nudgeIntervalMs(settings);
    // A check never reaches back past the moment checks resumed.
    Millis since = std::max(lastNudgeAt.value_or(now), lastResumedAt(settings, now).value_or(0));
    Millis elapsed = now - since;
    if (elapsed < interval)
        return NudgeNone{};
    return dueCheck(since, hasRunningTimer, trackedUntil, interval, now);
}

NudgeMode decideTestNudge(const NudgeSettings& settings, std::optional<Millis> lastNudgeAt,
                          std::optional<Millis> firstRunAt, Millis testAt, bool hasRunningTimer, Millis now,
                          std::optional<Millis> trackedUntil) {
    Millis interval = nudgeIntervalMs(settings);
    std::optional<Millis> start =
        intervalStartOf(decideNudge(settings, testAt - interval - TRIGGER_OFFSET_MS, hasRunningTimer, now));
    if (!start)
        return NudgeNone{};
    // A test must not rewrite what an answer already settled, nor claim time before the
    // program had ever run.
    Millis since = std::min(now, std::max({*start, lastNudgeAt.value_or(now), firstRunAt.value_or(0)}));
    return dueCheck(since, hasRunningTimer, trackedUntil, interval, now);
}

std::optional<Millis> lastTrackedAt(const List<Entry>& entries, Millis now) {
    // A change is followed by asking twice for the same ledger at the same moment, and each
    // asking walks every entry of a long ledger: the last answer is kept.
    struct Answer {
        std::weak_ptr<const List<Entry>::Refs> list;
        Millis now = 0;
        std::optional<Millis> latest;
    };
    thread_local Answer last;
    if (entries.is(last.list) && last.now == now)
        return last.latest;
    std::optional<Millis> latest;
    for (const Entry& e : entries) {
        if (!e.end || e.start >= now)
            continue;
        Millis until = std::min(*e.end, now);
        if (!latest || until > *latest)
            latest = until;
    }
    last = Answer{entries.identity(), now, latest};
    return latest;
}

std::optional<Millis> nextDueAt(const NudgeSettings& settings, std::optional<Millis> anchor, Millis now) {
    if (!checksEnabled(settings))
        return std::nullopt;
    Millis candidate = std::max(anchor.value_or(now) + nudgeIntervalMs(settings), now);
    for (Millis t = candidate; t < now + DUE_SEARCH_HORIZON_MS; t += DUE_SEARCH_STEP_MS)
        if (nudgeAllowed(settings, t))
            return t;
    return std::nullopt;
}

NudgeStatus describeNudgeStatus(const NudgeSettings& settings, std::optional<Millis> lastNudgeAt,
                                Millis now) {
    if (!checksEnabled(settings))
        return StatusOff{};
    if (auto snoozed = snoozedUntilOf(settings); snoozed && now < *snoozed)
        return StatusSnoozed{*snoozed};
    int today = weekday(now);
    const auto& days = activeDaysOf(settings);
    if (!isActiveDay(days, today))
        return StatusInactiveDay{today, nextActiveDay(days, today)};
    auto quietTo = clockSetting(settings.quietTo);
    if (inQuietHours(now, clockSetting(settings.quietFrom), quietTo))
        return StatusQuiet{quietTo.value_or(std::string())};

    auto wholeMinutes = [](Millis ms) {
        double minutes = roundHalfUp(static_cast<double>(ms) / static_cast<double>(MINUTE));
        return static_cast<int>(std::max(1.0, minutes));
    };
    Millis interval = nudgeIntervalMs(settings);
    if (!lastNudgeAt)
        return StatusWaiting{wholeMinutes(interval)};
    Millis due = *lastNudgeAt + interval;
    if (now >= due)
        return StatusDue{};
    return StatusWaiting{wholeMinutes(due - now)};
}

std::optional<int> nextActiveDay(const std::vector<double>& activeDays, int day) {
    for (int k = 1; k <= 7; ++k) {
        int d = (day + k) % 7;
        if (isActiveDay(activeDays, d))
            return d;
    }
    return std::nullopt;
}

} // namespace hourglen
