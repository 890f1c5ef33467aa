/*
 * Plays logind and a screen saver on a session bus and checks what a SleepWatch makes of their
 * signals. Each test claims the service's bus name on a second connection, builds the watch on the
 * shared session connection and attaches a spy. It then sends the signal once with true and once
 * with false, and expects a single report for the pair. The name is claimed before the watch is
 * built and given up at the end.
 */
#include "shell/SleepWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace hourglen;

// Runs only on a session bus (ctest starts one with dbus-run-session when it can), where a
// connection of the test's own stands in for logind.
class SleepWatchTest : public QObject {
    Q_OBJECT

private slots:
    void reportsWakingButNotGoingToSleep() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "logind");
        if (!logind.registerService(QStringLiteral("org.freedesktop.login1")))
            QSKIP("logind's name is taken on this bus");

        SleepWatch watch(QDBusConnection::sessionBus());
        QVERIFY(watch.listening());
        QSignalSpy woke(&watch, &SleepWatch::woke);
        // The true signal goes first and must add nothing, so a count of one can only be right if
        // false alone is reported.
        for (const bool sleeping : {true, false}) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            QVERIFY(logind.send(signal));
        }
        QTRY_COMPARE(woke.count(), 1);
        // The count reaches one as soon as the first report arrives; the pause gives a wrong
        // second one time to show up before the count is read again.
        QTest::qWait(50);
        QCOMPARE(woke.count(), 1);
        logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    }

    void reportsTheScreenUnlockedButNotLocked_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::newRow("freedesktop") << "org.freedesktop.ScreenSaver"
                                     << "/org/freedesktop/ScreenSaver";
        QTest::newRow("GNOME") << "org.gnome.ScreenSaver"
                               << "/org/gnome/ScreenSaver";
    }
    void reportsTheScreenUnlockedButNotLocked() {
        QFETCH(QString, service);
        QFETCH(QString, path);
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        // The service name doubles as the connection's name, so each data row gets a connection of
        // its own.
        QDBusConnection saver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, service);
        if (!saver.registerService(service))
            QSKIP("the screen saver's name is taken on this bus");

        SleepWatch watch(QDBusConnection::sessionBus());
        QVERIFY(watch.listeningToScreenSaver());
        QSignalSpy unlocked(&watch, &SleepWatch::unlocked);
        for (const bool active : {true, false}) {
            QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActiveChanged"));
            signal << active;
            QVERIFY(saver.send(signal));
        }
        QTRY_COMPARE(unlocked.count(), 1);
        saver.unregisterService(service);
    }
};

QTEST_MAIN(SleepWatchTest)
#include "SleepWatchTest.moc"
