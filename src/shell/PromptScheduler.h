#pragma once

#include "NudgeSchedule.h"
#include "ShellThread.h"

#include <chrono>
#include <functional>

namespace hourglen {

class TrayTimer;

/// The prompt scheduler: a thread that looks at the armed prompt every `period` and rings
/// it once when its time has passed, so the check arrives on time with the window hidden.
class PromptScheduler {
public:
    static constexpr std::chrono::milliseconds PERIOD{5000};

    PromptScheduler(NudgeSchedule& schedule, std::function<Millis()> nowMs,
                    std::function<void(const ArmedNudge&)> ring, std::chrono::milliseconds period = PERIOD);

    /// One look: takes a due prompt out and rings it. Whether it rang.
    static bool turn(NudgeSchedule& schedule, Millis nowMs,
                     const std::function<void(const ArmedNudge&)>& ring);

private:
    ShellThread m_thread;
};

/// The tray clock's thread: every `period`, redraws the title while a timer ticks. A paused
/// or empty clock is drawn only when the core sends new facts.
class TrayClockThread {
public:
    static constexpr std::chrono::milliseconds PERIOD{10000};

    TrayClockThread(const TrayTimer& timer, std::function<void()> render,
                    std::chrono::milliseconds period = PERIOD);

    /// One look: redraws when the clock ticks. Whether it drew.
    static bool turn(const TrayTimer& timer, const std::function<void()>& render);

private:
    ShellThread m_thread;
};

} // namespace hourglen
