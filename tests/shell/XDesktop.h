#pragma once

#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hourglen::testing {

/// A child process started for a test and ended with it.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    /// Starts `args` (looked up on the PATH) with the current environment and every
    /// descriptor not marked close-on-exec.
    bool start(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        return ::posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }
    void stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    bool running() {
        if (m_pid <= 0)
            return false;
        int status = 0;
        return ::waitpid(m_pid, &status, WNOHANG) == 0;
    }

private:
    pid_t m_pid = -1;
};

/// A connection to the test's X server, with the few requests the tests make.
class XConnection {
public:
    explicit XConnection(const std::string& display) {
        m_c = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XConnection() { xcb_disconnect(m_c); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    xcb_connection_t* get() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    xcb_window_t selectionOwner(const char* selection) {
        auto* r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom(selection)), nullptr);
        xcb_window_t w = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        return w;
    }
    /// Waits until every request sent so far has been handled by the server.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    // Input, as a person at the keyboard and mouse would make it.
    void moveTo(int x, int y) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, x, y, 0);
        sync();
    }
    void click(int x, int y, std::uint8_t button) {
        moveTo(x, y);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }
    void key(std::uint8_t keycode, bool press) {
        xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }
    /// The first keycode of a modifier (XCB_MAP_INDEX_CONTROL, XCB_MAP_INDEX_1 for Alt, …).
    std::uint8_t modifierKey(int index) {
        auto* r = xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        std::uint8_t code = 0;
        if (r) {
            xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r);
            for (int i = 0; i < r->keycodes_per_modifier && !code; ++i)
                code = codes[index * r->keycodes_per_modifier + i];
            std::free(r);
        }
        return code;
    }

    // Windows.
    std::vector<xcb_window_t> children(xcb_window_t parent) {
        std::vector<xcb_window_t> out;
        if (auto* r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr)) {
            xcb_window_t* w = xcb_query_tree_children(r);
            out.assign(w, w + xcb_query_tree_children_length(r));
            std::free(r);
        }
        return out;
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t w, const char* property) {
        auto* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, atom(property), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<std::uint32_t> v;
        if (r && xcb_get_property_value_length(r) >= 4)
            v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return v;
    }
    bool isViewable(xcb_window_t w) {
        auto* r = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return viewable;
    }
    /// Width × height of a window.
    std::pair<int, int> size(xcb_window_t w) {
        auto* r = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        std::pair<int, int> s = r ? std::make_pair(int(r->width), int(r->height)) : std::make_pair(0, 0);
        std::free(r);
        return s;
    }
    /// The shown top-level window of process `pid` at least as large as the main window's
    /// minimum, 380 × 480: its main window. Nothing while there is none.
    xcb_window_t mainWindowOf(std::int64_t pid) {
        for (xcb_window_t w : children(m_root)) {
            if (cardinal(w, "_NET_WM_PID") != std::optional<std::uint32_t>(pid) || !isViewable(w))
                continue;
            if (auto [width, height] = size(w); width >= 380 && height >= 480)
                return w;
        }
        return XCB_WINDOW_NONE;
    }
    /// Asks a window to close, as its close button does.
    void askToClose(xcb_window_t w) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        sync();
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

/// A virtual X server on a free display with a freedesktop system tray (trayer) on it and,
/// when asked, a window manager (openbox) that frames, stacks and focuses windows as a
/// desktop does. Tests that need a display skip with `failure()` when it could not be made.
class XDesktop {
public:
    explicit XDesktop(bool windowManager = false) {
        int fds[2];
        if (::pipe(fds) != 0) {
            m_failure = "no pipe for Xvfb";
            return;
        }
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // Xvfb picks a free display and writes its number to the descriptor.
        bool started = m_server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                       "1280x800x24", "-nolisten", "tcp"});
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            m_failure = "Xvfb could not be started (is it installed?)";
            return;
        }
        std::string number = readLine(fds[0]);
        ::close(fds[0]);
        if (number.empty()) {
            m_failure = "Xvfb did not report a display";
            return;
        }
        m_display = ":" + number;
        ::setenv("DISPLAY", m_display.c_str(), 1);

        if (windowManager) {
            if (!m_wm.start({"openbox", "--sm-disable"})) {
                m_failure = "openbox could not be started (is it installed?)";
                return;
            }
            XConnection x(m_display);
            const auto managed = [&x] {
                auto* r = xcb_get_property_reply(x.get(),
                                                 xcb_get_property(x.get(), 0, x.root(),
                                                                  x.atom("_NET_SUPPORTING_WM_CHECK"),
                                                                  XCB_ATOM_WINDOW, 0, 1),
                                                 nullptr);
                const bool found = r && xcb_get_property_value_length(r) >= 4;
                std::free(r);
                return found;
            };
            for (int i = 0; i < 400 && x.ok() && !managed(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!x.ok() || !managed()) {
                m_failure = "openbox did not take the screen";
                return;
            }
        }

        if (!m_tray.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                           "200", "--height", "24"})) {
            m_failure = "trayer could not be started (is it installed?)";
            return;
        }
        XConnection x(m_display);
        for (int i = 0; i < 400 && x.ok() && !x.selectionOwner("_NET_SYSTEM_TRAY_S0"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!x.ok() || !x.selectionOwner("_NET_SYSTEM_TRAY_S0")) {
            m_failure = "trayer did not take the system tray";
            return;
        }
        m_ready = true;
    }

    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }
    const char* failure() const { return m_failure.c_str(); }

private:
    static std::string readLine(int fd) {
        std::string line;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0)
                return {};
            char c;
            if (::read(fd, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
    }

    // Destroyed in reverse: the tray and the window manager end before the server they run on.
    Child m_server;
    Child m_wm;
    Child m_tray;
    std::string m_display;
    std::string m_failure;
    bool m_ready = false;
};

} // namespace hourglen::testing
