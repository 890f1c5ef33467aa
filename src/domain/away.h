#pragma once

#include "types.h"

#include <optional>
#include <string_view>
#include <variant>

namespace hourglen {

/// How often the idle counter is read while a timer accrues.
inline constexpr Millis POLL_INTERVAL_MS = 20'000;

/// A detected absence from the machine.
struct AwayPeriod {
    Millis from = 0; ///< the last input, or the last poll before watching stopped
    Millis to = 0;   ///< the first input again
    /// The entry that ran during the absence; empty until the watch binds it. An absence is
    /// only ever settled against this entry, and only while it still runs.
    Id entryId;

    bool operator==(const AwayPeriod&) const = default;
};

/// The person is at the machine.
struct IdleActive {
    static constexpr std::string_view kind = "active";
    bool operator==(const IdleActive&) const = default;
};
/// The person has been away since `since`, the earliest known start of the absence.
struct IdleAway {
    static constexpr std::string_view kind = "away";
    Millis since = 0;
    bool operator==(const IdleAway&) const = default;
};
/// What the away watch believes.
using IdleState = std::variant<IdleActive, IdleAway>;

inline const IdleState IDLE_ACTIVE = IdleActive{};

std::string_view kindOf(const IdleState& state);

/// One reading's conclusion: the new state and the absence that has just ended, if any.
struct ReturnDetection {
    IdleState state;
    std::optional<AwayPeriod> ended;

    bool operator==(const ReturnDetection&) const = default;
};

/// Decides from one reading of the idle counter whether the person is away or has just come
/// back. A gap since the last poll longer than the larger of the threshold and three poll
/// intervals means nobody was watching (sleep, throttling, the program closed) and counts as
/// an absence from that poll, whatever the counter says now.
[[nodiscard]] ReturnDetection detectReturn(const IdleState& previous, double idleSeconds, Millis thresholdMs,
                                           Millis now, std::optional<Millis> lastPollAt = std::nullopt,
                                           Millis pollIntervalMs = POLL_INTERVAL_MS);

} // namespace hourglen
