#include "shell/PlatformServices.h"

#include <gtest/gtest.h>

namespace hourglen {
namespace {

TEST(PlatformServicesTest, gnomesIdleMonitorWinsThenTheXServerThenNothing) {
    struct Case {
        const char* platform;
        bool mutter;
        IdleBackend backend;
    };
    for (const auto& c : {Case{"xcb", true, IdleBackend::Mutter}, Case{"wayland", true, IdleBackend::Mutter},
                          Case{"xcb", false, IdleBackend::X11}, Case{"wayland", false, IdleBackend::None},
                          Case{"offscreen", false, IdleBackend::None}})
        EXPECT_EQ(chooseIdleBackend(c.platform, c.mutter), c.backend) << c.platform << " " << c.mutter;
}

TEST(PlatformServicesTest, withNoBackendTheServicesAnswerSafely) {
    PlatformServices none;
    EXPECT_EQ(none.idle->idleSeconds(), 0.0);
    EXPECT_FALSE(none.hotkey->start([] {}));
    int fallbacks = 0;
    none.notifier->notify("Title", "Body", [&] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 1);
}

} // namespace
} // namespace hourglen
