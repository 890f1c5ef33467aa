#pragma once

#include <functional>
#include <optional>

namespace hourglen {

/// The machine's count of seconds since the last input of any kind.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    /// Seconds, fraction included; nothing when the count cannot be read.
    virtual std::optional<double> idleSeconds() = 0;
    /// The same, handed to `answer` on the GUI thread when it is in; a count that comes from
    /// another process is asked for without waiting. At once by default.
    virtual void idleSecondsLater(std::function<void(std::optional<double>)> answer) {
        answer(idleSeconds());
    }
};

/// For desktops that do not tell: always 0, which the core reads as unknown.
class NoIdleSource final : public IdleSource {
public:
    std::optional<double> idleSeconds() override { return 0.0; }
};

/// A reading as the core may see it: never negative, never undefined; 0 when unknown.
double idleReading(const std::optional<double>& seconds);

} // namespace hourglen
