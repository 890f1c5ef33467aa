#include "IdleSourceScreenSaver.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace hourglen {

namespace {
// A stuck service must not hold the caller for long; the poll comes again.
constexpr int CALL_TIMEOUT_MS = 1000;
} // namespace

IdleSourceScreenSaver::IdleSourceScreenSaver(QDBusConnection bus)
    : m_bus(std::move(bus)) {
}

std::optional<double> IdleSourceScreenSaver::idleSeconds() {
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                       "org.freedesktop.ScreenSaver", "GetSessionIdleTime");
    QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (!reply.isValid())
        return std::nullopt;
    return static_cast<double>(reply.value()) / 1000.0;
}

} // namespace hourglen
