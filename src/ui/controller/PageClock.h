#pragma once

#include "core/Clock.h"

#include <functional>
#include <memory>

namespace hourglen::ui {

/// The page's two clocks. The coarse one, read every half minute and whenever the window
/// shows, decides the day and the week; the fast one ticks each second, only while an entry
/// runs, and measures the running entry. Each tick reads the clock and tells its listener.
/// Neither ticks while the window is off screen, where nobody sees what they move: the
/// window's showing reads the clock again.
class PageClock {
public:
    PageClock(Clock& clock, Timers& timers);
    ~PageClock();

    /// Starts the coarse clock's half-minute ticks, each handed to `onCoarse`; `onFast` hears
    /// the fast clock's.
    void start(std::function<void()> onCoarse, std::function<void()> onFast);
    /// Stops both clocks.
    void stop();

    /// The coarse clock, which decides the day and the week.
    Millis coarse() const { return m_coarse; }
    /// The moment durations are measured at: the fast clock while an entry runs, else the coarse.
    Millis now(bool running) const { return running ? m_fast : m_coarse; }
    /// Both clocks read the clock now, telling nobody (a change is being drawn).
    void readBoth();
    /// The coarse clock reads the clock now (the window was shown or woke) and ticks.
    void tickCoarse();
    /// The fast clock ticks while something runs and stops when nothing does.
    void runFast(bool running);
    /// Whether the window is on screen (shown and not minimised); it is until told otherwise.
    void setShown(bool shown);
    bool shown() const { return m_shown; }

private:
    void tickFast();
    /// Starts and stops the timers after what is running and shown.
    void follow();

    Clock& m_clock;
    Timers& m_timers;
    Millis m_coarse = 0;
    Millis m_fast = 0;
    std::function<void()> m_onCoarse;
    std::function<void()> m_onFast;
    bool m_started = false;
    bool m_running = false;
    bool m_shown = true;
    std::unique_ptr<TimerHandle> m_coarseTimer;
    std::unique_ptr<TimerHandle> m_fastTimer;
};

} // namespace hourglen::ui
