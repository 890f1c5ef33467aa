#include "shell/SessionEnd.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using namespace hourglen;

// The ways a desktop ends a program, each heard as a request to end the way "Quit" does.
class SessionEndTest : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;

    QDBusConnection noBus() {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none");
    }

private slots:
    void initTestCase() {
        // A bus of the test's own stands in for the system bus.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(20000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    void cleanupTestCase() {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    void eachEndingSignalIsARequestToEnd_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void eachEndingSignalIsARequestToEnd() {
        QFETCH(int, signal);
        SessionEnd end(noBus());
        QVERIFY(end.handlingSignals());
        QSignalSpy ended(&end, &SessionEnd::endRequested);
        // Twice in quick succession: heard, and the process is still here to hear it.
        ::raise(signal);
        ::raise(signal);
        QTRY_VERIFY(ended.count() >= 1);
        QVERIFY(ended.count() <= 2);
    }

    void theSessionManagersQuitIsTakenRatherThanRefusedByTheWindow() {
        SessionEnd end(noBus());
        QSignalSpy ended(&end, &SessionEnd::endRequested);
        // A window that only hides when closed would refuse the application's own quit.
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
        QTRY_COMPARE(ended.count(), 1);
    }

    void logindsShutdownEndsItAndOneCalledOffDoesNot() {
        if (m_address.isEmpty())
            QSKIP("dbus-daemon could not be started (is it installed?)");
        QDBusConnection system = QDBusConnection::connectToBus(m_address, "system");
        QDBusConnection logind = QDBusConnection::connectToBus(m_address, "logind");
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        SessionEnd end(system);
        QVERIFY(end.listeningToLogind());
        QSignalSpy ended(&end, &SessionEnd::endRequested);
        for (const bool starting : {false, true}) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForShutdown"));
            signal << starting;
            QVERIFY(logind.send(signal));
        }
        QTRY_COMPARE(ended.count(), 1);
    }
};

QTEST_MAIN(SessionEndTest)
#include "SessionEndTest.moc"
