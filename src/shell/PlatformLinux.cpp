#include "PlatformServices.h"

#include "GlobalHotkeyX11.h"
#include "IdleSourceMutter.h"
#include "IdleSourceX11.h"
#include "NotifierFreedesktop.h"
#include "WindowSystemX11.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace hourglen {

PlatformServices makePlatformServices(std::string_view platformName) {
    PlatformServices services;
    QDBusConnection bus = QDBusConnection::sessionBus();
    services.notifier = std::make_unique<NotifierFreedesktop>(bus);

    bool mutter = bus.isConnected() && bus.interface() &&
                  bus.interface()->isServiceRegistered("org.gnome.Mutter.IdleMonitor").value();
    switch (chooseIdleBackend(platformName, mutter)) {
    case IdleBackend::Mutter:
        services.idle = std::make_unique<IdleSourceMutter>(bus);
        break;
    case IdleBackend::X11:
        services.idle = std::make_unique<IdleSourceX11>();
        break;
    case IdleBackend::None:
        break;
    }
    // Only an X server lets a program take a key for itself; Wayland has no such grab.
    if (platformName == "xcb") {
        services.hotkey = std::make_unique<GlobalHotkeyX11>();
        services.windows = std::make_unique<WindowSystemX11>();
    }
    return services;
}

} // namespace hourglen
