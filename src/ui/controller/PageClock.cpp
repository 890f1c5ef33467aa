/*
 * Runs two repeating timers from three flags: started, running and shown. The methods that change
 * a flag call `follow`, which alone creates or drops the timers.
 */
#include "PageClock.h"

#include <algorithm>

namespace hourglen::ui {

PageClock::PageClock(Clock& clock, Timers& timers)
    : m_clock(clock)
    , m_timers(timers)
    , m_coarse(clock.now())
    , m_fast(m_coarse) {
}

PageClock::~PageClock() = default;

void PageClock::start(std::function<void()> onCoarse, std::function<void()> onFast) {
    m_onCoarse = std::move(onCoarse);
    m_onFast = std::move(onFast);
    m_started = true;
    follow();
}

void PageClock::stop() {
    // Forgets the running entry too, so after another `start` the fast clock waits for
    // `runFast(true)`.
    m_started = false;
    m_running = false;
    follow();
}

void PageClock::readBoth() {
    m_coarse = m_clock.now();
    m_fast = m_coarse;
}

void PageClock::tickCoarse() {
    m_coarse = m_clock.now();
    // The fast clock never lags the coarse one, or a running entry would shrink.
    m_fast = std::max(m_fast, m_coarse);
    if (m_onCoarse)
        m_onCoarse();
}

void PageClock::runFast(bool running) {
    m_running = running;
    follow();
}

void PageClock::setShown(bool shown) {
    m_shown = shown;
    follow();
}

void PageClock::follow() {
    const bool coarse = m_started && m_shown;
    // A timer that already exists is kept, so repeated calls do not begin its period anew.
    if (coarse && !m_coarseTimer)
        m_coarseTimer = m_timers.every(30'000, [this] { tickCoarse(); });
    else if (!coarse)
        m_coarseTimer.reset();
    const bool fast = m_started && m_running && m_shown;
    if (fast && !m_fastTimer)
        m_fastTimer = m_timers.every(1000, [this] { tickFast(); });
    else if (!fast)
        m_fastTimer.reset();
}

// Moves the fast reading alone; at 10 s past a coarse tick, the coarse one still reads the tick's
// moment.
void PageClock::tickFast() {
    m_fast = m_clock.now();
    if (m_onFast)
        m_onFast();
}

} // namespace hourglen::ui
