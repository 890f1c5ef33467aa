/*
 * Gives two ShellThreads their periodic work through static turn functions: one takes a due prompt
 * and rings it, the other redraws the clock while it ticks. The schedule and the timer are
 * captured by reference, so they must outlive these objects.
 */
#include "PromptScheduler.h"

#include "TrayTimer.h"

namespace hourglen {

PromptScheduler::PromptScheduler(NudgeSchedule& schedule, std::function<Millis()> nowMs,
                                 std::function<void(const ArmedNudge&)> ring,
                                 std::chrono::milliseconds period)
    : m_thread(period, [&schedule, nowMs = std::move(nowMs), ring = std::move(ring)] {
        // The time is read anew at each call, so a prompt armed in between is judged against the
        // present.
        turn(schedule, nowMs(), ring);
    }) {
}

bool PromptScheduler::turn(NudgeSchedule& schedule, Millis nowMs,
                           const std::function<void(const ArmedNudge&)>& ring) {
    auto due = schedule.takeDue(nowMs);
    if (!due)
        return false;
    // From here on the prompt cannot ring again; the ring itself happens outside the lock.
    ring(*due);
    return true;
}

TrayClockThread::TrayClockThread(const TrayTimer& timer, std::function<void()> render,
                                 std::chrono::milliseconds period)
    : m_thread(period, [&timer, render = std::move(render)] { turn(timer, render); }) {
}

bool TrayClockThread::turn(const TrayTimer& timer, const std::function<void()>& render) {
    if (!timer.isTicking())
        return false;
    render();
    return true;
}

} // namespace hourglen
