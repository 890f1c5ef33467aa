/*
 * Checks which idle backend is chosen for a platform and a set of offers, and what
 * PlatformServices answers when nothing has been put into it.
 */
#include "shell/PlatformServices.h"

#include <gtest/gtest.h>

namespace hourglen {
namespace {

TEST(PlatformServicesTest, theDesktopsCountersWinThenTheXServerThenNothing) {
    struct Case {
        const char* platform;
        IdleOffers offers; // mutter, screen saver, ext-idle-notify
        IdleBackend backend;
    };
    using B = IdleBackend;
    // Offers decide before the platform's name does: X11 is reached only on xcb with all three
    // false.
    for (const auto& c : {
             Case{"xcb", {true, false, false}, B::Mutter},
             Case{"wayland", {true, false, false}, B::Mutter},
             Case{"wayland", {true, true, true}, B::Mutter},
             Case{"wayland", {false, true, true}, B::ScreenSaver},
             Case{"xcb", {false, true, false}, B::ScreenSaver},
             Case{"wayland", {false, false, true}, B::ExtIdleNotify},
             Case{"xcb", {false, false, true}, B::ExtIdleNotify}, // XWayland sees only X programs
             Case{"xcb", {false, false, false}, B::X11},
             Case{"wayland", {false, false, false}, B::None},
             Case{"offscreen", {false, false, false}, B::None},
         })
        EXPECT_EQ(chooseIdleBackend(c.platform, c.offers), c.backend)
            << c.platform << " " << c.offers.mutter << c.offers.screenSaver << c.offers.extIdleNotify;
}

TEST(PlatformServicesTest, withNoBackendTheServicesAnswerSafely) {
    // The members are usable as constructed, so callers need no null checks. Idle reads as 0.0,
    // not nullopt, and the notifier has run its fallback by the time notify returns.
    PlatformServices none;
    EXPECT_EQ(none.idle->idleSeconds(), 0.0);
    EXPECT_FALSE(none.hotkey->start([] {}));
    int fallbacks = 0;
    none.notifier->notify("Title", "Body", [&] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 1);
}

} // namespace
} // namespace hourglen
