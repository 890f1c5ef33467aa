#pragma once

#include "domain/types.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace hourglen {

/// A time check waiting to ring, with the words of its notification.
struct ArmedNudge {
    Millis dueAtMs = 0;
    std::string title;
    std::string body;

    bool operator==(const ArmedNudge&) const = default;
};

/// The shared prompt schedule: a lock around at most one armed prompt. Taking a due prompt
/// out is atomic with the check that it is due, so a prompt either rings or is replaced,
/// never both.
class NudgeSchedule {
public:
    /// Replaces whatever is armed; the earlier prompt never rings.
    void arm(ArmedNudge nudge);
    void disarm();
    /// The armed prompt if it is due at `nowMs`, leaving nothing armed; otherwise nothing.
    std::optional<ArmedNudge> takeDue(Millis nowMs);
    std::optional<ArmedNudge> armed() const;

private:
    mutable std::mutex m_mutex;
    std::optional<ArmedNudge> m_armed;
};

/// What a ring does once the prompt is taken: tell the core, then post the notification
/// unless the main window has the focus. A focus question that cannot be answered counts
/// as no focus.
struct RingActions {
    std::function<void()> sendDue;
    std::function<std::optional<bool>()> windowHasFocus;
    std::function<void(const std::string& title, const std::string& body)> notify;
};
void ringNudge(const ArmedNudge& nudge, const RingActions& actions);

} // namespace hourglen
