/*
 * Picks the idle backend by testing the offers in order of preference, so with screenSaver and
 * extIdleNotify both set, ScreenSaver is chosen.
 */
#include "PlatformServices.h"

namespace hourglen {

IdleBackend chooseIdleBackend(std::string_view platformName, IdleOffers offers) {
    if (offers.mutter)
        return IdleBackend::Mutter;
    if (offers.screenSaver)
        return IdleBackend::ScreenSaver;
    if (offers.extIdleNotify)
        return IdleBackend::ExtIdleNotify;
    if (platformName == "xcb")
        return IdleBackend::X11;
    return IdleBackend::None;
}

} // namespace hourglen
