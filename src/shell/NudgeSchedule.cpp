/*
 * Keeps one armed prompt behind a mutex and carries out its ring. ringNudge works on a prompt
 * passed to it and takes no lock itself.
 */
#include "NudgeSchedule.h"

namespace hourglen {

void NudgeSchedule::arm(ArmedNudge nudge) {
    std::lock_guard lock(m_mutex);
    m_armed = std::move(nudge);
}

void NudgeSchedule::disarm() {
    std::lock_guard lock(m_mutex);
    m_armed.reset();
}

std::optional<ArmedNudge> NudgeSchedule::takeDue(Millis nowMs) {
    std::lock_guard lock(m_mutex);
    // The exact moment counts as due: a prompt armed for 5000 stays at 4999 and is taken at 5000.
    if (!m_armed || nowMs < m_armed->dueAtMs)
        return std::nullopt;
    auto taken = std::move(m_armed);
    // A moved-from optional still holds a value, so without this the prompt would remain armed.
    m_armed.reset();
    return taken;
}

std::optional<ArmedNudge> NudgeSchedule::armed() const {
    std::lock_guard lock(m_mutex);
    return m_armed;
}

void ringNudge(const ArmedNudge& nudge, const RingActions& actions) {
    if (actions.sendDue)
        actions.sendDue();
    std::optional<bool> focused = actions.windowHasFocus ? actions.windowHasFocus() : std::nullopt;
    if (focused.value_or(false))
        return;
    if (actions.notify)
        actions.notify(nudge.title, nudge.body);
}

} // namespace hourglen
