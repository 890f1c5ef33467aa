#include "IdleSourceMutter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace hourglen {

namespace {
// A stuck compositor must not hold the caller for long; the poll comes again.
constexpr int CALL_TIMEOUT_MS = 1000;

QDBusMessage getIdletime() {
    return QDBusMessage::createMethodCall("org.gnome.Mutter.IdleMonitor",
                                          "/org/gnome/Mutter/IdleMonitor/Core",
                                          "org.gnome.Mutter.IdleMonitor", "GetIdletime");
}
} // namespace

IdleSourceMutter::IdleSourceMutter(QDBusConnection bus)
    : m_bus(std::move(bus)) {
}

std::optional<double> IdleSourceMutter::idleSeconds() {
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusReply<qulonglong> reply = m_bus.call(getIdletime(), QDBus::Block, CALL_TIMEOUT_MS);
    if (!reply.isValid())
        return std::nullopt;
    return static_cast<double>(reply.value()) / 1000.0;
}

void IdleSourceMutter::idleSecondsLater(std::function<void(std::optional<double>)> answer) {
    if (!m_bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    // The compositor answers in its own time; the window goes on meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getIdletime(), CALL_TIMEOUT_MS));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* call) {
                         QDBusPendingReply<qulonglong> reply = *call;
                         call->deleteLater();
                         if (reply.isError())
                             answer(std::nullopt);
                         else
                             answer(static_cast<double>(reply.value()) / 1000.0);
                     });
}

} // namespace hourglen
