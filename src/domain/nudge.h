#pragma once

#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hourglen {

// When a time check is due, what kind it is and what interval it answers for. Every
// function here is a pure function of the settings and the moment given.

inline constexpr Millis DAY_MS = 24 * 60 * MINUTE;
/// The longest silence a check claims outright, as a multiple of the interval.
inline constexpr int MAX_FILL_MULTIPLE = 2;
/// How often the time-check watch looks at its own clock.
inline constexpr Millis NUDGE_TICK_MS = 15'000;
/// The grain of a due time: due times lie on 5-minute steps from the candidate.
inline constexpr Millis DUE_SEARCH_STEP_MS = 5 * MINUTE;
/// How far ahead a due time is sought: a full week and a day, so that the first check after
/// a weekend (or any run of unticked days) is found and handed to the shell in advance.
inline constexpr Millis DUE_SEARCH_HORIZON_MS = 8 * DAY_MS;
/// "Show me one now" is due as if the last check lay the interval and this much back.
inline constexpr Millis TRIGGER_OFFSET_MS = 1'000;

// The check currently due.

struct NudgeNone {
    static constexpr std::string_view kind = "none";
    bool operator==(const NudgeNone&) const = default;
};
/// A timer is running (paused or not): is it still right?
struct NudgeConfirm {
    static constexpr std::string_view kind = "confirm";
    Millis intervalStart = 0;
    bool operator==(const NudgeConfirm&) const = default;
};
/// Nothing runs, and the interval is short enough to claim outright.
struct NudgeCapture {
    static constexpr std::string_view kind = "capture";
    Millis intervalStart = 0;
    bool operator==(const NudgeCapture&) const = default;
};
/// Nothing runs, and it has been far longer than an interval: ask, assume nothing.
struct NudgeGap {
    static constexpr std::string_view kind = "gap";
    Millis intervalStart = 0;
    Millis gapMs = 0;
    bool operator==(const NudgeGap&) const = default;
};
using NudgeMode = std::variant<NudgeNone, NudgeConfirm, NudgeCapture, NudgeGap>;

// Why a check is or is not coming.

struct StatusOff {
    static constexpr std::string_view kind = "off";
    bool operator==(const StatusOff&) const = default;
};
struct StatusQuiet {
    static constexpr std::string_view kind = "quiet";
    std::string until; ///< the stored end of quiet hours ("HH:MM"), or empty when missing
    bool operator==(const StatusQuiet&) const = default;
};
struct StatusInactiveDay {
    static constexpr std::string_view kind = "inactive-day";
    int day = 0;             ///< today, 0 = Sunday
    std::optional<int> next; ///< the next ticked day, or none when no day is ticked
    bool operator==(const StatusInactiveDay&) const = default;
};
struct StatusSnoozed {
    static constexpr std::string_view kind = "snoozed";
    Millis until = 0;
    bool operator==(const StatusSnoozed&) const = default;
};
struct StatusWaiting {
    static constexpr std::string_view kind = "waiting";
    int minutes = 0;
    bool operator==(const StatusWaiting&) const = default;
};
struct StatusDue {
    static constexpr std::string_view kind = "due";
    bool operator==(const StatusDue&) const = default;
};
using NudgeStatus =
    std::variant<StatusOff, StatusQuiet, StatusInactiveDay, StatusSnoozed, StatusWaiting, StatusDue>;

std::string_view kindOf(const NudgeMode& mode);
std::string_view kindOf(const NudgeStatus& status);
/// The start of the interval a check accounts for; none for "none".
std::optional<Millis> intervalStartOf(const NudgeMode& mode);

// A member missing from a stored nudge record reads as the default of a new ledger, except
// quiet hours and the snooze, whose absence means none. An interval that is not a positive
// number reads as the default, so a damaged record cannot make the shell ring incessantly.

/// The interval between checks in milliseconds.
Millis nudgeIntervalMs(const NudgeSettings& settings);

/// Whether the clock and calendar allow a check at the instant t.
bool nudgeAllowed(const NudgeSettings& settings, Millis t);
/// The latest moment at or before now at which checks resumed after being held back
/// (quiet hours ending, a midnight after a day without checks, a snooze ending).
std::optional<Millis> lastResumedAt(const NudgeSettings& settings, Millis now);
/// The check due at now. With nothing running it speaks only for the time since anything was
/// last tracked (`trackedUntil`, see lastTrackedAt), so a stretch a timer covered is neither
/// claimed again nor called an absence.
NudgeMode decideNudge(const NudgeSettings& settings, std::optional<Millis> lastNudgeAt, bool hasRunningTimer,
                      Millis now, std::optional<Millis> trackedUntil = std::nullopt);
/// The check due at now after "Show me one now" was pressed at `testAt`: due as if the last
/// check had been an interval and a moment before that, so whatever holds checks back still
/// holds it back, but speaking only for the time since the last answer and since the first
/// run (`firstRunAt`), never before either.
NudgeMode decideTestNudge(const NudgeSettings& settings, std::optional<Millis> lastNudgeAt,
                          std::optional<Millis> firstRunAt, Millis testAt, bool hasRunningTimer, Millis now,
                          std::optional<Millis> trackedUntil = std::nullopt);
/// The latest moment, no later than now, that a closed entry begun before now tracked; none
/// when there is no such entry.
std::optional<Millis> lastTrackedAt(const List<Entry>& entries, Millis now);
/// When the next check should ring, counting one interval from `anchor` (the last answer or
/// the last ring; none counts from now): the first allowed instant on 5-minute steps from
/// there, sought up to DUE_SEARCH_HORIZON_MS ahead. None when checks are off or nothing
/// within the horizon is allowed.
std::optional<Millis> nextDueAt(const NudgeSettings& settings, std::optional<Millis> anchor, Millis now);
/// Why a check is or is not coming, for the settings.
NudgeStatus describeNudgeStatus(const NudgeSettings& settings, std::optional<Millis> lastNudgeAt, Millis now);
/// The next day of the week after `day` (0 = Sunday) on which checks run; none when no day is.
std::optional<int> nextActiveDay(const std::vector<double>& activeDays, int day);

} // namespace hourglen
