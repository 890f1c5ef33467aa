#include "IdleSourceMutter.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace hourglen {

namespace {
// A stuck compositor must not hold the caller for long; the poll comes again.
constexpr int CALL_TIMEOUT_MS = 1000;
} // namespace

IdleSourceMutter::IdleSourceMutter(QDBusConnection bus)
    : m_bus(std::move(bus)) {
}

std::optional<double> IdleSourceMutter::idleSeconds() {
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                       "org.gnome.Mutter.IdleMonitor", "GetIdletime");
    QDBusReply<qulonglong> reply = m_bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (!reply.isValid())
        return std::nullopt;
    return static_cast<double>(reply.value()) / 1000.0;
}

} // namespace hourglen
