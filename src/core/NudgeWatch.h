#pragma once

#include "Bridge.h"
#include "Clock.h"
#include "domain/nudge.h"
#include "store/KeyValueStore.h"
#include "store/Repository.h" // LAST_NUDGE_AT_KEY: where the last answered check is kept

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace hourglen {

// The words of the notification the shell posts when a check rings.
inline constexpr std::string_view NUDGE_TITLE_RUNNING = "Still on the same thing?";
inline constexpr std::string_view NUDGE_BODY_RUNNING = "Open Hourglen to confirm, switch or stop.";
inline constexpr std::string_view NUDGE_TITLE_IDLE = "What are you working on?";
inline constexpr std::string_view NUDGE_BODY_IDLE =
    "Answer and the time since the last check is logged for you.";

class NudgeWatch;

/// What the time-check watch gives the window: the check due now, why one is or is not
/// coming, and the two things the window may do about it. A view of the watch, which must
/// outlive it.
class NudgeHandle {
public:
    explicit NudgeHandle(NudgeWatch& watch)
        : m_watch(&watch) {}

    const NudgeMode& mode() const;
    const NudgeStatus& status() const;
    /// Marks the current check answered and restarts the interval.
    void acknowledge();
    /// Makes a check due at once ("Show me one now"); every rule still applies.
    void trigger();

private:
    NudgeWatch* m_watch;
};

/// Owns the moment of the last check, keeps its own coarse clock, decides the check due now
/// and hands the shell the moment to ring, so that a check arrives on time even while the
/// window is hidden. The window passes every new document to `update`, and tells it when
/// the window is shown, hidden or focused.
class NudgeWatch {
public:
    /// Starts watching `db`'s settings: reads the last check from the store (a first run
    /// starts the clock now), arms the shell and starts the clock.
    NudgeWatch(Clock& clock, Timers& timers, KeyValueStore& store, Bridge& bridge, const Db& db);
    ~NudgeWatch();
    NudgeWatch(const NudgeWatch&) = delete;
    NudgeWatch& operator=(const NudgeWatch&) = delete;

    /// The document changed: re-reads the settings, whether an entry runs (paused or not),
    /// what the entries tracked and when the ledger was begun.
    void update(const Db& db);
    void update(const NudgeSettings& settings, bool hasRunningTimer);

    /// The window was shown or hidden: the clock catches up at once.
    void onVisibilityChanged();
    /// The window gained the focus: the clock catches up at once.
    void onWindowFocused();
    /// The clock's reading of days changed (another time zone): quiet hours and active days
    /// are read again, and the shell armed for the check they now allow.
    void onClockChanged();

    const NudgeMode& mode() const { return m_mode; }
    const NudgeStatus& status() const { return m_status; }
    void acknowledge();
    /// A test check ("Show me one now"): due at once, speaking only for the time since the
    /// last answer, until it is answered.
    void trigger();
    NudgeHandle handle() { return NudgeHandle(*this); }

    /// Called after the mode or the status changed, so the window can redraw.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    /// When the shell is to ring next; none while disarmed.
    std::optional<Millis> dueAt() const { return m_due; }
    std::optional<Millis> lastNudgeAt() const { return m_lastNudgeAt; }
    std::optional<Millis> lastFiredAt() const { return m_lastFiredAt; }
    /// The watch's own clock.
    Millis now() const { return m_now; }

private:
    void tick();
    void ring();
    void refreshNow();
    void setLastNudgeAt(Millis t);
    void recomputeDue();
    void arm();
    void recomputeModeAndStatus();
    NudgeMode decideMode() const;
    NudgeStatus describeStatus(const NudgeMode& mode) const;

    Clock& m_clock;
    Timers& m_timers;
    KeyValueStore& m_store;
    Bridge& m_bridge;

    NudgeSettings m_settings;
    bool m_hasRunningTimer = false;
    List<Entry> m_entries;
    /// When the ledger was begun: a test check never reaches back past it.
    Millis m_firstRunAt = 0;
    std::optional<Millis> m_lastNudgeAt;
    /// When a test check was asked for, while it waits for an answer.
    std::optional<Millis> m_testAt;
    std::optional<Millis> m_lastFiredAt;
    Millis m_now = 0;

    NudgeMode m_mode;
    NudgeStatus m_status;
    std::optional<Millis> m_due;
    /// Where the last fruitless search for a due time stopped looking.
    std::optional<Millis> m_searchedUntil;

    /// What the shell was last told: armed for a time with the running or idle words, or
    /// disarmed (none). Nothing at all before the first call and after a ring.
    struct Armed {
        std::optional<Millis> due;
        bool running = false;
        bool operator==(const Armed&) const = default;
    };
    std::optional<Armed> m_armed;

    std::function<void()> m_onChange;
    std::unique_ptr<TimerHandle> m_tick;
    Unsubscribe m_unsubscribeRing;
};

} // namespace hourglen
