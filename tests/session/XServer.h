#pragma once

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hourglen::testing {

/// A connection of the test's own to an X server, with what the session tests ask of it:
/// a program's windows as the window manager keeps them, their client and outer boxes, the
/// keyboard focus, and the screen's pixels.
class XServer {
public:
    explicit XServer(const std::string& display);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const;
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const char* name);

    /// The client windows the window manager manages (_NET_CLIENT_LIST) that belong to
    /// process `pid` and are shown.
    std::vector<xcb_window_t> shownWindowsOf(std::int64_t pid);
    /// The client area of `window` in screen coordinates.
    QRect clientBox(xcb_window_t window);
    /// The window manager's frame around `window` (the client itself when it has none).
    QRect outerBox(xcb_window_t window);
    /// _NET_FRAME_EXTENTS as left, top, right, bottom; nothing before the manager set them.
    std::optional<QMargins> frameExtents(xcb_window_t window);
    /// Whether `window`, or a window inside it, has the keyboard focus.
    bool hasFocus(xcb_window_t window);
    /// Whether a window manager runs (_NET_SUPPORTING_WM_CHECK names a window).
    bool windowManagerRuns();
    /// Whether someone holds the system tray selection.
    bool trayRuns();
    /// The pixels of `box` of the screen.
    QImage grab(const QRect& box);
    /// Maps an ordinary window of another program, for the focus to go to; its id.
    xcb_window_t openOtherWindow(const QRect& box);
    void closeWindow(xcb_window_t window);
    /// Lays a window of one colour over `box` and takes it away again, so that whatever
    /// lies under it is exposed and must be drawn afresh.
    void coverAndUncover(const QRect& box, std::uint32_t rgb);

private:
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property);
    xcb_window_t topLevelOf(xcb_window_t window);

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

} // namespace hourglen::testing
