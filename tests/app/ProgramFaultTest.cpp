// The real program and the real tool under faults a person's machine has: a disk that
// fills up, a data folder that is read-only or held by another process, two launches at
// the same moment, and the window killed the moment after it answered.

#include "../shell/AppProcess.h"

#include "domain/document.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include "support/Ledger.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

namespace fs = std::filesystem;

// Admin, with an entry of this morning; and, when asked, Website running.
Db ledger(bool running) {
    const Millis now = systemNow();
    std::vector<Entry> entries{makeEntry("e_1", "p_admin", now - 3 * HOUR, now - 2 * HOUR)};
    if (running)
        entries.push_back(makeEntry("e_2", "p_web", now - HOUR, std::nullopt));
    return makeDb({makeProject("p_admin", "Admin"), makeProject("p_web", "Website")}, {}, std::move(entries));
}

// A person's machine: a home of its own, with the data folder wherever the test wants it.
class Machine {
public:
    explicit Machine(std::optional<fs::path> dataHome = std::nullopt)
        : m_dataHome(dataHome.value_or(fs::path(m_home.path("data").toStdString()))) {}

    fs::path data() const { return m_dataHome / "hourglen"; }
    QString socket() const { return m_home.instanceSocket(); }
    QString configFolder() const { return m_home.path("config") + "/hourglen"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = m_home.environment("offscreen");
        env.insert("XDG_DATA_HOME", QString::fromStdString(m_dataHome.string()));
        return env;
    }

    bool seed(const Db& db) {
        OpenedStore opened = openStore(data());
        return opened.store && LocalStorageRepository(opened.store).save(db).ok();
    }
    /// What the store holds, read as the next start would.
    Db stored() const {
        OpenedStore opened = openStoreReadOnly(data());
        if (!opened.store)
            return nullptr;
        auto loaded = LocalStorageRepository(opened.store).load();
        return loaded.ok() ? loaded.value() : nullptr;
    }

    /// Starts the program and waits until it listens for commands.
    std::unique_ptr<QProcess> launch(bool waitForSocket = true) {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment());
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(HOURGLEN_BINARY, {});
        if (!program->waitForStarted())
            return nullptr;
        if (waitForSocket) {
            QDeadlineTimer deadline(60000);
            while (!QFile::exists(socket()) && !deadline.hasExpired())
                QTest::qWait(50);
        }
        return program;
    }

    /// Waits until the program `pid` has opened its store to write and read the ledger
    /// from it: it holds the store's log open for writing.
    bool waitForWriter(qint64 pid) const {
        const QString log = QString::fromStdString((data() / "hourglen.sqlite-wal").string());
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
            for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
                if (QFile::symLinkTarget(fds + "/" + fd) != log)
                    continue;
                QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
                if (info.open(QIODevice::ReadOnly) &&
                    (info.readAll().split('\n').value(1).split('\t').last().toInt(nullptr, 8) & O_ACCMODE) ==
                        O_RDWR)
                    return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    struct Ran {
        int status = -1;
        QString out;
        QString err;
    };
    Ran tool(const QStringList& args) const {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(HOURGLEN_CLI_PATH, args);
        if (!tool.waitForFinished(60000))
            return {-1, {}, "did not finish"};
        return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
                QString::fromUtf8(tool.readAllStandardError())};
    }

private:
    AppHome m_home;
    fs::path m_dataHome;
};

const Entry* runningIn(const Db& db) {
    return db ? findRunning(db->entries) : nullptr;
}

void end(QProcess& program) {
    if (program.state() == QProcess::NotRunning)
        return;
    program.kill();
    program.waitForFinished();
}

} // namespace

// What a window that cannot write answers: what the store holds (never an empty stand-in),
// and a change refused with `cause`, the store left as it was.
void shownAsStoredAndUnchanged(const Machine& machine, const QString& cause) {
    const Machine::Ran status = machine.tool({"status", "--json"});
    QCOMPARE(status.status, 0);
    QVERIFY2(status.out.contains("\"name\": \"Website\""), qPrintable(status.out + status.err));
    const Machine::Ran stop = machine.tool({"stop"});
    QCOMPARE(stop.status, 1);
    QVERIFY2(stop.err.contains(cause), qPrintable(stop.err));
    QVERIFY(runningIn(machine.stored()));
}

class ProgramFaultTest : public QObject {
    Q_OBJECT

private slots:
    // The window answers "Started" only once the change is on disk, so a SIGKILL the
    // moment after cannot take it back.
    void aCommandAnsweredSurvivesAKillTheMomentAfter() {
        for (const char* project : {"Admin", "Website", "Admin"}) {
            Machine machine;
            QVERIFY(machine.seed(ledger(false)));
            auto program = machine.launch();
            QVERIFY(program);
            const Machine::Ran started = machine.tool({"start", project});
            QCOMPARE(started.status, 0);
            QCOMPARE(started.out, QStringLiteral("Started %1.\n").arg(project));
            ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
            program->waitForFinished();
            const Db after = machine.stored();
            const Entry* e = runningIn(after);
            QVERIFY2(e, project);
            QCOMPARE(e->projectId, std::string(project) == "Admin" ? "p_admin" : "p_web");
        }
    }

