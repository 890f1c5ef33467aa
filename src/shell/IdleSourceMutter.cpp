/*
 * Builds one GetIdletime call and sends it either blocking or asynchronously, leaving errors and
 * the change to seconds to the IdleCall templates.
 */
#include "IdleSourceMutter.h"

#include "IdleCall.h"

namespace hourglen {

namespace {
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
    // The reply is an unsigned 64-bit count; with another type here it would be invalid.
    return readIdleMilliseconds<qulonglong>(m_bus, getIdletime());
}

void IdleSourceMutter::idleSecondsLater(std::function<void(std::optional<double>)> answer) {
    askIdleMilliseconds<qulonglong>(m_bus, getIdletime(), std::move(answer));
}

} // namespace hourglen
