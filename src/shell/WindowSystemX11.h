#pragma once

#include "WindowSystem.h"

#include <string>

struct xcb_connection_t;

namespace hourglen {

/// The X server and its window manager, on a connection of its own: a frame is known once
/// the window manager has set the window's _NET_FRAME_EXTENTS, and the keyboard focus is
/// the server's, not the toolkit's belief about it.
class WindowSystemX11 final : public WindowSystem {
public:
    /// Connects to `display`, or to $DISPLAY when empty.
    explicit WindowSystemX11(const std::string& display = {});
    ~WindowSystemX11() override;
    WindowSystemX11(const WindowSystemX11&) = delete;
    WindowSystemX11& operator=(const WindowSystemX11&) = delete;

    FrameReport frame(std::uintptr_t window) override;
    std::optional<bool> hasInputFocus(std::uintptr_t window) override;

private:
    bool usable() const;
    std::uint32_t atom(const char* name);
    bool managerReportsFrames();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_supported = 0;
    std::uint32_t m_frameExtents = 0;
};

} // namespace hourglen
