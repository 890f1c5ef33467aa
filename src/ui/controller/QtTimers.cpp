/*
 * Implements the core's timers with `QTimer`. `start` builds and starts each one, and the handle
 * it returns ends the timer when dropped, so the caller must keep the handle for as long as ticks
 * are wanted.
 */
#include "QtTimers.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace hourglen::ui {

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer)
        : m_timer(timer) {}
    ~QtTimerHandle() override {
        if (!m_timer)
            return;
        m_timer->stop();
        m_timer->disconnect();
        // The handle may be dropped by the timer's own callback, while it is still emitting.
        m_timer->deleteLater();
    }

private:
    // Weak, because the timer is a child of `QtTimers` and may be destroyed before its handle.
    QPointer<QTimer> m_timer;
};

// `QTimer` takes an `int`. With 32 bits, thirty days, 2592000000 ms, is cut to 2147483647.
int clampInterval(Millis ms) {
    return static_cast<int>(std::clamp<Millis>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

QtTimers::QtTimers(QObject* parent)
    : QObject(parent) {
}

std::unique_ptr<TimerHandle> QtTimers::after(Millis delayMs, std::function<void()> fn) {
    return start(delayMs, false, std::move(fn));
}

std::unique_ptr<TimerHandle> QtTimers::every(Millis periodMs, std::function<void()> fn) {
    // A repeating timer of zero would fire on every pass of the event loop.
    return start(std::max<Millis>(periodMs, 1), true, std::move(fn));
}

void QtTimers::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

std::unique_ptr<TimerHandle> QtTimers::start(Millis intervalMs, bool repeat, std::function<void()> fn) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeat);
    // Whole seconds on the running clock must not drift into skipping one.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(clampInterval(intervalMs));
    connect(timer, &QTimer::timeout, timer, [fn = std::move(fn)] { fn(); });
    timer->start();
    return std::make_unique<QtTimerHandle>(timer);
}

} // namespace hourglen::ui
