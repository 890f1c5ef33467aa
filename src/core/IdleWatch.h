#pragma once

#include "Bridge.h"
#include "Clock.h"
#include "domain/away.h"
#include "store/KeyValueStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace hourglen {

/// Where the moment of the last idle poll is kept between runs, so that quitting with a
/// timer running is noticed like a night's sleep.
inline constexpr std::string_view LAST_POLL_KEY = "tt2.lastIdlePoll";

class IdleWatch;

/// What the away watch gives the window: the absence waiting for an answer. A view of the
/// watch, which must outlive it.
class IdleHandle {
public:
    explicit IdleHandle(IdleWatch& watch)
        : m_watch(&watch) {}

    /// The absence owed an answer, bound to the entry that ran during it; none when nothing is owed.
    const std::optional<AwayPeriod>& pending() const;
    /// Marks that absence handled.
    void clear();

private:
    IdleWatch* m_watch;
};

/// Polls the machine's idle counter while an entry runs unpaused, remembers the last poll
/// across restarts, and holds the first absence not yet answered. The window passes every
/// new document to `update`; the watch takes from it whether to watch (an entry running and
/// not paused), the threshold (`idle.thresholdMin`), and which entry an absence belongs to.
///
/// A pending absence belongs to the entry that was running while it happened. It is dropped
/// as soon as that entry stops being the running one, and it never reaches back before that
/// entry's start, so it can never be settled against work that began after it.
class IdleWatch {
public:
    /// Nothing is watched until the first `update`, which keeps the stored last poll when an
    /// entry is already running (the program was quit with a timer on).
    IdleWatch(Clock& clock, Timers& timers, KeyValueStore& store, Bridge& bridge);
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    void update(const Db& db);

    const IdleState& state() const { return m_state; }
    const std::optional<AwayPeriod>& pending() const { return m_pending; }
    void clear();
    /// Reads the counter now, out of turn, while watching: the machine has just woken, or
    /// the screen was unlocked, and an absence must be known before anything else is asked.
    /// `then` runs once the reading has been taken in (at once when not watching).
    void pollNow(std::function<void()> then);
    IdleHandle handle() { return IdleHandle(*this); }
    /// Whether the counter is being polled.
    bool watching() const { return m_target.has_value(); }

    /// Called after the pending absence or the away state changed, so the window can redraw.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    /// The entry whose running time is being watched.
    struct Target {
        Id entryId;
        Millis start = 0;
    };

    void stopWatching();
    void startPolling();
    void poll(std::function<void()> then);
    void read(double idleSeconds);
    void notify();

    Clock& m_clock;
    Timers& m_timers;
    KeyValueStore& m_store;
    Bridge& m_bridge;

    bool m_started = false;
    std::optional<Target> m_target;
    Millis m_thresholdMs = 0;
    IdleState m_state = IDLE_ACTIVE;
    std::optional<AwayPeriod> m_pending;
    /// Bumped whenever watching stops or restarts, so a poll answered after that is discarded.
    unsigned long m_generation = 0;

    std::function<void()> m_onChange;
    /// Answers that arrive after the watch is gone find this expired.
    std::shared_ptr<IdleWatch*> m_self = std::make_shared<IdleWatch*>(this);
    std::unique_ptr<TimerHandle> m_firstPoll;
    std::unique_ptr<TimerHandle> m_polls;
};

} // namespace hourglen