    // Ten launches at once: one window, which keeps the stored ledger; the rest hand over
    // to it and end with 0.
    void tenLaunchesAtOnceLeaveOneWindowOnTheStoredLedger() {
        Machine machine;
        QVERIFY(machine.seed(ledger(true)));
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < 10; ++i) {
            launches.push_back(machine.launch(false));
            QVERIFY(launches.back());
        }
        int handedOver = 0;
        QDeadlineTimer deadline(120000);
        while (handedOver < 9 && !deadline.hasExpired()) {
            handedOver = 0;
            for (auto& p : launches)
                if (p->state() == QProcess::NotRunning) {
                    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                    QCOMPARE(p->exitCode(), 0);
                    ++handedOver;
                }
            QTest::qWait(50);
        }
        QCOMPARE(handedOver, 9);
        // The one left is the writer, on the stored ledger: it answers what runs there.
        const Machine::Ran status = machine.tool({"status", "--json"});
        QCOMPARE(status.status, 0);
        QVERIFY2(status.out.contains("\"name\": \"Website\""), qPrintable(status.out + status.err));
        QCOMPARE(machine.tool({"stop"}).status, 0);
        QVERIFY(!runningIn(machine.stored()));
        for (auto& p : launches)
            end(*p);
    }

    // A data folder another process holds: the window shows the stored ledger without
    // changing it, sends the tool to the store, names the holder, and takes the folder
    // over once it is let go.
    void aHeldFolderIsShownReadOnlyAndTakenOverWhenFreed() {
        Machine machine;
        QVERIFY(machine.seed(ledger(true)));
        auto other = std::make_unique<OpenedStore>(openStore(machine.data()));
        QCOMPARE(other->problem, OpenProblem::None);
        auto program = machine.launch();
        QVERIFY(program);

        shownAsStoredAndUnchanged(
            machine,
            QStringLiteral("Another Hourglen process (pid %1) is using this ledger").arg(::getpid()));
        if (QTest::currentTestFailed())
            return;

        other.reset(); // the other process ends
        QString said;
        QDeadlineTimer deadline(60000);
        for (;;) {
            const Machine::Ran stopped = machine.tool({"stop"});
            said += stopped.out + stopped.err;
            if (stopped.status == 0 || deadline.hasExpired())
                break;
            QTest::qWait(500);
        }
        QVERIFY2(said.endsWith("Stopped Website after 1h.\n"), qPrintable(said));
        QVERIFY(!runningIn(machine.stored()));
        // And the window is the writer now: a start it answers is on disk.
        QCOMPARE(machine.tool({"start", "Admin"}).status, 0);
        ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
        program->waitForFinished();
        QVERIFY(runningIn(machine.stored()));
    }

    void aReadOnlyFolderIsShownAndNeverStoodInFor() {
        SmallDisk disk(4 << 20);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs the right to mount");
        Machine machine(disk.path());
        QVERIFY(machine.seed(ledger(true)));
        QVERIFY(disk.setReadOnly(true));
        auto program = machine.launch();
        QVERIFY(program);
        shownAsStoredAndUnchanged(machine, QStringLiteral("The data folder is read-only"));
        end(*program);
        QVERIFY(disk.setReadOnly(false));
    }

    // The disk fills: the tool hears that its change was not stored; once there is room
    // again the window stores it, at the latest as it ends.
    void aChangeTheFullDiskRefusedIsStoredOnceThereIsRoom() {
        SmallDisk disk(8 << 20);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs the right to mount");
        Machine machine(disk.path());
        QVERIFY(machine.seed(ledger(false)));
        auto program = machine.launch();
        QVERIFY(program);
        QVERIFY(machine.waitForWriter(program->processId()));
        QCOMPARE(machine.tool({"start", "Admin"}).status, 0);

        QVERIFY(disk.fill());
        const Machine::Ran noted = machine.tool({"note", "kept through a full disk"});
        QCOMPARE(noted.status, 1);
        QVERIFY2(noted.err.contains("tries again"), qPrintable(noted.err));

        disk.empty();
        program->terminate(); // SIGTERM, as a session ending sends
        QVERIFY(program->waitForFinished(60000));
        const Db after = machine.stored();
        const Entry* e = runningIn(after);
        QVERIFY(e);
        QCOMPARE(e->note, "kept through a full disk");
    }

    // The disk stays full to the end: the ledger goes to a backup file in the
    // configuration folder, which the next start names.
    void aLedgerTheDiskNeverTookIsWrittenElsewhereAndNamed() {
        SmallDisk disk(8 << 20);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs the right to mount");
        Machine machine(disk.path());
        QVERIFY(machine.seed(ledger(false)));
        auto program = machine.launch();
        QVERIFY(program);
        QVERIFY(machine.waitForWriter(program->processId()));
        QVERIFY(disk.fill());
        const Machine::Ran refused = machine.tool({"start", "Admin"});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("tries again"), qPrintable(refused.err));
        program->terminate();
        QVERIFY(program->waitForFinished(60000));

        const QStringList copies = QDir(machine.configFolder()).entryList({"Hourglen unsaved ledger *.json"});
        QCOMPARE(copies.size(), 1);
        QFile copy(machine.configFolder() + "/" + copies.front());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray text = copy.readAll();
        ParsedLedgerFile read =
            parseLedgerFile(std::string_view(text.constData(), std::size_t(text.size())), 0);
        QVERIFY(read.db);
        QVERIFY(runningIn(read.db));
        QVERIFY(QFile::exists(machine.configFolder() + "/hourglen-unsaved.note"));

        // The next start names it, once.
        disk.empty();
        auto next = machine.launch();
        QVERIFY(next);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(machine.configFolder() + "/hourglen-unsaved.note"), 30000);
        end(*next);
    }
};

QTEST_MAIN(ProgramFaultTest)
#include "ProgramFaultTest.moc"
