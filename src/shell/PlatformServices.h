#pragma once

#include "GlobalHotkey.h"
#include "IdleSource.h"
#include "Notifier.h"
#include "WindowSystem.h"

#include <memory>
#include <string_view>

namespace hourglen {

/// The desktop-specific services the shell is given.
struct PlatformServices {
    std::unique_ptr<IdleSource> idle = std::make_unique<NoIdleSource>();
    std::unique_ptr<GlobalHotkey> hotkey = std::make_unique<NoGlobalHotkey>();
    std::unique_ptr<Notifier> notifier = std::make_unique<NoNotifier>();
    std::unique_ptr<WindowSystem> windows = std::make_unique<NoWindowSystem>();
};

/// Where the idle count comes from. The desktop's own counters win wherever they run, GNOME's
/// monitor first, then the screen saver service (KDE Plasma), then a compositor's idle
/// notifications: a program shown through XWayland would otherwise read an X server that
/// sees only X programs' input and count a person typing elsewhere as away.
enum class IdleBackend { Mutter, ScreenSaver, ExtIdleNotify, X11, None };
/// What the session offers at the moment.
struct IdleOffers {
    bool mutter = false;
    bool screenSaver = false;
    bool extIdleNotify = false;
};
IdleBackend chooseIdleBackend(std::string_view platformName, IdleOffers offers);

/// The services of this desktop, for the Qt platform `platformName` ("xcb", "wayland", …).
/// One definition per operating system, chosen by the build.
PlatformServices makePlatformServices(std::string_view platformName);

} // namespace hourglen
