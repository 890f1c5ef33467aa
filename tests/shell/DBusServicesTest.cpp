/*
 * Tests the notifier, the idle sources and the global shortcut against a private dbus-daemon that
 * serves the whole run. Where a test needs a service, one connection plays the desktop: it
 * registers a fake object, then the service's name, and the client under test talks to it over
 * another connection. The bus is shared, and some tests count on a service being absent, so a test
 * gives back the names it took before it ends. The idle and notification fakes live on a second
 * thread, while the portal's fake runs on the test's own event loop.
 */
#include "shell/GlobalHotkeyPortal.h"
#include "shell/IdleSourceDesktop.h"
#include "shell/IdleSourceMutter.h"
#include "shell/IdleSourceScreenSaver.h"
#include "shell/NotifierFreedesktop.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <optional>
#include <utility>

using namespace hourglen;

// The desktop's side of the two services. They answer on a thread of their own, so that a
// blocking call from the test's thread can be served.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Polled from the test's thread while Notify may be adding on the service thread, hence the
    // lock and the returned copy.
    QStringList received() const {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

public slots:
    // QtDBus finds the slot by the types of its arguments, so these must match what a notification
    // call carries; with another type here the call would end in an error instead.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        QMutexLocker lock(&m_mutex);
        // Flattens the whole call into one line, so that a single comparison covers every
        // argument; of the hints only the number is kept. Each arg() fills the lowest places still
        // open, so the calls must stay in this order.
        m_received << QString("%1|%2|%3|%4|%5|%6|%7|%8")
                          .arg(app)
                          .arg(replaces)
                          .arg(icon, summary, body, actions.join(","))
                          .arg(hints.size())
                          .arg(timeout);
        return 7;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_received;
};

// Answers with whatever the test stored last, in milliseconds. The value is atomic because the
// test writes it while the service thread may be reading it.
class FakeIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    std::atomic<qulonglong> idleMs = 0;

public slots:
    qulonglong GetIdletime() { return idleMs; }
};

// A monitor that holds its answer until told, as a busy compositor does.
class SlowIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    // True from the moment a call has arrived until answer() has replied to it.
    bool asked() const {
        QMutexLocker lock(&m_mutex);
        return !m_waiting.isEmpty();
    }
    /// Answers every waiting call with `idleMs`.
    void answer(QDBusConnection bus, qulonglong idleMs) {
        QMutexLocker lock(&m_mutex);
        // The exchange empties the list, so a call is answered once only. `bus` has to be the
        // connection the calls came in on, and the value must keep the slot's 64-bit type, as the
        // caller expects that signature.
        for (const QDBusMessage& call : std::exchange(m_waiting, {}))
            bus.send(call.createReply(QVariant::fromValue(idleMs)));
    }

public slots:
    // QtDBus fills in a trailing QDBusMessage parameter itself, so for callers the method takes no
    // arguments. Marking the reply as delayed keeps the 0 below from being sent; the stored call
    // is what answer() replies to later.
    qulonglong GetIdletime(const QDBusMessage& call) {
        QMutexLocker lock(&m_mutex);
        call.setDelayedReply(true);
        m_waiting << call;
        return 0;
    }

private:
    mutable QMutex m_mutex;
    QList<QDBusMessage> m_waiting;
};

// Like FakeIdleMonitor, but the milliseconds travel as a 32-bit number, under another interface
// and method name.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::atomic<uint> idleMs = 0;

public slots:
    uint GetSessionIdleTime() { return idleMs; }
};

// A session whose screen saver service only keeps the screen on.
class FakeInhibitOnly : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    // There is no GetSessionIdleTime here, so the service's name is on the bus and yet asking it
    // for the idle time fails.
    uint Inhibit(const QString&, const QString&) { return 1; }
};

