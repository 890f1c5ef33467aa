#pragma once

#include "IdleSource.h"
#include "domain/types.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
class QSocketNotifier;

namespace hourglen {

/// Idle time from a Wayland compositor that offers ext-idle-notify-v1 (wlroots compositors,
/// KWin, COSMIC). The protocol only says when the seat went quiet and when it woke, so a
/// notification with a short timeout is asked for and its two events are timed: idle since
/// the quiet one, less the timeout it waited. Events are read as they come, on the thread
/// that made the source; a reading never waits for the compositor.
class IdleSourceWayland final : public QObject, public IdleSource {
public:
    /// How long the seat must be quiet before the compositor says so.
    static constexpr Millis TIMEOUT_MS = 1000;

    /// Connects to the compositor's socket `socket`; the empty name means the session's.
    explicit IdleSourceWayland(const std::string& socket = {}, std::function<Millis()> steadyMs = {});
    ~IdleSourceWayland() override;

    /// Whether the compositor offers the protocol and a seat to watch.
    bool isUsable() const { return m_notification != nullptr; }
    std::optional<double> idleSeconds() override;

    // Called from the protocol's listeners.
    void addGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void idled();
    void resumed();

private:
    void readEvents();

    std::function<Millis()> m_now;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    std::unique_ptr<QSocketNotifier> m_socket;
    mutable std::mutex m_mutex;
    std::optional<Millis> m_quietSince;
    bool m_broken = false;
};

} // namespace hourglen
