#include "IdleSourceScreenSaver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace hourglen {

namespace {
// A stuck service must not hold the caller for long; the poll comes again.
constexpr int CALL_TIMEOUT_MS = 1000;

QDBusMessage getSessionIdleTime() {
    return QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                          "org.freedesktop.ScreenSaver", "GetSessionIdleTime");
}
} // namespace

IdleSourceScreenSaver::IdleSourceScreenSaver(QDBusConnection bus)
    : m_bus(std::move(bus)) {
}

std::optional<double> IdleSourceScreenSaver::idleSeconds() {
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusReply<uint> reply = m_bus.call(getSessionIdleTime(), QDBus::Block, CALL_TIMEOUT_MS);
    if (!reply.isValid())
        return std::nullopt;
    return static_cast<double>(reply.value()) / 1000.0;
}

void IdleSourceScreenSaver::idleSecondsLater(std::function<void(std::optional<double>)> answer) {
    if (!m_bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    // The service answers in its own time; the window goes on meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getSessionIdleTime(), CALL_TIMEOUT_MS));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* call) {
                         QDBusPendingReply<uint> reply = *call;
                         call->deleteLater();
                         if (reply.isError())
                             answer(std::nullopt);
                         else
                             answer(static_cast<double>(reply.value()) / 1000.0);
                     });
}

} // namespace hourglen
