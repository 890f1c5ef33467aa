#include "PlatformServices.h"

#include "GlobalHotkeyPortal.h"
#include "GlobalHotkeyX11.h"
#include "IdleSourceDesktop.h"
#include "IdleSourceWayland.h"
#include "IdleSourceX11.h"
#include "NotifierFreedesktop.h"
#include "WindowSystemX11.h"

#include <QDBusConnection>

namespace hourglen {

PlatformServices makePlatformServices(std::string_view platformName) {
    PlatformServices services;
    QDBusConnection bus = QDBusConnection::sessionBus();
    services.notifier = std::make_unique<NotifierFreedesktop>(bus);

    std::unique_ptr<IdleSource> wayland;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        if (auto source = std::make_unique<IdleSourceWayland>(); source->isUsable())
            wayland = std::move(source);
    std::unique_ptr<IdleSource> x11;
    if (platformName == "xcb")
        x11 = std::make_unique<IdleSourceX11>();
    services.idle = std::make_unique<IdleSourceDesktop>(bus, std::string(platformName), std::move(wayland),
                                                        std::move(x11));
    // Only an X server lets a program take a key for itself; on Wayland the desktop portal
    // binds it for us where the desktop offers that.
    if (platformName == "xcb") {
        services.hotkey = std::make_unique<GlobalHotkeyX11>();
        services.windows = std::make_unique<WindowSystemX11>();
    } else {
        services.hotkey = std::make_unique<GlobalHotkeyPortal>(bus);
    }
    return services;
}

} // namespace hourglen
