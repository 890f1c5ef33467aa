/*
 * Grabs the key on the root window over a private xcb connection and feeds its events to the Qt
 * event loop. The constructor connects and finds the root window, start() takes the grabs and
 * hooks a socket notifier to the connection, and readEvents() drains the queue and runs the
 * callback.
 */
#include "GlobalHotkeyX11.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace hourglen {

namespace {

constexpr std::uint16_t WANTED = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// Caps Lock and Num Lock: whatever they say, the shortcut is the same.
constexpr std::array<std::uint16_t, 4> LOCKS = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers that make it another shortcut: Shift, Control, Alt, Super and the rest.
constexpr std::uint16_t SIGNIFICANT = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                      XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

} // namespace

GlobalHotkeyX11::GlobalHotkeyX11(const std::string& display) {
    int screenNumber = 0;
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect returns a connection object even on failure, so errors are asked for here and
    // the object still has to be disconnected.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
}

GlobalHotkeyX11::~GlobalHotkeyX11() {
    // The notifier goes first, while the descriptor it watches is still open.
    m_notifier.reset();
    // Closing the connection releases its grabs.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool GlobalHotkeyX11::start(std::function<void()> onPress) {
    if (m_onPress || xcb_connection_has_error(m_connection) || !m_root)
        return false;
    std::array<xcb_void_cookie_t, LOCKS.size()> cookies;
    for (std::size_t i = 0; i < LOCKS.size(); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, WANTED | LOCKS[i], KEYCODE_T,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true; // BadAccess: another program holds the shortcut
            std::free(error);
        }
    }
    // One combination may be refused and the others granted, so all four are released: the
    // shortcut works in full or not at all.
    if (refused) {
        for (auto locks : LOCKS)
            xcb_ungrab_key(m_connection, KEYCODE_T, m_root, WANTED | locks);
        xcb_flush(m_connection);
        return false;
    }
    m_onPress = std::move(onPress);
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &GlobalHotkeyX11::readEvents);
    // Waiting for the grab replies may already have pulled events off the socket into xcb's queue,
    // where the notifier would not see them.
    readEvents();
    return true;
}

void GlobalHotkeyX11::readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            // With Num Lock on, Control+Alt gives state 0x1c, and the mask reduces it to 0x0c,
            // which is WANTED.
            if (key->detail == KEYCODE_T && (key->state & SIGNIFICANT) == WANTED) {
                if (type == XCB_KEY_RELEASE)
                    m_lastReleaseTime = key->time;
                else if (key->time != m_lastReleaseTime) // a held key repeats as release+press at one time
                    m_onPress();
            }
        }
        std::free(event);
    }
    // A closed socket stays readable, so an enabled notifier would fire without end.
    if (xcb_connection_has_error(m_connection) && m_notifier)
        m_notifier->setEnabled(false); // the server went away; nothing more will come
}

} // namespace hourglen
