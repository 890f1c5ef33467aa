/*
 * Keeps the last clock facts behind a mutex and renders them as a title. Nothing here advances the
 * stored value: a running clock holds the time worked and the moment it was set, and rendering
 * adds what has passed since. The current time is passed in, and must come from the same clock as
 * the anchor.
 */
#include "TrayTimer.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace hourglen {

namespace {

// Half away from zero, saturating; an undefined result counts as 0.
std::int64_t roundToInt64(double x) {
    if (std::isnan(x))
        return 0;
    double r = std::round(x);
    // As a double the literal is 2^63, one past the largest integer, so equality has to saturate
    // as well.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::string durationText(std::int64_t minutes) {
    if (minutes <= 0)
        return "0m";
    if (minutes < 60)
        return std::to_string(minutes) + "m";
    std::int64_t h = minutes / 60;
    std::int64_t m = minutes % 60;
    if (m == 0)
        return std::to_string(h) + "h";
    return std::to_string(h) + "h " + std::to_string(m) + "m";
}

} // namespace

std::string renderClock(const std::optional<TrayClockState>& state, Millis nowMs) {
    if (!state)
        return {};
    // Summed in floating point so that a clock far off cannot overflow.
    double total = static_cast<double>(state->workedMs);
    // 3540000 ms worked and an anchor 360000 ms back make 3900000 ms, or 65 minutes: "1h 5m".
    if (state->running)
        total += static_cast<double>(nowMs) - static_cast<double>(state->anchorMs);
    std::int64_t minutes = roundToInt64(total / 60000.0);
    std::string prefix = state->running ? "" : "\u2759\u2759 ";
    return prefix + durationText(minutes) + " \u00B7 " + state->label;
}

void TrayTimer::set(const std::string& label, Millis workedMs, bool running, Millis nowMs) {
    // A paused clock gets anchor 0, so equal paused facts compare equal whenever they were set.
    TrayClockState next{running, running ? nowMs : 0, label, workedMs};
    std::lock_guard lock(m_mutex);
    m_state = std::move(next);
}

void TrayTimer::clear() {
    std::lock_guard lock(m_mutex);
    m_state.reset();
}

std::optional<TrayClockState> TrayTimer::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool TrayTimer::isTicking() const {
    std::lock_guard lock(m_mutex);
    return m_state && m_state->running;
}

Millis wallClockMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<Millis>(ms);
}

} // namespace hourglen
