#include "PlatformServices.h"

#include "GlobalHotkeyX11.h"
#include "IdleSourceMutter.h"
#include "IdleSourceX11.h"
#include "NotifierFreedesktop.h"

namespace hourglen {

PlatformServices makePlatformServices(std::string_view platformName) {
    PlatformServices services;
    services.notifier = std::make_unique<NotifierFreedesktop>();
    if (platformName == "xcb") {
        services.idle = std::make_unique<IdleSourceX11>();
        services.hotkey = std::make_unique<GlobalHotkeyX11>();
    } else if (platformName.starts_with("wayland")) {
        // Wayland lets no program grab keys; the shortcut is absent there.
        services.idle = std::make_unique<IdleSourceMutter>();
    }
    return services;
}

} // namespace hourglen
