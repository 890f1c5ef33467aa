#include "shell/IdleSourceMutter.h"
#include "shell/NotifierFreedesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QThread>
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
    QStringList received() const {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        QMutexLocker lock(&m_mutex);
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
    bool asked() const {
        QMutexLocker lock(&m_mutex);
        return !m_waiting.isEmpty();
    }
    /// Answers every waiting call with `idleMs`.
    void answer(QDBusConnection bus, qulonglong idleMs) {
        QMutexLocker lock(&m_mutex);
        for (const QDBusMessage& call : std::exchange(m_waiting, {}))
            bus.send(call.createReply(QVariant::fromValue(idleMs)));
    }

public slots:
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

class DBusServicesTest : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    QThread m_serviceThread;
    int m_connections = 0;

    // A connection of its own to the test's bus, as a separate program would have.
    QDBusConnection connectToBus() {
        return QDBusConnection::connectToBus(m_address, QString("test-%1").arg(++m_connections));
    }

private slots:
    void initTestCase() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(20000))
            QSKIP("dbus-daemon could not be started (is it installed?)");
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        m_serviceThread.start();
    }
    void cleanupTestCase() {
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
        service.moveToThread(&m_serviceThread);
        QVERIFY(desktop.registerObject("/org/freedesktop/Notifications", &service,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.freedesktop.Notifications"));

        NotifierFreedesktop notifier(connectToBus());
        int fallbacks = 0;
        notifier.notify("Time check", "What have you been working on?", [&] { ++fallbacks; });
        QTRY_COMPARE(service.received(),
                     QStringList{"Hourglen|0||Time check|What have you been working on?||0|-1"});
        QTest::qWait(50);
        QCOMPARE(fallbacks, 0);

        desktop.unregisterService("org.freedesktop.Notifications");
        desktop.unregisterObject("/org/freedesktop/Notifications");
    }

    void withoutANotificationServiceTheFallbackShows() {
        NotifierFreedesktop notifier(connectToBus());
        int fallbacks = 0;
        notifier.notify("Time check", "Body", [&] { ++fallbacks; });
        QTRY_COMPARE(fallbacks, 1);
    }

    void withoutABusTheFallbackShowsAtOnce() {
        NotifierFreedesktop notifier(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus"));
        int fallbacks = 0;
        notifier.notify("Time check", "Body", [&] { ++fallbacks; });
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
        QCOMPARE(idle.idleSeconds(), std::optional<double>(4.321));
        monitor.idleMs = 0;
        QCOMPARE(idle.idleSeconds(), std::optional<double>(0.0));

        desktop.unregisterService("org.gnome.Mutter.IdleMonitor");
        desktop.unregisterObject("/org/gnome/Mutter/IdleMonitor/Core");
    }

    void gnomesIdleMonitorIsAskedWithoutHoldingUpTheWindow() {
        QDBusConnection desktop = connectToBus();
        SlowIdleMonitor monitor;
        monitor.moveToThread(&m_serviceThread);
        QVERIFY(desktop.registerObject("/org/gnome/Mutter/IdleMonitor/Core", &monitor,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.gnome.Mutter.IdleMonitor"));

        IdleSourceMutter idle(connectToBus());
        std::optional<std::optional<double>> answered;
        idle.idleSecondsLater([&](std::optional<double> seconds) { answered = seconds; });
        QVERIFY2(!answered, "the question returns before the answer");
        // The event loop turns while the monitor has been asked and has not answered.
        QTRY_VERIFY(monitor.asked());
        QVERIFY(!answered);
        monitor.answer(desktop, 4321);
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, std::optional<double>(4.321));

        desktop.unregisterService("org.gnome.Mutter.IdleMonitor");
        desktop.unregisterObject("/org/gnome/Mutter/IdleMonitor/Core");
    }

    void withoutGnomeTheIdleCountIsUnknown() {
        IdleSourceMutter idle(connectToBus());
        QCOMPARE(idle.idleSeconds(), std::nullopt);
        IdleSourceMutter noBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus-idle"));
        QCOMPARE(noBus.idleSeconds(), std::nullopt);
        std::optional<std::optional<double>> answered;
        idle.idleSecondsLater([&](std::optional<double> seconds) { answered = seconds; });
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, std::nullopt);
    }
};

QTEST_MAIN(DBusServicesTest)
#include "DBusServicesTest.moc"
