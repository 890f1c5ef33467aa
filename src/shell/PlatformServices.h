#pragma once

#include "GlobalHotkey.h"
#include "IdleSource.h"
#include "Notifier.h"

#include <memory>
#include <string_view>

namespace hourglen {

/// The desktop-specific services the shell is given.
struct PlatformServices {
    std::unique_ptr<IdleSource> idle = std::make_unique<NoIdleSource>();
    std::unique_ptr<GlobalHotkey> hotkey = std::make_unique<NoGlobalHotkey>();
    std::unique_ptr<Notifier> notifier = std::make_unique<NoNotifier>();
};

/// The services of this desktop, for the Qt platform `platformName` ("xcb", "wayland", …).
/// One definition per operating system, chosen by the build.
PlatformServices makePlatformServices(std::string_view platformName);

} // namespace hourglen
