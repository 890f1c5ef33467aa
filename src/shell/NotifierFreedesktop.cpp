/*
 * Sends notifications over D-Bus without waiting for the answer. When the bus is not connected,
 * notify runs the fallback at once; otherwise it posts the call and leaves a watcher to run the
 * fallback if the reply is an error.
 */
#include "NotifierFreedesktop.h"

#include "AppInfo.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace hourglen {

NotifierFreedesktop::NotifierFreedesktop(QDBusConnection bus)
    : m_bus(std::move(bus)) {
}

void NotifierFreedesktop::notify(const std::string& title, const std::string& body,
                                 std::function<void()> fallback) {
    if (!m_bus.isConnected()) {
        if (fallback)
            fallback();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // Title and body only: no icon, actions or hints, the server's own expiry.
    call << QString::fromUtf8(PRODUCT_NAME.data(), static_cast<qsizetype>(PRODUCT_NAME.size())) << uint(0)
         << QString() << QString::fromStdString(title) << QString::fromStdString(body) << QStringList()
         << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // With the notifier as context, the handler is dropped once the notifier is destroyed, so no
    // fallback runs after that.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, fallback = std::move(fallback)] {
        if (watcher->isError() && fallback)
            fallback();
        // The watcher is still emitting its signal here, so it is deleted later from the event
        // loop.
        watcher->deleteLater();
    });
}

} // namespace hourglen
