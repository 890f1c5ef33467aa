/*
 * Asks the X server about window frames and keyboard focus over a private xcb connection. The
 * constructor finds the root window and the two atoms that later queries need; if it stops early,
 * m_root stays 0 and usable() turns both public queries into "cannot tell" answers. Each query
 * waits for the server's reply, and each reply is heap memory that the caller must free.
 */
#include "WindowSystemX11.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace hourglen {

WindowSystemX11::WindowSystemX11(const std::string& display) {
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected. The pointer is therefore kept on the early return and released by the
    // destructor.
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // xcb_connect has set screenNumber to the screen the display string names; the iterator is
    // stepped to it, stopping if the server has fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    m_root = it.data->root;
    m_supported = atom("_NET_SUPPORTED");
    m_frameExtents = atom("_NET_FRAME_EXTENTS");
}

WindowSystemX11::~WindowSystemX11() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool WindowSystemX11::usable() const {
    return m_root && !xcb_connection_has_error(m_connection);
}

std::uint32_t WindowSystemX11::atom(const char* name) {
    auto cookie = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    std::uint32_t a = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

bool WindowSystemX11::managerReportsFrames() {
    // Asked each time: a window manager may start, end or be replaced while the program runs.
    auto cookie = xcb_get_property(m_connection, 0, m_root, m_supported, XCB_ATOM_ATOM, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes and an atom takes 4, so a 40-byte value holds 10 atoms. The
        // request's 4096 counts 32-bit units, which makes it the most atoms examined.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == m_frameExtents;
    }
    std::free(reply);
    return found;
}

FrameReport WindowSystemX11::frame(std::uintptr_t window) {
    if (!usable() || !window || !managerReportsFrames())
        return {};
    auto cookie = xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window), m_frameExtents,
                                   XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    // From here the manager is known to report frames, so a missing or malformed property means
    // Awaited and the caller can ask again later. Known needs exactly 16 bytes, four 32-bit
    // values.
    FrameReport report{FrameReport::Kind::Awaited, {}};
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        // Left, right, top, bottom.
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        report = {
            FrameReport::Kind::Known,
            {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])}};
    }
    std::free(reply);
    return report;
}

std::optional<bool> WindowSystemX11::hasInputFocus(std::uintptr_t window) {
    if (!usable() || !window)
        return std::nullopt;
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    if (!focus)
        return std::nullopt;
    xcb_window_t at = focus->focus;
    std::free(focus);
    // The focus may rest on a window inside ours; climb until ours or the root.
    for (int depth = 0; depth < 64; ++depth) {
        if (at == static_cast<xcb_window_t>(window))
            return true;
        if (at == XCB_WINDOW_NONE || at == XCB_INPUT_FOCUS_POINTER_ROOT || at == m_root)
            return false;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, at), nullptr);
        if (!tree)
            return std::nullopt;
        at = tree->parent;
        std::free(tree);
    }
    return false;
}

} // namespace hourglen
