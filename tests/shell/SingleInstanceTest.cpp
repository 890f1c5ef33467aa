#include "shell/SingleInstance.h"
#include "AppProcess.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hourglen;

namespace {

// Leaves a socket file behind as a crashed launch would: bound, never unlinked, nobody there.
bool leaveStaleSocket(const QString& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray bytes = path.toLocal8Bit();
    std::strncpy(address.sun_path, bytes.constData(), sizeof address.sun_path - 1);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void aSecondClaimAsksTheFirstToComeForward() {
        QTemporaryDir dir;
        const QString path = dir.filePath("instance");
        SingleInstance first(path);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QVERIFY(first.claim());

        SingleInstance second(path);
        QVERIFY(!second.claim());
        QTRY_COMPARE(activated.count(), 1);

        SingleInstance third(path);
        QVERIFY(!third.claim());
        QTRY_COMPARE(activated.count(), 2);
    }

    void aSocketLeftByACrashDoesNotStopTheNextLaunch() {
        QTemporaryDir dir;
        const QString path = dir.filePath("instance");
        QVERIFY(leaveStaleSocket(path));
        SingleInstance next(path);
        QVERIFY(next.claim());
        SingleInstance later(path);
        QVERIFY(!later.claim());
    }

    void theSocketLivesInTheUsersRuntimeFolder() {
        QVERIFY(SingleInstance::defaultSocketPath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/"));
    }

    void aSecondLaunchOfTheProgramExitsWithZeroAndLeavesTheFirstRunning() {
        testing::AppHome home;
        QProcess first;
        first.setProcessEnvironment(home.environment("offscreen"));
        first.start(HOURGLEN_BINARY, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.instanceSocket()), 60000);

        QProcess second;
        second.setProcessEnvironment(home.environment("offscreen"));
        second.start(HOURGLEN_BINARY, {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        first.waitForFinished();
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
