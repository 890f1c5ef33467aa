#include "IdleWatch.h"

#include "StoredMillis.h"
#include "domain/time.h"

#include <algorithm>
#include <cmath>

namespace hourglen {

namespace {

/// The longest threshold taken as it is; a larger one would overflow the arithmetic.
constexpr double MAX_THRESHOLD_MS = 366.0 * DAY;

// A threshold that is not a positive number reads as the default, so a damaged setting
// cannot turn every poll into an absence.
Millis thresholdMsOf(const IdleSettings& idle) {
    double minutes = idle.thresholdMin.value_or(*DEFAULT_SETTINGS.idle.thresholdMin);
    if (!std::isfinite(minutes) || minutes <= 0)
        minutes = *DEFAULT_SETTINGS.idle.thresholdMin;
    return static_cast<Millis>(
        std::min(roundHalfUp(minutes * static_cast<double>(MINUTE)), MAX_THRESHOLD_MS));
}

} // namespace

const std::optional<AwayPeriod>& IdleHandle::pending() const {
    return m_watch->pending();
}

void IdleHandle::clear() {
    m_watch->clear();
}

IdleWatch::IdleWatch(Clock& clock, Timers& timers, KeyValueStore& store, Bridge& bridge)
    : m_clock(clock)
    , m_timers(timers)
    , m_store(store)
    , m_bridge(bridge) {
}

void IdleWatch::update(const Db& db) {
    const Entry* running = findRunning(db->entries);
    std::optional<Target> target;
    if (running && !isPaused(*running))
        target = Target{running->id, running->start};
    Millis thresholdMs = thresholdMsOf(db->settings.idle);
    bool changed = false;

    bool sameEntry = m_started && target.has_value() == m_target.has_value() &&
                     (!target || target->entryId == m_target->entryId);
    if (!sameEntry) {
        // Another entry's running time is another watch: an absence noticed, or a poll
        // taken, while one entry ran never spills onto the next. At the first update the
        // stored poll is kept for the entry still running, so an absence while the program
        // was closed is found.
        if (m_started || !target) {
            changed = m_state != IDLE_ACTIVE;
            stopWatching();
        }
        m_target = target;
        m_thresholdMs = thresholdMs;
        if (m_target)
            startPolling();
    } else {
        if (m_target)
            m_target->start = target->start;
        if (thresholdMs != m_thresholdMs) {
            // A new threshold polls at once but keeps the start of an absence under way.
            m_thresholdMs = thresholdMs;
            if (m_target)
                startPolling();
        }
    }
    m_started = true;

    if (m_pending) {
        if (!running || running->id != m_pending->entryId) {
            m_pending.reset();
            changed = true;
        } else if (running->start > m_pending->from) {
            // The entry's start was moved past the absence's: only the stretch inside it is owed.
            m_pending->from = running->start;
            if (m_pending->to <= m_pending->from)
                m_pending.reset();
            changed = true;
        }
    }
    if (changed)
        notify();
}

void IdleWatch::clear() {
    if (!m_pending)
        return;
    m_pending.reset();
    notify();
}

void IdleWatch::stopWatching() {
    ++m_generation;
    m_firstPoll.reset();
    m_polls.reset();
    m_target.reset();
    m_state = IDLE_ACTIVE;
    // An absence during an untracked stretch must never be reported later.
    removeStoredMillis(m_store, LAST_POLL_KEY);
}

void IdleWatch::startPolling() {
    ++m_generation;
    m_firstPoll = m_timers.after(0, [this] { poll({}); });
    m_polls = m_timers.every(POLL_INTERVAL_MS, [this] { poll({}); });
}

void IdleWatch::pollNow(std::function<void()> then) {
    poll(std::move(then));
}

void IdleWatch::poll(std::function<void()> then) {
    if (!m_target) {
        if (then)
            then();
        return;
    }
    const unsigned long generation = m_generation;
    std::weak_ptr<IdleWatch*> alive = m_self;
    m_bridge.getIdleSecondsLater([alive, generation, then = std::move(then)](double idleSeconds) {
        auto self = alive.lock();
        if (!self)
            return;
        // Watching stopped or restarted while the shell answered: the reading belongs to a
        // watch that is over.
        if (generation == (*self)->m_generation && (*self)->m_target)
            (*self)->read(idleSeconds);
        if (then)
            then();
    });
}

void IdleWatch::read(double idleSeconds) {
    Millis now = m_clock.now();
    ReturnDetection seen =
        detectReturn(m_state, idleSeconds, m_thresholdMs, now, readStoredMillis(m_store, LAST_POLL_KEY));
    bool changed = seen.state != m_state;
    m_state = seen.state;
    writeStoredMillis(m_store, LAST_POLL_KEY, now);

    // The first absence is the one still owed an answer; a later one is dropped.
    if (seen.ended && !m_pending) {
        AwayPeriod absence = *seen.ended;
        absence.entryId = m_target->entryId;
        absence.from = std::max(absence.from, m_target->start);
        if (absence.to > absence.from) {
            m_pending = absence;
            changed = true;
        }
    }
    if (changed)
        notify();
}

void IdleWatch::notify() {
    if (m_onChange)
        m_onChange();
}

} // namespace hourglen
