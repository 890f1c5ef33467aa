#pragma once

#include "Notifier.h"

#include <QDBusConnection>
#include <QObject>

namespace hourglen {

/// The freedesktop notification service (org.freedesktop.Notifications) on the session bus.
class NotifierFreedesktop final : public QObject, public Notifier {
public:
    explicit NotifierFreedesktop(QDBusConnection bus = QDBusConnection::sessionBus());
    void notify(const std::string& title, const std::string& body, std::function<void()> fallback) override;

private:
    QDBusConnection m_bus;
};

} // namespace hourglen
