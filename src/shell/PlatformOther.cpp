#include "PlatformServices.h"

namespace hourglen {

// Desktops without a backend of their own: no idle count, no shortcut, the tray's messages.
PlatformServices makePlatformServices(std::string_view) {
    return {};
}

} // namespace hourglen