// The desktop portal's global shortcuts, answering each request as the portal does: with a
// Response signal on the request's own path, after the call has returned.
class FakeShortcutsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
public:
    static constexpr const char* SESSION = "/org/freedesktop/portal/desktop/session/1_9/hourglen";
    explicit FakeShortcutsPortal(QDBusConnection bus)
        : m_bus(std::move(bus)) {}
    // Read when CreateSession is called, so a test has to set it before it starts the hotkey.
    bool refuseSession = false;
    QStringList bound; // id|description|preferred trigger, in the session
    QString boundIn;

    // Sends a shortcut signal for the session, with a timestamp of 1 and no options. Here the
    // session goes as an object path, while CreateSession hands it out as a plain string.
    void send(const char* member, const QString& shortcutId) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.GlobalShortcuts", member);
        signal << QVariant::fromValue(QDBusObjectPath(SESSION)) << shortcutId << qulonglong(1)
               << QVariantMap();
        m_bus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        // Code 0 grants the session and 1 refuses it. The refusal carries the session handle all
        // the same, so a client has to go by the code and not by the handle's presence.
        return respond(options, refuseSession ? 1 : 0, {{"session_handle", QString(SESSION)}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<hourglen::PortalShortcut>& shortcuts, const QString&,
                                  const QVariantMap& options) {
        boundIn = session.path();
        for (const auto& s : shortcuts)
            bound << s.id + "|" + s.properties.value("description").toString() + "|" +
                         s.properties.value("preferred_trigger").toString();
        return respond(options, 0, {});
    }

private:
    // Builds the request's path from the caller's bus name and its token: ":1.42" with the token
    // "abc" gives ".../request/1_42/abc". A client can work out the same path beforehand and
    // listen on it before it calls. message() is valid only while a D-Bus call is being handled,
    // so the path is made here and not in the timer.
    QDBusObjectPath respond(const QVariantMap& options, uint code, const QVariantMap& results) {
        QString sender = message().service().mid(1).replace('.', '_');
        QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                       options.value("handle_token").toString();
        QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
        signal << code << results;
        // The zero timer puts the signal off to a later turn of the event loop, after the method's
        // reply. The message is captured by value because it outlives this call, and `this` as the
        // context drops the timer if the portal is destroyed first.
        QTimer::singleShot(0, this, [this, signal] { m_bus.send(signal); });
        return QDBusObjectPath(path);
    }
    QDBusConnection m_bus;
};

// An idle source with a constant reading, which stands for the X server or the compositor and is
// recognised by its number.
class FixedIdle final : public IdleSource {
public:
    explicit FixedIdle(double seconds)
        : m_seconds(seconds) {}
    std::optional<double> idleSeconds() override { return m_seconds; }

private:
    double m_seconds;
};

class DBusServicesTest : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    QThread m_serviceThread;
    int m_connections = 0;

    // A connection of its own to the test's bus, as a separate program would have.
    QDBusConnection connectToBus() {
        // The counter keeps the names distinct ("test-1", "test-2" and so on), since Qt hands back
        // the existing connection when a name is used again.
        return QDBusConnection::connectToBus(m_address, QString("test-%1").arg(++m_connections));
    }

