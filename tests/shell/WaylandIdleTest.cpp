// Idle notifications from a Wayland compositor, against a compositor of the test's own that
// speaks the protocol on a real socket: Debian 12's headless compositors (sway 1.7 on
// wlroots 0.15, weston 10) do not offer ext-idle-notify-v1.
#include "shell/IdleSourceWayland.h"

#include "ext-idle-notify-v1-server-protocol.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include <wayland-server.h>

using namespace hourglen;

namespace {

/// A compositor with a seat and, when asked, the idle notifier; it runs on a thread of its
/// own and sends the idle events the test asks for.
class FakeCompositor {
public:
    // The thread starts last, in the body, so the members are initialised and the socket and
    // globals exist before `run()` touches them.
    explicit FakeCompositor(bool offersIdleNotify) {
        m_display = wl_display_create();
        // A null name means no socket could be made; `m_socket` then stays empty, which the first
        // test checks before connecting.
        if (const char* name = wl_display_add_socket_auto(m_display))
            m_socket = name;
        wl_global_create(m_display, &wl_seat_interface, 1, this, bindSeat);
        if (offersIdleNotify)
            wl_global_create(m_display, &ext_idle_notifier_v1_interface, 1, this, bindNotifier);
        m_thread = std::thread([this] { run(); });
    }
    // The loop sees the flag at its next turn, and only after the join may the display it works on
    // be destroyed.
    ~FakeCompositor() {
        m_stop = true;
        m_thread.join();
        wl_display_destroy(m_display);
    }

    const std::string& socket() const { return m_socket; }
    std::vector<std::uint32_t> timeouts() const {
        std::lock_guard lock(m_mutex);
        return m_timeouts;
    }
    // Only sets a flag: the compositor's own thread sends the event, since libwayland's objects
    // are not made for use from several threads. If no notification exists by then, the flag is
    // cleared and nothing is sent.
    void sendIdled() { m_idled = true; }
    void sendResumed() { m_resumed = true; }

private:
    static void bindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    }
    // `data` is the compositor; as the resource's user data it reaches `getNotification`, which is
    // static and has no `this`.
    static void bindNotifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* r =
            wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(r, &NOTIFIER, data, nullptr);
    }
    static void destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
    static void getNotification(wl_client* client, wl_resource* notifier, std::uint32_t id,
                                std::uint32_t timeout, wl_resource*) {
        auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(notifier));
        wl_resource* r = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
        wl_resource_set_implementation(r, &NOTIFICATION, nullptr, nullptr);
        std::lock_guard lock(self->m_mutex);
        self->m_notifications.push_back(r);
        self->m_timeouts.push_back(timeout);
    }
    // The handlers stand in the order of the protocol's requests. libwayland keeps the pointer to
    // the table, so it must outlive the resources.
    static constexpr struct ext_idle_notifier_v1_interface NOTIFIER = {destroy, getNotification};
    static constexpr struct ext_idle_notification_v1_interface NOTIFICATION = {destroy};

    void run() {
        wl_event_loop* loop = wl_display_get_event_loop(m_display);
        while (!m_stop) {
            // The 10 ms limit lets the loop notice its flags even when no client sends anything.
            wl_event_loop_dispatch(loop, 10);
            // Locked only after the dispatch, because `getNotification` runs inside it and takes
            // the same non-recursive mutex.
            std::lock_guard lock(m_mutex);
            for (wl_resource* r : m_notifications) {
                if (m_idled)
                    ext_idle_notification_v1_send_idled(r);
                if (m_resumed)
                    ext_idle_notification_v1_send_resumed(r);
            }
            m_idled = m_resumed = false;
            // Events sit in the client's buffer until flushed; without this the test would wait in
            // vain.
            wl_display_flush_clients(m_display);
        }
    }

    wl_display* m_display = nullptr;
    std::string m_socket;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_idled = false;
    std::atomic<bool> m_resumed = false;
    mutable std::mutex m_mutex;
    std::vector<wl_resource*> m_notifications;
    std::vector<std::uint32_t> m_timeouts;
};

} // namespace

class WaylandIdleTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;

private slots:
    // Server and client both look up socket names in this directory, so it must be set before the
    // first compositor is made.
    void initTestCase() {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    void theQuietAndTheWakingAreTimed() {
        FakeCompositor compositor(true);
        QVERIFY(!compositor.socket().empty());
        // The test moves this clock by hand, so the idle times below can be compared exactly.
        std::atomic<Millis> now = 50'000;
        IdleSourceWayland idle(compositor.socket(), [&] { return now.load(); });
        QVERIFY(idle.isUsable());
        // Waiting for the timeout also proves that the notification exists, without which
        // `sendIdled()` would reach nobody.
        QTRY_COMPARE(compositor.timeouts(), std::vector<std::uint32_t>{IdleSourceWayland::TIMEOUT_MS});
        QCOMPARE(idle.idleSeconds(), std::optional<double>(0.0));

        // Quiet for the timeout when the compositor says so, and quieter as time goes on.
        compositor.sendIdled();
        QTRY_COMPARE(idle.idleSeconds(), std::optional<double>(1.0));
        now += 60'250;
        // 1 s at the idled event plus 60,250 ms on the clock makes 61.25 s.
        QCOMPARE(idle.idleSeconds(), std::optional<double>(61.25));

        compositor.sendResumed();
        QTRY_COMPARE(idle.idleSeconds(), std::optional<double>(0.0));
    }

    void aCompositorWithoutTheProtocolIsNotUsed() {
        FakeCompositor compositor(false);
        IdleSourceWayland idle(compositor.socket());
        QVERIFY(!idle.isUsable());
        // No reading is not the same as 0.0, which would mean a user active just now.
        QCOMPARE(idle.idleSeconds(), std::nullopt);
    }

    void withoutACompositorNothingIsRead() {
        IdleSourceWayland idle("no-such-compositor");
        QVERIFY(!idle.isUsable());
        QCOMPARE(idle.idleSeconds(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(WaylandIdleTest)
#include "WaylandIdleTest.moc"
