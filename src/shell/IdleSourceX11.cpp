/*
 * Reads the time since the last input from an X server, over a connection of its own. The
 * constructor connects, checks for the extension and finds the root window; only when all of this
 * succeeds does it set the flag that lets idleSeconds send its query.
 */
#include "IdleSourceX11.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace hourglen {

IdleSourceX11::IdleSourceX11(const std::string& display) {
    int screenNumber = 0;
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect does not return null on failure: the error shows only here, and even a failed
    // connection must be released, which the destructor does.
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    m_root = it.data->root;
    m_usable = true;
}

IdleSourceX11::~IdleSourceX11() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool IdleSourceX11::isUsable() const {
    return m_usable && !xcb_connection_has_error(m_connection);
}

std::optional<double> IdleSourceX11::idleSeconds() {
    if (!isUsable())
        return std::nullopt;
    auto cookie = xcb_screensaver_query_info(m_connection, m_root);
    xcb_screensaver_query_info_reply_t* reply =
        xcb_screensaver_query_info_reply(m_connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    double seconds = reply->ms_since_user_input / 1000.0;
    // xcb hands the reply over as malloc'd memory that the caller must free.
    std::free(reply);
    return seconds;
}

} // namespace hourglen