private slots:
    void initTestCase() {
        // Without forking, the daemon stays this process's child, so that killing it at the end
        // works. It prints its address as a line on standard output, which is read below.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        // A skip here skips all the tests of the class, so a machine without the daemon reports no
        // failures.
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(20000))
            QSKIP("dbus-daemon could not be started (is it installed?)");
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        m_serviceThread.start();
        // The fake's BindShortcuts takes a list of these, so QtDBus must know both the element and
        // the list type before a portal test runs.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
    }
    void cleanupTestCase() {
        // A QThread must not be destroyed while it runs, so its loop is ended and waited for. If
        // the set-up skipped before starting it, wait() returns at once.
        m_serviceThread.quit();
        m_serviceThread.wait();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    void aNotificationCarriesTitleAndBodyOnly() {
        QDBusConnection desktop = connectToBus();
        FakeNotifications service;
        // Moved before it is registered, so that the calls are delivered on the service thread
        // from the first one on.
        service.moveToThread(&m_serviceThread);
        QVERIFY(desktop.registerObject("/org/freedesktop/Notifications", &service,
                                       QDBusConnection::ExportAllSlots));
        // The name comes after the object, so whoever sees the service appear also finds the
        // object there.
        QVERIFY(desktop.registerService("org.freedesktop.Notifications"));

        NotifierFreedesktop notifier(connectToBus());
        int fallbacks = 0;
        notifier.notify("Time check", "What have you been working on?", [&] { ++fallbacks; });
        // The fields in order: the program, replacing nothing (0), no icon, title, body, no
        // actions, no hints (0), and -1, which leaves the time on screen to the service. The call
        // is not waited for by notify(), so the comparison is retried.
        QTRY_COMPARE(service.received(),
                     QStringList{"Hourglen|0||Time check|What have you been working on?||0|-1"});
        // Leaves time for a wrongly called fallback to show itself before the count is checked.
        QTest::qWait(50);
        QCOMPARE(fallbacks, 0);

        desktop.unregisterService("org.freedesktop.Notifications");
        desktop.unregisterObject("/org/freedesktop/Notifications");
    }

    void withoutANotificationServiceTheFallbackShows() {
        NotifierFreedesktop notifier(connectToBus());
        int fallbacks = 0;
        notifier.notify("Time check", "Body", [&] { ++fallbacks; });
        // The missing service only shows when the bus's error comes back through the event loop,
        // so the fallback is waited for.
        QTRY_COMPARE(fallbacks, 1);
    }

    void withoutABusTheFallbackShowsAtOnce() {
        NotifierFreedesktop notifier(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus"));
        int fallbacks = 0;
        notifier.notify("Time check", "Body", [&] { ++fallbacks; });
        // Compared without retrying: with no connection the fallback has to run inside notify()
        // itself.
        QCOMPARE(fallbacks, 1);
    }

    void gnomesIdleMonitorGivesSecondsWithTheirFraction() {
        QDBusConnection desktop = connectToBus();
        FakeIdleMonitor monitor;
        monitor.idleMs = 4321;
        monitor.moveToThread(&m_serviceThread);
        QVERIFY(desktop.registerObject("/org/gnome/Mutter/IdleMonitor/Core", &monitor,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.gnome.Mutter.IdleMonitor"));

        IdleSourceMutter idle(connectToBus());
        // 4321 ms must come out as 4.321 and not be cut to 4. The reading is compared directly, so
        // idleSeconds() has to have the answer when it returns, which works because the monitor
        // answers on the other thread.
        QCOMPARE(idle.idleSeconds(), std::optional<double>(4.321));
        monitor.idleMs = 0;
        // A second reading shows that the count is asked for anew, and that 0 is a known value and
        // not a missing one.
        QCOMPARE(idle.idleSeconds(), std::optional<double>(0.0));

        desktop.unregisterService("org.gnome.Mutter.IdleMonitor");
        desktop.unregisterObject("/org/gnome/Mutter/IdleMonitor/Core");
    }

    void gnomesIdleMonitorIsAskedWithoutHoldingUpTheWindow_data() {
        QTest::addColumn<bool>("throughTheDesktop");
        QTest::newRow("the monitor itself") << false;
        QTest::newRow("the source the desktop chooses") << true;
    }
    void gnomesIdleMonitorIsAskedWithoutHoldingUpTheWindow() {
        QFETCH(bool, throughTheDesktop);
        QDBusConnection desktop = connectToBus();
        SlowIdleMonitor monitor;
        monitor.moveToThread(&m_serviceThread);
        QVERIFY(desktop.registerObject("/org/gnome/Mutter/IdleMonitor/Core", &monitor,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.gnome.Mutter.IdleMonitor"));

        std::unique_ptr<IdleSource> source;
        if (throughTheDesktop) {
            // With neither a compositor's nor an X server's source to fall back on, a reading can
            // come only from the bus. The choice of Mutter is made as the event loop turns, so the
            // test waits for it before asking.
            auto chosen = std::make_unique<IdleSourceDesktop>(connectToBus(), "wayland", nullptr, nullptr);
            QTRY_VERIFY(chosen->backend() == IdleBackend::Mutter);
            source = std::move(chosen);
        } else {
            source = std::make_unique<IdleSourceMutter>(connectToBus());
        }
        IdleSource& idle = *source;
        // The outer optional tells whether the callback has run, the inner one whether the count
        // was known. One level could not tell "no answer yet" from "answered: unknown".
        std::optional<std::optional<double>> answered;
        idle.idleSecondsLater([&](std::optional<double> seconds) { answered = seconds; });
        QVERIFY2(!answered, "the question returns before the answer");
        // The event loop turns while the monitor has been asked and has not answered.
        QTRY_VERIFY(monitor.asked());
        QVERIFY(!answered);
        // Sent over `desktop`, the connection on which the monitor was registered and the call
        // arrived.
        monitor.answer(desktop, 4321);
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, std::optional<double>(4.321));

        desktop.unregisterService("org.gnome.Mutter.IdleMonitor");
        desktop.unregisterObject("/org/gnome/Mutter/IdleMonitor/Core");
    }

    void theScreenSaverGivesSecondsWithTheirFraction() {
        QDBusConnection desktop = connectToBus();
        FakeScreenSaver saver;
        saver.idleMs = 61250;
        saver.moveToThread(&m_serviceThread);
        QVERIFY(
            desktop.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.freedesktop.ScreenSaver"));

        IdleSourceScreenSaver idle(connectToBus());
        QCOMPARE(idle.idleSeconds(), std::optional<double>(61.25));

        desktop.unregisterService("org.freedesktop.ScreenSaver");
        desktop.unregisterObject("/org/freedesktop/ScreenSaver");
        // With the service gone the same source reports nothing, rather than its last reading of
        // 61.25.
        QCOMPARE(idle.idleSeconds(), std::nullopt);
    }

    // The X server's count reads 7 s and the compositor's 3 s throughout.
    void theSessionsOwnCounterIsReadFirst_data() {
        QTest::addColumn<bool>("mutter");
        QTest::addColumn<int>("screenSaver"); // 0: none, 1: counts idle time, 2: only inhibits
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<double>("seconds");
        // The expected seconds name the source that answered, as no two share a number: Mutter
        // 1.5, the screen saver 4.321, the compositor 3 and the X server 7. The last row offers
        // all four and expects Mutter.
        QTest::newRow("only the X server") << false << 0 << false << 7.0;
        QTest::newRow("a compositor's notifications") << false << 0 << true << 3.0;
        QTest::newRow("a screen saver that counts") << false << 1 << true << 4.321;
        QTest::newRow("a screen saver that only inhibits") << false << 2 << true << 3.0;
        QTest::newRow("GNOME") << true << 1 << true << 1.5;
    }
    void theSessionsOwnCounterIsReadFirst() {
        QFETCH(bool, mutter);
        QFETCH(int, screenSaver);
        QFETCH(bool, compositor);
        QFETCH(double, seconds);
        QDBusConnection desktop = connectToBus();
        FakeIdleMonitor monitor;
        monitor.idleMs = 1500;
        FakeScreenSaver saver;
        saver.idleMs = 4321;
        FakeInhibitOnly inhibitor;
        // All three move to the service thread, whether or not the row registers them.
        for (QObject* o : std::initializer_list<QObject*>{&monitor, &saver, &inhibitor})
            o->moveToThread(&m_serviceThread);
        if (mutter) {
            QVERIFY(desktop.registerObject("/org/gnome/Mutter/IdleMonitor/Core", &monitor,
                                           QDBusConnection::ExportAllSlots));
            QVERIFY(desktop.registerService("org.gnome.Mutter.IdleMonitor"));
        }
        if (screenSaver) {
            // The cast gives both branches the type QObject*; two unrelated class pointers would
            // not compile.
            QObject* service = screenSaver == 1 ? static_cast<QObject*>(&saver) : &inhibitor;
            QVERIFY(desktop.registerObject("/org/freedesktop/ScreenSaver", service,
                                           QDBusConnection::ExportAllSlots));
            QVERIFY(desktop.registerService("org.freedesktop.ScreenSaver"));
        }

        IdleSourceDesktop idle(connectToBus(), "xcb", compositor ? std::make_unique<FixedIdle>(3.0) : nullptr,
                               std::make_unique<FixedIdle>(7.0));
        // Retried, since the source may need some turns of the event loop to find the services. In
        // the row with the service that only inhibits, the name is there but the count is not, so
        // 3 is expected.
        QTRY_COMPARE(idle.idleSeconds(), std::optional<double>(seconds));

        // All the names and paths are given back whatever the row registered; for one that was not
        // taken this changes nothing.
        desktop.unregisterService("org.gnome.Mutter.IdleMonitor");
        desktop.unregisterService("org.freedesktop.ScreenSaver");
        desktop.unregisterObject("/org/gnome/Mutter/IdleMonitor/Core");
        desktop.unregisterObject("/org/freedesktop/ScreenSaver");
        // Followed as the services go: the next source in line answers.
        QTRY_COMPARE(idle.idleSeconds(), std::optional<double>(compositor ? 3.0 : 7.0));
    }

    void thePortalBindsTheShortcutAndEachPressToggles() {
        QDBusConnection desktop = connectToBus();
        // Stays on the test's thread, so its slots and its timer run only while the event loop
        // turns, and the test can read `bound` and `boundIn` without a lock.
        FakeShortcutsPortal portal(desktop);
        QVERIFY(desktop.registerObject("/org/freedesktop/portal/desktop", &portal,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.freedesktop.portal.Desktop"));

        GlobalHotkeyPortal hotkey(connectToBus());
        int presses = 0;
        // A true result means only that the shortcut was asked for. It is bound later, once the
        // portal has answered for the session and then for the shortcut.
        QVERIFY(hotkey.start([&] { ++presses; }));
        QTRY_VERIFY(hotkey.isBound());
        QCOMPARE(portal.bound, QStringList{"toggle|Start / pause timer|CTRL+ALT+t"});
        QCOMPARE(portal.boundIn, QString(FakeShortcutsPortal::SESSION));

        portal.send("Activated", "toggle");
        QTRY_COMPARE(presses, 1);
        // The release, and a shortcut that is not ours, do nothing.
        portal.send("Deactivated", "toggle");
        portal.send("Activated", "another");
        // Signals from one connection arrive in order, so this press also marks that the two
        // before it have been delivered. Had either counted, the total would pass 2 during the
        // wait below.
        portal.send("Activated", "toggle");
        QTRY_COMPARE(presses, 2);
        QTest::qWait(50);
        QCOMPARE(presses, 2);

        desktop.unregisterService("org.freedesktop.portal.Desktop");
        desktop.unregisterObject("/org/freedesktop/portal/desktop");
    }

    void aRefusedSessionLeavesTheShortcutAbsent() {
        QDBusConnection desktop = connectToBus();
        FakeShortcutsPortal portal(desktop);
        portal.refuseSession = true;
        QVERIFY(desktop.registerObject("/org/freedesktop/portal/desktop", &portal,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.freedesktop.portal.Desktop"));

        GlobalHotkeyPortal hotkey(connectToBus());
        int presses = 0;
        QVERIFY(hotkey.start([&] { ++presses; }));
        // There is no event to wait for when nothing should happen, so the refusal is given a
        // fixed time to arrive.
        QTest::qWait(200);
        QVERIFY(!hotkey.isBound());
        QVERIFY(portal.bound.isEmpty());
        // Even a press that names the session handle from the refusal must not count.
        portal.send("Activated", "toggle");
        QTest::qWait(50);
        QCOMPARE(presses, 0);

        desktop.unregisterService("org.freedesktop.portal.Desktop");
        desktop.unregisterObject("/org/freedesktop/portal/desktop");
    }

    void withoutThePortalTheShortcutIsSilentlyAbsent() {
        GlobalHotkeyPortal hotkey(connectToBus());
        // With no portal on the bus, start() itself has to say so, without a turn of the event
        // loop.
        QVERIFY(!hotkey.start([] {}));
        GlobalHotkeyPortal noBus(
            QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus-portal"));
        QVERIFY(!noBus.start([] {}));
    }

    void withoutGnomeTheIdleCountIsUnknown() {
        IdleSourceMutter idle(connectToBus());
        // Unknown must not turn into 0, which would read as activity at this very moment.
        QCOMPARE(idle.idleSeconds(), std::nullopt);
        IdleSourceMutter noBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus-idle"));
        QCOMPARE(noBus.idleSeconds(), std::nullopt);
        std::optional<std::optional<double>> answered;
        // The later form has to call back even when there is no count, or its caller would wait
        // for ever: the outer optional gets filled while the inner one stays empty.
        idle.idleSecondsLater([&](std::optional<double> seconds) { answered = seconds; });
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, std::nullopt);
    }
};

// Provides the application object whose event loop the waits above turn. The moc output is
// included after it because the Q_OBJECT classes are declared in a source file and not in a
// header.
QTEST_MAIN(DBusServicesTest)
#include "DBusServicesTest.moc"
