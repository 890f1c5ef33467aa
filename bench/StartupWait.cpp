// Times one launch on the X display of $DISPLAY: starts the command, waits until the window
// manager maps a frame holding a window of the new process at least MIN-SIZE pixels wide and
// high (not a tray icon), then until the process first draws into that window (the DAMAGE
// extension's first report), prints both in milliseconds, and ends the process with SIGTERM.
// Usage: bench_StartupWait TIMEOUT-MS MIN-SIZE COMMAND [ARGS...]   ->   "MAPPED-MS PAINTED-MS"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

std::optional<std::uint32_t> pidOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> v;
    if (r && xcb_get_property_value_length(r) >= 4)
        v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
}

bool bigEnough(xcb_connection_t* c, xcb_window_t w, int minSize) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const bool big = g && g->width >= minSize && g->height >= minSize;
    std::free(g);
    return big;
}

// `w` or the window under it (a frame holds its client a level or two down) that belongs to `pid`.
std::optional<xcb_window_t> windowOf(xcb_connection_t* c, xcb_window_t w, std::uint32_t pid,
                                     xcb_atom_t pidAtom, int minSize, int depth = 0) {
    if (pidOf(c, w, pidAtom) == pid && bigEnough(c, w, minSize))
        return w;
    if (depth >= 3)
        return std::nullopt;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::optional<xcb_window_t> found;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = windowOf(c, children[i], pid, pidAtom, minSize, depth + 1);
    std::free(tree);
    return found;
}

// The DAMAGE extension, spoken directly (its xcb binding is not installed everywhere).
xcb_extension_t damageExtension{"DAMAGE", 0};

// Asks for one report when `w` is first drawn into; returns the report's event code.
std::optional<std::uint8_t> watchFirstDrawing(xcb_connection_t* c, xcb_window_t w) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &damageExtension);
    if (!ext || !ext->present)
        return std::nullopt;
    static bool versionAsked = false;
    if (!versionAsked) { // the server takes no other request of the extension before this one
        versionAsked = true;
        std::uint32_t version[3] = {0 /* the header, filled in by xcb */, 1, 1};
        iovec parts[3] = {{nullptr, 0}, {nullptr, 0}, {version, sizeof version}};
        xcb_protocol_request_t request{1, &damageExtension, 0, 0};
        std::free(xcb_wait_for_reply(c, xcb_send_request(c, 0, parts + 2, &request), nullptr));
    }
    struct {
        std::uint32_t header, damage, drawable;
        std::uint8_t level, pad[3];
    } create{0, xcb_generate_id(c), w, 3 /* non-empty */, {}};
    iovec parts[3] = {{nullptr, 0}, {nullptr, 0}, {&create, sizeof create}};
    xcb_protocol_request_t request{1, &damageExtension, 1, 0};
    xcb_send_request(c, XCB_REQUEST_DISCARD_REPLY, parts + 2, &request);
    xcb_flush(c);
    return ext->first_event;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_StartupWait TIMEOUT-MS MIN-SIZE COMMAND [ARGS...]\n");
        return 2;
    }
    const int timeoutMs = std::atoi(argv[1]);
    const int minSize = std::atoi(argv[2]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot reach the X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the mask is in place

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::perror("exec");
        _exit(127);
    }
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::optional<double> mappedAt;
    std::optional<double> paintedAt;
    std::optional<std::uint8_t> damageEvent;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!paintedAt && elapsedMs() < timeoutMs && !xcb_connection_has_error(c)) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            poll(&fd, 1, 50);
            continue;
        }
        const double at = elapsedMs();
        const std::uint8_t type = event->response_type & 0x7f;
        if (!mappedAt && type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (const auto w = windowOf(c, map->window, std::uint32_t(child), pidAtom, minSize)) {
                mappedAt = at;
                damageEvent = watchFirstDrawing(c, *w);
                if (!damageEvent)
                    paintedAt = -1.0;
            }
        } else if (damageEvent && type == *damageEvent) {
            paintedAt = at;
        }
        std::free(event);
    }
    // Ended as a session's end would end it; one that does not go within five seconds is killed.
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(50000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    xcb_disconnect(c);
    if (!mappedAt || !paintedAt) {
        std::fprintf(stderr, "no window of %s was %s within %d ms\n", argv[3], mappedAt ? "drawn" : "mapped",
                     timeoutMs);
        return 1;
    }
    std::printf("%.1f %.1f\n", *mappedAt, *paintedAt);
    return 0;
}
