#include "NudgeWatch.h"

#include "StoredMillis.h"

#include <algorithm>
#include <string>

namespace hourglen {

const NudgeMode& NudgeHandle::mode() const {
    return m_watch->mode();
}

const NudgeStatus& NudgeHandle::status() const {
    return m_watch->status();
}

void NudgeHandle::acknowledge() {
    m_watch->acknowledge();
}

void NudgeHandle::trigger() {
    m_watch->trigger();
}

NudgeWatch::NudgeWatch(Clock& clock, Timers& timers, KeyValueStore& store, Bridge& bridge, const Db& db)
    : m_clock(clock)
    , m_timers(timers)
    , m_store(store)
    , m_bridge(bridge)
    , m_settings(db->settings.nudge)
    , m_hasRunningTimer(findRunning(db->entries) != nullptr)
    , m_entries(db->entries)
    , m_firstRunAt(db->createdAt) {
    m_lastNudgeAt = readStoredMillis(m_store, LAST_NUDGE_AT_KEY);
    m_now = m_clock.now();
    // A first run has no history: the clock starts now instead of a check firing at once.
    if (!m_lastNudgeAt)
        setLastNudgeAt(m_now);
    m_mode = decideMode();
    m_status = describeStatus(m_mode);
    recomputeDue();
    arm();
    m_tick = m_timers.every(NUDGE_TICK_MS, [this] { tick(); });
    m_unsubscribeRing = m_bridge.onNudgeDue([this] { ring(); });
}

NudgeWatch::~NudgeWatch() {
    if (m_unsubscribeRing)
        m_unsubscribeRing();
}

void NudgeWatch::update(const Db& db) {
    m_entries = db->entries;
    m_firstRunAt = db->createdAt;
    update(db->settings.nudge, findRunning(db->entries) != nullptr);
    // An entry stopped or edited moves what a check may speak for.
    recomputeModeAndStatus();
}

void NudgeWatch::update(const NudgeSettings& settings, bool hasRunningTimer) {
    bool settingsChanged = !(settings == m_settings);
    if (!settingsChanged && hasRunningTimer == m_hasRunningTimer)
        return;
    m_settings = settings;
    m_hasRunningTimer = hasRunningTimer;
    if (settingsChanged)
        recomputeDue();
    // Starting or stopping a timer changes the notification's words, even for the same due time.
    arm();
    recomputeModeAndStatus();
}

void NudgeWatch::onVisibilityChanged() {
    refreshNow();
}

void NudgeWatch::onWindowFocused() {
    refreshNow();
}

void NudgeWatch::onClockChanged() {
    m_now = m_clock.now();
    recomputeDue();
    arm();
    recomputeModeAndStatus();
}

void NudgeWatch::acknowledge() {
    Millis t = m_clock.now();
    setLastNudgeAt(t);
    m_lastFiredAt.reset();
    m_testAt.reset();
    m_now = t;
    recomputeDue();
    arm();
    recomputeModeAndStatus();
}

void NudgeWatch::trigger() {
    // The last answer stays as it is: only the check's being due is brought forward.
    Millis current = m_clock.now();
    m_testAt = current;
    m_now = current;
    // One that quiet hours, a snooze or an unticked day keep off the screen is dropped, not
    // shown later.
    if (std::holds_alternative<NudgeNone>(decideMode()))
        m_testAt.reset();
    recomputeDue();
    arm();
    recomputeModeAndStatus();
}

void NudgeWatch::tick() {
    m_now = m_clock.now();
    // A search that found nothing looks again once its horizon has passed (a snooze longer
    // than the horizon), so the shell is armed again without waiting for a settings change.
    if (!m_due && m_searchedUntil && m_now >= *m_searchedUntil) {
        recomputeDue();
        arm();
    }
    recomputeModeAndStatus();
}

void NudgeWatch::ring() {
    Millis t = m_clock.now();
    m_now = t;
    // Another reminder one interval after an unanswered ring, so one ignored notification
    // does not end the reminders.
    m_lastFiredAt = t;
    // The shell holds nothing armed once it has rung.
    m_armed.reset();
    recomputeDue();
    arm();
    recomputeModeAndStatus();
}

void NudgeWatch::refreshNow() {
    m_now = m_clock.now();
    recomputeModeAndStatus();
}

void NudgeWatch::setLastNudgeAt(Millis t) {
    m_lastNudgeAt = t;
    writeStoredMillis(m_store, LAST_NUDGE_AT_KEY, t);
}

void NudgeWatch::recomputeDue() {
    Millis current = m_clock.now();
    Millis latest = std::max(m_lastNudgeAt.value_or(0), m_lastFiredAt.value_or(0));
    // A test check rings at once, as one whose interval has just run out.
    if (m_testAt)
        latest = std::max(latest, *m_testAt - nudgeIntervalMs(m_settings));
    std::optional<Millis> anchor = latest != 0 ? std::optional<Millis>(latest) : std::nullopt;
    m_due = nextDueAt(m_settings, anchor, current);
    m_searchedUntil = m_due ? std::nullopt : std::optional<Millis>(current + DUE_SEARCH_HORIZON_MS);
}

void NudgeWatch::arm() {
    Armed wanted{m_due, m_due && m_hasRunningTimer};
    if (m_armed == wanted)
        return;
    m_armed = wanted;
    if (!m_due) {
        m_bridge.disarmNudge();
        return;
    }
    if (m_hasRunningTimer)
        m_bridge.armNudge(static_cast<double>(*m_due), std::string(NUDGE_TITLE_RUNNING),
                          std::string(NUDGE_BODY_RUNNING));
    else
        m_bridge.armNudge(static_cast<double>(*m_due), std::string(NUDGE_TITLE_IDLE),
                          std::string(NUDGE_BODY_IDLE));
}

NudgeMode NudgeWatch::decideMode() const {
    const std::optional<Millis> tracked = lastTrackedAt(m_entries, m_now);
    if (m_testAt)
        return decideTestNudge(m_settings, m_lastNudgeAt, m_firstRunAt, *m_testAt, m_hasRunningTimer, m_now,
                               tracked);
    return decideNudge(m_settings, m_lastNudgeAt, m_hasRunningTimer, m_now, tracked);
}

NudgeStatus NudgeWatch::describeStatus(const NudgeMode& mode) const {
    NudgeStatus status = describeNudgeStatus(m_settings, m_lastNudgeAt, m_now);
    // A test check on the screen is waiting now, whatever the countdown to the next says.
    if (m_testAt && std::holds_alternative<StatusWaiting>(status) && !std::holds_alternative<NudgeNone>(mode))
        return StatusDue{};
    return status;
}

void NudgeWatch::recomputeModeAndStatus() {
    NudgeMode mode = decideMode();
    NudgeStatus status = describeStatus(mode);
    if (mode == m_mode && status == m_status)
        return;
    m_mode = std::move(mode);
    m_status = std::move(status);
    if (m_onChange)
        m_onChange();
}

} // namespace hourglen
