#pragma once

#include "domain/types.h"

#include <mutex>
#include <optional>
#include <string>

namespace hourglen {

/// The facts the tray clock is drawn from, as the core last sent them.
struct TrayClockState {
    bool running = false;
    Millis anchorMs = 0; ///< when the facts arrived; read only while running
    std::string label;
    Millis workedMs = 0; ///< worked at anchorMs

    bool operator==(const TrayClockState&) const = default;
};

/// The tray title for `state` at `nowMs`: "1h 5m · Client report", "❙❙ " in front while
/// paused, the empty text when nothing is held.
std::string renderClock(const std::optional<TrayClockState>& state, Millis nowMs);

/// The shared tray clock: a lock around the facts, written by commands and read by the
/// clock thread. The lock is held only to copy or replace them.
class TrayTimer {
public:
    void set(const std::string& label, Millis workedMs, bool running, Millis nowMs);
    void clear();
    std::optional<TrayClockState> snapshot() const;
    /// Whether facts are held and ticking, so that the title changes with time.
    bool isTicking() const;

private:
    mutable std::mutex m_mutex;
    std::optional<TrayClockState> m_state;
};

/// The wall clock in whole milliseconds since the epoch; 0 before it.
Millis wallClockMs();

} // namespace hourglen
