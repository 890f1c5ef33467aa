#pragma once

#include "domain/types.h"

#include <functional>
#include <memory>

namespace hourglen {

/// The current moment, injected so that every policy can run under a fake clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Millis now() const = 0;
};

/// A started timer. Destroying the handle cancels the timer.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

/// The core's timers. Callbacks run on the core's thread, never inside the call that
/// started them.
class Timers {
public:
    virtual ~Timers() = default;
    /// Calls `fn` once, `delayMs` (at least 0) from now.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> after(Millis delayMs, std::function<void()> fn) = 0;
    /// Calls `fn` every `periodMs` until the handle is dropped.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> every(Millis periodMs, std::function<void()> fn) = 0;
};

/// Hands work from other threads to the core's thread.
class Mailbox {
public:
    virtual ~Mailbox() = default;
    /// May be called from any thread. `fn` runs later on the core's thread, in the order
    /// posted, never inside this call; it is dropped when the mailbox goes first.
    virtual void post(std::function<void()> fn) = 0;
};

/// The system clock.
class SystemClock final : public Clock {
public:
    Millis now() const override { return systemNow(); }
};

} // namespace hourglen
