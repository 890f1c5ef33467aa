/*
 * Times two compositor events to work out how long the seat has been quiet. The constructor
 * collects the seat and the notifier from the registry and asks for a notification; from then on a
 * socket notifier drives readEvents(), whose dispatch runs the listeners into idled() and
 * resumed(). These set and clear m_quietSince, from which idleSeconds() computes under the same
 * mutex.
 */
#include "IdleSourceWayland.h"

#include "ext-idle-notify-v1-client-protocol.h"

#include <QSocketNotifier>

#include <chrono>
#include <cstring>
#include <wayland-client.h>

namespace hourglen {

namespace {

Millis steadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<IdleSourceWayland*>(data)->addGlobal(registry, name, interface, version);
}
// libwayland calls this handler for a removed global, so the table needs one even though nothing
// is done.
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {
}
const wl_registry_listener REGISTRY_LISTENER = {onGlobal, onGlobalRemove};

void onIdled(void* data, ext_idle_notification_v1*) {
    static_cast<IdleSourceWayland*>(data)->idled();
}
void onResumed(void* data, ext_idle_notification_v1*) {
    static_cast<IdleSourceWayland*>(data)->resumed();
}
const ext_idle_notification_v1_listener NOTIFICATION_LISTENER = {onIdled, onResumed};

} // namespace

IdleSourceWayland::IdleSourceWayland(const std::string& socket, std::function<Millis()> steadyMs)
    : m_now(steadyMs ? std::move(steadyMs) : steadyNowMs) {
    m_display = wl_display_connect(socket.empty() ? nullptr : socket.c_str());
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    // Must be in place before the round trip, during which addGlobal() fills m_seat and
    // m_notifier.
    wl_registry_add_listener(m_registry, &REGISTRY_LISTENER, this);
    // One round trip to learn what the compositor offers; it answers from memory.
    if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_notifier)
        return;
    m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, TIMEOUT_MS, m_seat);
    ext_idle_notification_v1_add_listener(m_notification, &NOTIFICATION_LISTENER, this);
    // The request is only buffered until now; unsent, it would bring no events from the
    // compositor.
    wl_display_flush(m_display);
    m_socket = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_socket.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

IdleSourceWayland::~IdleSourceWayland() {
    // The notifier goes before the descriptor closes, and the proxies before the display they
    // belong to.
    m_socket.reset();
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void IdleSourceWayland::addGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t) {
    if (!m_seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!m_notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
        m_notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
}

void IdleSourceWayland::idled() {
    std::lock_guard lock(m_mutex);
    // The event comes a full timeout after the last input: told at 10000, the seat is quiet since
    // 9000, and a reading at 12500 gives 3.5 seconds.
    m_quietSince = m_now() - TIMEOUT_MS;
}

void IdleSourceWayland::resumed() {
    std::lock_guard lock(m_mutex);
    m_quietSince.reset();
}

void IdleSourceWayland::readEvents() {
    // Called when the socket is readable, so the read does not wait.
    if (wl_display_dispatch(m_display) < 0) {
        // Taken only after the dispatch, which calls idled() and resumed(): they lock the same
        // non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_broken = true;
        m_socket->setEnabled(false);
    }
}

std::optional<double> IdleSourceWayland::idleSeconds() {
    if (!isUsable())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_broken)
        return std::nullopt;
    // Also the answer during the first second of quiet, before the compositor has spoken.
    if (!m_quietSince)
        return 0.0;
    Millis quiet = m_now() - *m_quietSince;
    return quiet < 0 ? 0.0 : static_cast<double>(quiet) / 1000.0;
}

} // namespace hourglen
