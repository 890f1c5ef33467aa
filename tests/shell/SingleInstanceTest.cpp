#include "shell/SingleInstance.h"
#include "AppProcess.h"

#include "core/InstanceSocket.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// In a child process that has become `uid`: connects to the socket and sends a command.
// Gives a pipe that yields one byte: '0' when the connection was closed without a word,
// '1' when an answer came, '2' when it could not connect at all.
int connectAs(uid_t uid, const QString& path, const std::string& line) {
    const QByteArray bytes = path.toLocal8Bit();
    int result[2];
    if (::pipe(result) != 0)
        return -1;
    if (::fork() != 0) {
        ::close(result[1]);
        return result[0];
    }
    auto finish = [&](char outcome) {
        (void)!::write(result[1], &outcome, 1);
        ::_exit(0);
    };
    if (::setgid(uid) != 0 || ::setuid(uid) != 0)
        finish('3');
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, bytes.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        finish('2');
    if (::write(fd, line.data(), line.size()) < 0)
        finish('0'); // already closed on it
    char c;
    finish(::read(fd, &c, 1) > 0 ? '1' : '0');
    return -1;
}

/// The child's outcome, once it has one; the event loop turns meanwhile.
char outcomeOf(int pipe) {
    char c = '?';
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        pollfd p{pipe, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) {
            if (::read(pipe, &c, 1) != 1)
                c = '?';
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ::close(pipe);
    return c;
}

Db smallLedger() {
    auto db = std::make_shared<Database>();
    Project admin;
    admin.id = "p_admin";
    admin.name = "Admin";
    db->projects = List<Project>{admin};
    return db;
}

/// Runs hourglen-cli in the program's environment; its standard output, or why it failed.
std::pair<int, QString> runTool(const testing::AppHome& home, const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(home.environment("offscreen"));
    tool.start(HOURGLEN_CLI_PATH, args);
    if (!tool.waitForFinished(60000))
        return {-1, "did not finish"};
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    return {tool.exitCode(),
            tool.exitCode() == 0 ? out : out + QString::fromUtf8(tool.readAllStandardError())};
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

    void theSocketIsTheOwnersAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("instance");
        ::umask(0); // however open the umask, the socket is not
        SingleInstance first(path);
        const bool claimed = first.claim();
        ::umask(022);
        QVERIFY(claimed);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(st.st_uid, ::geteuid());
    }

    void theToolFindsTheSocketWhereTheProgramListens() {
        QCOMPARE(SingleInstance::defaultSocketPath().toStdString(), instanceSocketPath()->string());
        QVERIFY(SingleInstance::defaultSocketPath().endsWith(".instance"));
    }

    void anotherUsersCommandIsRefusedUnread() {
        if (::geteuid() != 0)
            QSKIP("only root can connect as another user");
        QTemporaryDir dir;
        const QString path = dir.filePath("instance");
        SingleInstance first(path);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QVERIFY(first.claim());
        int handled = 0;
        first.serveCommands(dir.path().toStdString(), [&handled](const Command&) {
            ++handled;
            CommandReply reply;
            reply.ok = true;
            return reply;
        });
        // Open the folder and the socket to everyone, so that only the credentials stand
        // between another user and the ledger.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ExeOther);
        ::chmod(QFile::encodeName(path).constData(), 0666);

        const std::string line = serializeRequest(Request{{CommandKind::Stop, {}}, dir.path().toStdString()});
        QCOMPARE(outcomeOf(connectAs(65534, path, line)), '0');
        QCOMPARE(handled, 0);
        QCOMPARE(activated.count(), 0);

        // The owner's own command, by contrast, is carried out.
        QCOMPARE(outcomeOf(connectAs(::geteuid(), path, line)), '1');
        QCOMPARE(handled, 1);
    }

    // The real program, and the real tool in its environment: the commands reach the
    // running window, which answers them and saves as for a click.
    void theRunningProgramCarriesOutTheToolsCommands() {
        testing::AppHome home;
        const std::filesystem::path data = home.path("data").toStdString() + "/hourglen";
        {
            auto repository = std::make_shared<LocalStorageRepository>(openStore(data).store);
            QVERIFY(repository->save(smallLedger()).ok());
        }
        QProcess program;
        program.setProcessEnvironment(home.environment("offscreen"));
        program.start(HOURGLEN_BINARY, {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.instanceSocket()), 60000);

        auto [status, out] = runTool(home, {"start", "admin"});
        QCOMPARE(status, 0);
        QCOMPARE(out, QStringLiteral("Started Admin.\n"));
        std::tie(status, out) = runTool(home, {"status", "--json"});
        QCOMPARE(status, 0);
        QVERIFY2(out.contains("\"name\": \"Admin\"") && out.contains("\"paused\": false"), qPrintable(out));
        std::tie(status, out) = runTool(home, {"pause"});
        QCOMPARE(out, QStringLiteral("Paused Admin.\n"));
        // Saved by the window shortly after, where the tool reads the store directly.
        QTRY_VERIFY_WITH_TIMEOUT(runTool(home, {"status"}).second.startsWith("Paused: Admin"), 20000);
        std::tie(status, out) = runTool(home, {"start", "Nope"});
        QCOMPARE(status, 1);
        QVERIFY2(out.contains("No project is called “Nope”. Projects: Admin."), qPrintable(out));

        program.kill();
        program.waitForFinished();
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
