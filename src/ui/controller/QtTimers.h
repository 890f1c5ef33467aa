#pragma once

#include "core/Clock.h"

#include <QObject>

namespace hourglen::ui {

/// The core's timers on Qt's event loop: each timer is a QTimer owned by this object, so a
/// callback always runs from the event loop, never inside the call that started it. Work
/// posted from another thread runs on the thread this object lives in.
class QtTimers final : public QObject, public Timers, public Mailbox {
public:
    explicit QtTimers(QObject* parent = nullptr);

    [[nodiscard]] std::unique_ptr<TimerHandle> after(Millis delayMs, std::function<void()> fn) override;
    [[nodiscard]] std::unique_ptr<TimerHandle> every(Millis periodMs, std::function<void()> fn) override;
    void post(std::function<void()> fn) override;

private:
    std::unique_ptr<TimerHandle> start(Millis intervalMs, bool repeat, std::function<void()> fn);
};

} // namespace hourglen::ui
