/*
 * Drives an X server over a bare xcb connection for the session tests. A query sends its request
 * and waits for the reply straight away, so the calls block and need no event loop. Replies are
 * malloc'd memory, so each path has to free what it received; a null reply, which is how xcb
 * reports a failed request here, becomes an empty value, false or the last window reached. The
 * methods share the connection and the root window that the constructor finds, so ok() belongs
 * before the others.
 */
#include "XServer.h"

#include <cstdlib>
#include <cstring>

namespace hourglen::testing {

XServer::XServer(const std::string& display) {
    // xcb_connect gives back an object even when it fails, so m_c can be checked and later
    // disconnected in either case. The root is that of the first screen, and stays XCB_WINDOW_NONE
    // after a failed connection.
    m_c = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(m_c))
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

XServer::~XServer() {
    xcb_disconnect(m_c);
}

bool XServer::ok() const {
    return m_root != XCB_WINDOW_NONE && !xcb_connection_has_error(m_c);
}

xcb_atom_t XServer::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE comes
    // back only when the request itself fails.
    auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

std::optional<std::uint32_t> XServer::cardinal(xcb_window_t window, xcb_atom_t property) {
    auto* r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1),
                                     nullptr);
    std::optional<std::uint32_t> v;
    // A window without the property still gives a reply, but one of length 0, which ends as
    // nothing rather than as a 0.
    if (r && xcb_get_property_value_length(r) >= 4)
        v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
}

std::vector<xcb_window_t> XServer::shownWindowsOf(std::int64_t pid) {
    std::vector<xcb_window_t> out;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    // The length counts 32-bit units, so at most 1024 windows are read.
    auto* list = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (!list)
        return out;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    const int count = xcb_get_property_value_length(list) / 4;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = windows[i];
        // A window that does not state its process yields an empty optional, which equals no pid,
        // and is passed over.
        if (cardinal(w, pidAtom) != std::optional<std::uint32_t>(static_cast<std::uint32_t>(pid)))
            continue;
        auto* attributes = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        // Viewable means that the window and all its ancestors are mapped, so a client whose frame
        // has been unmapped is left out.
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (shown)
            out.push_back(w);
    }
    std::free(list);
    return out;
}

QRect XServer::clientBox(xcb_window_t window) {
    QRect box;
    auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
    // The geometry's own x and y are relative to the parent, which may be a frame. The position
    // therefore comes from translating the window's corner to the root, and only the size from the
    // geometry.
    auto* t =
        xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
    if (g && t)
        box = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return box;
}

xcb_window_t XServer::topLevelOf(xcb_window_t window) {
    xcb_window_t at = window;
    // A window manager may nest the client in several windows; the climb stops at the one directly
    // below the root. The limit of 32 keeps the loop finite.
    for (int depth = 0; depth < 32; ++depth) {
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
        if (!tree)
            return at;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_WINDOW_NONE)
            return at;
        at = parent;
    }
    return at;
}

QRect XServer::outerBox(xcb_window_t window) {
    return clientBox(topLevelOf(window));
}

std::optional<QMargins> XServer::frameExtents(xcb_window_t window) {
    auto* r = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> out;
    if (r && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
        // bottom: 1, 2, 30, 4 becomes QMargins(1, 30, 2, 4).
        out = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(r);
    return out;
}

bool XServer::hasFocus(xcb_window_t window) {
    auto* focus = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
    if (!focus)
        return false;
    xcb_window_t at = focus->focus;
    std::free(focus);
    // Climbs from the focused window towards the root, as toolkits may give the focus to a child.
    // When the focus merely follows the pointer, the value is no real window and the tree query
    // fails, which gives false.
    for (int depth = 0; depth < 32 && at != XCB_WINDOW_NONE && at != m_root; ++depth) {
        if (at == window)
            return true;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
        if (!tree)
            return false;
        at = tree->parent;
        std::free(tree);
    }
    return false;
}

bool XServer::windowManagerRuns() {
    auto* r = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool runs = r && xcb_get_property_value_length(r) == 4;
    std::free(r);
    return runs;
}

bool XServer::trayRuns() {
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    auto* r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
    const bool runs = r && r->owner != XCB_WINDOW_NONE;
    std::free(r);
    return runs;
}

xcb_window_t XServer::openOtherWindow(const QRect& box) {
    const xcb_window_t w = xcb_generate_id(m_c);
    const std::uint32_t values[] = {0x808080};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, std::int16_t(box.x()), std::int16_t(box.y()),
                      std::uint16_t(box.width()), std::uint16_t(box.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    const char title[] = "Another program";
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                        title);
    xcb_map_window(m_c, w);
    // Requests without a reply wait in xcb's buffer. Asking for any reply sends them, and as the
    // server takes a connection's requests in order, they have been dealt with once it arrives. A
    // window manager may still have to act on the mapping.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    return w;
}

void XServer::closeWindow(xcb_window_t window) {
    xcb_destroy_window(m_c, window);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

void XServer::coverAndUncover(const QRect& box, std::uint32_t rgb) {
    const xcb_window_t cover = xcb_generate_id(m_c);
    // The values follow the order of the mask's bits: the background first, then
    // override-redirect, which keeps the window manager from framing or placing the cover.
    const std::uint32_t values[] = {rgb, 1};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, cover, m_root, std::int16_t(box.x()), std::int16_t(box.y()),
                      std::uint16_t(box.width()), std::uint16_t(box.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_c, cover);
    // Waits for the mapping to be dealt with before the destroy is sent, so that the two do not go
    // out together.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    xcb_destroy_window(m_c, cover);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

QImage XServer::grab(const QRect& box) {
    // The box has to lie within the screen; otherwise the server refuses the request and the
    // result is a null image.
    auto* image = xcb_get_image_reply(
        m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(box.x()), std::int16_t(box.y()),
                      std::uint16_t(box.width()), std::uint16_t(box.height()), ~0u),
        nullptr);
    if (!image)
        return {};
    // A 24-bit screen comes as 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    QImage out(xcb_get_image_data(image), box.width(), box.height(), box.width() * 4, QImage::Format_RGB32);
    // `out` only borrows the reply's memory, so the pixels are copied before that is freed.
    QImage copy = out.copy();
    std::free(image);
    return copy;
}

} // namespace hourglen::testing
