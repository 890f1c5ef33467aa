#include "PlatformServices.h"

namespace hourglen {

IdleBackend chooseIdleBackend(std::string_view platformName, bool mutterMonitorPresent) {
    if (mutterMonitorPresent)
        return IdleBackend::Mutter;
    if (platformName == "xcb")
        return IdleBackend::X11;
    return IdleBackend::None;
}

} // namespace hourglen
