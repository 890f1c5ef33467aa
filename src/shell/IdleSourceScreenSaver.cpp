/*
 * Sends the same GetSessionIdleTime call either blocking or asynchronously; the IdleCall templates
 * turn failures into nothing and 90500 milliseconds into 90.5 seconds.
 */
#include "IdleSourceScreenSaver.h"

#include "IdleCall.h"

namespace hourglen {

namespace {
QDBusMessage getSessionIdleTime() {
    return QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                          "org.freedesktop.ScreenSaver", "GetSessionIdleTime");
}
} // namespace

IdleSourceScreenSaver::IdleSourceScreenSaver(QDBusConnection bus)
    : m_bus(std::move(bus)) {
}

std::optional<double> IdleSourceScreenSaver::idleSeconds() {
    // The type must match the reply's unsigned 32-bit count, or the reply is taken as failed.
    return readIdleMilliseconds<uint>(m_bus, getSessionIdleTime());
}

void IdleSourceScreenSaver::idleSecondsLater(std::function<void(std::optional<double>)> answer) {
    askIdleMilliseconds<uint>(m_bus, getSessionIdleTime(), std::move(answer));
}

} // namespace hourglen
