#pragma once

#include "IdleSource.h"

#include <QDBusConnection>

namespace hourglen {

/// The session's screen saver service, where it counts idle time (KDE Plasma, also on
/// Wayland): GetSessionIdleTime over the session bus, in milliseconds.
class IdleSourceScreenSaver final : public IdleSource {
public:
    explicit IdleSourceScreenSaver(QDBusConnection bus = QDBusConnection::sessionBus());
    std::optional<double> idleSeconds() override;
    void idleSecondsLater(std::function<void(std::optional<double>)> answer) override;

private:
    QDBusConnection m_bus;
};

} // namespace hourglen
