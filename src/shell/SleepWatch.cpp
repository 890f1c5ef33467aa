#include "SleepWatch.h"

#include <QDBusConnection>

namespace hourglen {

SleepWatch::SleepWatch(QObject* parent)
    : SleepWatch(QDBusConnection::systemBus(), parent) {
}

SleepWatch::SleepWatch(const QDBusConnection& bus, QObject* parent)
    : QObject(parent) {
    if (!bus.isConnected())
        return;
    QDBusConnection connection(bus);
    m_listening = connection.connect(QStringLiteral("org.freedesktop.login1"),
                                     QStringLiteral("/org/freedesktop/login1"),
                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                     QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void SleepWatch::onPrepareForSleep(bool sleeping) {
    // Sent with true on the way down and false on the way back up.
    if (!sleeping)
        emit woke();
}

} // namespace hourglen
