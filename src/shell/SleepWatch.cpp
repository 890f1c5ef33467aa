/*
 * Turns two D-Bus broadcasts into plain Qt signals. The constructors all lead to the one that
 * takes two buses, which subscribes once; after that the event loop delivers each broadcast to a
 * private slot, and the slot passes it on just when its flag is false. A bus that is not connected
 * or a subscription that is refused leaves the matching member false, and nothing is retried.
 */
#include "SleepWatch.h"

#include <QDBusConnection>

namespace hourglen {

SleepWatch::SleepWatch(QObject* parent)
    : SleepWatch(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {
}

SleepWatch::SleepWatch(const QDBusConnection& bus, QObject* parent)
    : SleepWatch(bus, bus, parent) {
}

SleepWatch::SleepWatch(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent) {
    if (systemBus.isConnected()) {
        QDBusConnection connection(systemBus);
        m_listening = connection.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
            SLOT(onPrepareForSleep(bool)));
    }
    if (sessionBus.isConnected()) {
        // The freedesktop name most desktops offer, and GNOME's own.
        QDBusConnection connection(sessionBus);
        for (const QString& service :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}) {
            const QString path = service == QLatin1String("org.gnome.ScreenSaver")
                                     ? QStringLiteral("/org/gnome/ScreenSaver")
                                     : QStringLiteral("/org/freedesktop/ScreenSaver");
            // Or-ed, so one accepted name is enough and a refusal of the second does not erase the
            // first. A desktop that announces under both names makes unlocked() fire twice for one
            // unlock.
            m_screenSaver |= connection.connect(service, path, service, QStringLiteral("ActiveChanged"), this,
                                                SLOT(onScreenSaverActive(bool)));
        }
    }
}

void SleepWatch::onScreenSaverActive(bool active) {
    if (!active)
        emit unlocked();
}

void SleepWatch::onPrepareForSleep(bool sleeping) {
    // Sent with true on the way down and false on the way back up.
    if (!sleeping)
        emit woke();
}

} // namespace hourglen
