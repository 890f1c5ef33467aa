#pragma once

#include "GlobalHotkey.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

struct xcb_connection_t;
class QSocketNotifier;

namespace hourglen {

/// Control+Alt+T grabbed from the X server on a connection of its own, with every
/// combination of Caps Lock and Num Lock, so that it works whatever the lock keys say.
class GlobalHotkeyX11 final : public QObject, public GlobalHotkey {
public:
    /// The T key by position: AD05 is keycode 28 on both the evdev and the XFree86 keymaps.
    static constexpr std::uint8_t KEYCODE_T = 28;

    /// Connects to `display`; the empty name means the session's display.
    explicit GlobalHotkeyX11(const std::string& display = {});
    ~GlobalHotkeyX11() override;

    bool start(std::function<void()> onPress) override;

private:
    void readEvents();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onPress;
    std::uint32_t m_lastReleaseTime = 0;
};

} // namespace hourglen
