#include "away.h"

#include "time.h"

#include <algorithm>
#include <cmath>

namespace hourglen {

std::string_view kindOf(const IdleState& state) {
    return std::visit([](const auto& s) { return s.kind; }, state);
}

ReturnDetection detectReturn(const IdleState& previous, double idleSeconds, Millis thresholdMs, Millis now,
                             std::optional<Millis> lastPollAt, Millis pollIntervalMs) {
    // An unreadable counter reads as present: no absence is ever invented from it.
    double ms = std::isfinite(idleSeconds) ? idleSeconds * 1000.0 : 0.0;
    Millis idle = ms > 0 ? static_cast<Millis>(roundHalfUp(ms)) : 0;
    Millis wentIdleAt = now - idle;
    const IdleAway* away = std::get_if<IdleAway>(&previous);

    bool slept = lastPollAt && now - *lastPollAt > std::max(thresholdMs, 3 * pollIntervalMs);
    if (slept) {
        // A machine that woke briefly in the night still reports the whole night.
        Millis start = away ? away->since : *lastPollAt;
        if (idle >= thresholdMs)
            return {IdleAway{start}, std::nullopt};
        Millis end = std::max(start, wentIdleAt);
        if (end <= start)
            return {IDLE_ACTIVE, std::nullopt};
        return {IDLE_ACTIVE, AwayPeriod{start, end, {}}};
    }
    if (idle >= thresholdMs) {
        // A long absence keeps its first start.
        if (away)
            return {previous, std::nullopt};
        return {IdleAway{wentIdleAt}, std::nullopt};
    }
    if (away) {
        if (wentIdleAt <= away->since)
            return {IDLE_ACTIVE, std::nullopt};
        return {IDLE_ACTIVE, AwayPeriod{away->since, wentIdleAt, {}}};
    }
    return {IDLE_ACTIVE, std::nullopt};
}

} // namespace hourglen
