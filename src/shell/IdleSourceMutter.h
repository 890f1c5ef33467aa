#pragma once

#include "IdleSource.h"

#include <QDBusConnection>

namespace hourglen {

/// GNOME's idle monitor on Wayland, where no X server counts input: the core monitor's
/// GetIdletime over the session bus.
class IdleSourceMutter final : public IdleSource {
public:
    explicit IdleSourceMutter(QDBusConnection bus = QDBusConnection::sessionBus());
    std::optional<double> idleSeconds() override;
    void idleSecondsLater(std::function<void(std::optional<double>)> answer) override;

private:
    QDBusConnection m_bus;
};

} // namespace hourglen
