// hourglen-cli driving a running window: the command crosses the single-instance socket
// and the window carries it out through its live document, as a click would be.

#include "AppHarness.h"

#include "cli/Cli.h"
#include "core/Commands.h"
#include "shell/SingleInstance.h"
#include "ui/views/main/Hero.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <sstream>
#include <thread>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// Two projects, one with three tasks, two of which differ only in case.
Db catalogue(std::vector<Entry> entries = {}) {
    return makeDb({makeProject("p_client", "Client work"), makeProject("p_admin", "Admin")},
                  {makeTask("t_review", "p_client", "Design review"),
                   makeTask("t_invoice", "p_client", "Invoices"),
                   makeTask("t_lower", "p_client", "design review")},
                  std::move(entries));
}

/// Nothing, Design review running since 13:30, or the same paused since 14:00.
Db ledger(const QString& before) {
    // One entry that ended at 10:00, so nothing is running and the tool still meets a ledger that
    // is not empty.
    if (before == "idle")
        return catalogue({makeEntry("e_done", "p_admin", today(9), today(10))});
    Entry running = makeEntry("e_run", "p_client", today(13, 30), std::nullopt);
    running.taskId = "t_review";
    if (before == "paused") {
        // A break with a start and no end is what makes the entry count as paused.
        Break b;
        b.from = today(14);
        running.breaks.push_back(b);
    }
    return catalogue({makeEntry("e_done", "p_admin", today(9), today(10)), running});
}

/// A window with its socket, serving the data folder `folder()`.
class Window {
public:
    // Claims the socket before serving on it. The handler keeps a pointer to this object and
    // passes a command to the same actions() a click uses; what carryOut() returns is the answer
    // for the tool.
    explicit Window(Db db)
        : harness(std::move(db))
        , instance(QString::fromStdString(socket().string())) {
        fs::create_directories(folder());
        if (!instance.claim())
            qFatal("the socket is taken");
        instance.serveCommands(folder(),
                               [this](const Command& c) { return harness.app->actions().carryOut(c); });
    }

    fs::path folder() const { return fs::path(dir.path().toStdString()) / "data"; }
    fs::path socket() const { return fs::path(dir.path().toStdString()) / "instance"; }

    /// Runs hourglen-cli in a thread of its own while this one serves the window.
    Result drive(std::vector<std::string> args) { return driveAll({std::move(args)}).front(); }

    /// Runs several at once.
    std::vector<Result> driveAll(std::vector<std::vector<std::string>> commands) {
        // Sized before a thread starts, so each thread writes to a slot of its own without a lock
        // and the vector never moves under them.
        std::vector<Result> results(commands.size());
        std::atomic<std::size_t> finished = 0;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < commands.size(); ++i)
            threads.emplace_back([this, &results, &finished, i, args = commands[i]] {
                // The tool names the window's own folder, as a request for another folder is
                // refused.
                std::vector<std::string> line = {"--data-dir", folder().string()};
                line.insert(line.end(), args.begin(), args.end());
                std::ostringstream out, err;
                results[i].status = cli::run(line, out, err, environment());
                results[i].out = out.str();
                results[i].err = err.str();
                // Counted last, when the slot is filled, because the loop below stops pumping once
                // the count is complete.
                ++finished;
            });
        // The tools wait for answers that this thread gives while it processes events, so joining
        // at once would leave both sides waiting. After 60 seconds the pumping ends, but join()
        // still waits for each tool to return by itself.
        QDeadlineTimer deadline(60000);
        while (finished < commands.size() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (std::thread& t : threads)
            t.join();
        QApplication::processEvents();
        return results;
    }

    cli::Environment environment() const {
        cli::Environment e;
        e.clock = [] { return Millis(0); }; // the window keeps the time
        e.timeZoneName = [] { return Nullable<std::string>("Europe/London"); };
        e.dataDir = [this] { return std::optional<fs::path>(folder()); };
        e.socketPath = [this] { return std::optional<fs::path>(socket()); };
        return e;
    }

    /// Sends raw bytes as any program of this user could, and gives the answer line.
    QByteArray sendRaw(const QByteArray& bytes) {
        QLocalSocket client;
        client.connectToServer(QString::fromStdString(socket().string()));
        if (!client.waitForConnected(5000))
            return "no connection";
        client.write(bytes);
        // Client and window share this thread, so waiting has to go on processing events or the
        // answer would never be written. The wait ends with a whole line, a closed connection or
        // ten seconds.
        QDeadlineTimer deadline(10000);
        while (!client.canReadLine() && client.state() == QLocalSocket::ConnectedState &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return client.canReadLine() ? client.readLine() : QByteArray();
    }

    // Declared first because instance is built from socket(), which reads this folder's path.
    // Members are destroyed in reverse order, so the instance goes before the harness its handler
    // calls, and the folder is removed last.
    QTemporaryDir dir;
    AppHarness harness;
    SingleInstance instance;
};

// Points into the ledger given, or is null when nothing runs; hold on to that ledger while using
// the result.
const Entry* runningOf(const Db& db) {
    return findRunning(db->entries);
}

std::string requestLine(const std::string& command, const std::string& folder,
                        const std::string& argument = "") {
    // The name must be one that commandKind() knows, as its result is used without a check.
    Request request{{*commandKind(command), argument}, folder};
    return serializeRequest(request);
}

} // namespace

// Each test makes a Window of its own, with a new folder and socket, so no ledger carries over
// from one test to the next.
class AppCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLondonTime(); }

    // Each timer command through the socket does to the window what the matching click
    // does to its twin: the same ledger, and the same calls to the shell (the menu bar's
    // clock, its "Switch to" list, the time check armed anew).
    void eachCommandActsAsItsClick_data() {
        // The click column is a small script for the twin: a verb, then for start a project id and
        // perhaps a task id, and for note the text itself.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("click");

        QTest::newRow("start") << "idle" << QStringList{"start", "client WORK/Invoices"}
                               << "Started Client work · Invoices.\n"
                               << "start p_client t_invoice";
        QTest::newRow("start over what runs")
            << "running" << QStringList{"start", "Admin"} << "Started Admin.\n"
            << "start p_admin";
        // The twin has no switch of its own: starting other work while an entry is open is the
        // same act.
        QTest::newRow("switch") << "paused" << QStringList{"switch", "Client work/Invoices"}
                                << "Switched from Client work · Design review to Client work · Invoices.\n"
                                << "start p_client t_invoice";
        QTest::newRow("pause") << "running" << QStringList{"pause"} << "Paused Client work · Design review.\n"
                               << "pause";
        QTest::newRow("resume") << "paused" << QStringList{"resume"}
                                << "Resumed Client work · Design review.\n"
                                << "resume";
        // From 13:30 to the harness's 14:30 with no break makes the hour; the tool's own clock is
        // at zero and could not give it.
        QTest::newRow("stop") << "running" << QStringList{"stop"}
                              << "Stopped Client work · Design review after 1h.\n"
                              << "stop";
        QTest::newRow("note") << "running" << QStringList{"note", "the agenda"}
                              << "Note set on Client work · Design review.\n"
                              << "note the agenda";
    }

    void eachCommandActsAsItsClick() {
        QFETCH(QString, before);
        QFETCH(QStringList, command);
        QFETCH(QString, out);
        QFETCH(QString, click);

        // Two windows start from equal ledgers: the tool drives one through the socket, code calls
        // the actions of the other. Calls from start-up are cleared from both, so what is compared
        // comes from the command alone.
        Window window(ledger(before));
        AppHarness twin(ledger(before));
        window.harness.shell.calls.clear();
        twin.shell.calls.clear();

        std::vector<std::string> args;
        for (const QString& word : command)
            args.push_back(word.toStdString());
        Result r = window.drive(args);
        QCOMPARE(r.status, 0);
        QCOMPARE(QString::fromStdString(r.out), out);
        QCOMPARE(QString::fromStdString(r.err), QString());

        // Splitting also cuts up the words of a note, so the note branch goes back to the whole
        // string and takes all after the first space: "note the agenda" gives "the agenda".
        const QStringList how = click.split(' ');
        ui::App& app = *twin.app;
        if (how[0] == "start")
            app.actions().startWork(how[1].toStdString(),
                                    how.size() > 2 ? Nullable<Id>(how[2].toStdString()) : std::nullopt);
        else if (how[0] == "pause")
            app.actions().pause();
        else if (how[0] == "resume")
            app.actions().resume();
        else if (how[0] == "stop")
            app.actions().stop();
        else if (how[0] == "note")
            app.actions().setNote("e_run", click.section(' ', 1).toStdString());
        QApplication::processEvents();

        // Ids of new entries are fresh each time; everything else must agree.
        auto shape = [](const Db& db) {
            // A row leaves out the id and shows "-" for no task, -1 for an entry without an end,
            // and just the number of breaks.
            QStringList rows;
            for (const Entry& e : db->entries)
                rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(QString::fromStdString(e.projectId),
                                 QString::fromStdString(e.taskId.value_or("-")))
                            .arg(e.start)
                            .arg(e.end.value_or(-1))
                            .arg(e.breaks.size())
                            .arg(QString::fromStdString(e.note));
            return rows;
        };
        QCOMPARE(shape(window.harness.app->db()), shape(twin.app->db()));
        auto calls = [](const FakeShell& shell) {
            QStringList list;
            for (const auto& c : shell.calls)
                list << QString::fromStdString(c.command + " " + boost::json::serialize(c.args));
            return list;
        };
        QCOMPARE(calls(window.harness.shell), calls(twin.shell));
        // Two empty lists are equal too, so for commands that do reach the shell make sure that
        // something was called.
        if (how[0] != "note") // the clock does not follow the note
            QVERIFY(!window.harness.shell.calls.empty());

        // Stored before the answer went, unlike a click's change: the tool's "done" is a promise.
        QCOMPARE(window.harness.stored(), window.harness.app->db());
        // The twin's clock has not moved, so its delayed save has not run yet.
        QVERIFY(twin.stored() != twin.app->db());
    }

    void theHeroShowsANoteSetFromOutside() {
        Window window(ledger("running"));
        Result r = window.drive({"note", "call the printer"});
        QCOMPARE(r.status, 0);
        // The note reaches the ledger from the socket, not from the box, so the box shows it only
        // if the view follows the ledger.
        QCOMPARE(window.harness.view()->findChild<ui::Hero*>("hero")->noteField()->text(),
                 QStringLiteral("call the printer"));
    }

    void statusIsTheWindowsOwnEvenBeforeItSaves() {
        Window window(ledger("idle"));
        window.harness.app->actions().startWork("p_admin",
                                                std::nullopt); // a click: its save is still waiting
        Result r = window.drive({"status", "--json"});
        QCOMPARE(r.status, 0);
        // Worked out here from the live ledger and the window's clock, then compared as whole
        // text; a status read from the store would not show the timer just started.
        QCOMPARE(r.out, statusJson(timerStatus(*window.harness.app->db(), window.harness.clock.now()), 2));
        QVERIFY(r.out.find("\"name\": \"Admin\"") != std::string::npos);
        QVERIFY(window.harness.stored() != window.harness.app->db());
    }

    void aNameMatchingTwoTasksIsRefused() {
        Window window(ledger("running"));
        const Db before = window.harness.app->db();
        // In capitals the name equals neither task exactly and fits both when case is ignored, so
        // there is no better match to prefer.
        Result r = window.drive({"switch", "Client work/DESIGN REVIEW"});
        QCOMPARE(r.status, 1);
        QCOMPARE(
            QString::fromStdString(r.err),
            QStringLiteral("hourglen-cli: “Client work/DESIGN REVIEW” matches more than one task: "
                           "Client work/Design review, Client work/design review. Nothing was changed.\n"));
        QCOMPARE(window.harness.app->db(), before);
    }

    // The order in which the two arrive is open, so the test does not say which one is left
    // running. The clock stands still, so both start at 14:30, and the entry that gives way is
    // kept: e_done and the two new ones make three.
    void twoConcurrentStartsLeaveOneRunningEntry() {
        Window window(ledger("idle"));
        auto results = window.driveAll({{"start", "Admin"}, {"start", "Client work/Invoices"}});
        for (const Result& r : results)
            QCOMPARE(r.status, 0);
        const Db db = window.harness.app->db();
        QCOMPARE(int(std::count_if(db->entries.begin(), db->entries.end(),
                                   [](const Entry& e) { return isRunning(e); })),
                 1);
        QCOMPARE(db->entries.size(), std::size_t(3));
    }

    void restoringABackupGoesThroughTheWindow() {
        Window window(ledger("running"));
        Db earlier = catalogue({makeEntry("e_old", "p_admin", today(8), today(9))});
        // Written straight to the store, so the backup holds a ledger the window has never had.
        auto made = window.harness.repository->createBackup(earlier, "before-import");
        QVERIFY(made.ok());
        Result r = window.drive({"backups"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.find(made.value().id + "  before-import") != std::string::npos);

        // A minute apart, the snapshot taken by the restore gets a later time than the backup and
        // is listed first.
        window.harness.advance(MINUTE);
        window.harness.shell.calls.clear();
        r = window.drive({"restore-backup", made.value().id});
        QCOMPARE(r.status, 0);
        QVERIFY(!runningOf(window.harness.app->db()));
        QCOMPARE(window.harness.stored(), window.harness.app->db()); // a replace is stored at once
        QVERIFY(window.harness.viewState().notice.value_or("").startsWith("Restored backup"));
        QCOMPARE(window.harness.shell.callsOf("clear_tray_timer").size(), std::size_t(1));
        // The ledger it replaced is a snapshot that can come back the same way.
        auto listed = window.harness.repository->listBackups().value();
        QCOMPARE(listed.size(), std::size_t(2));
        QVERIFY(listed.front().id.ends_with("before-restore"));
        QCOMPARE(window.drive({"restore-backup", listed.front().id}).status, 0);
        QCOMPARE(runningOf(window.harness.app->db())->id, Id("e_run"));
    }

    // Only a whole, known command meant for this window's folder does anything; the rest
    // is answered with a refusal and leaves the ledger and the window as they were.
    void aMessageThatIsNotACommandChangesNothing_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("answer");
        QTest::newRow("not JSON") << QByteArray("stop\n") << "Refused";
        QTest::newRow("a list") << QByteArray("[\"stop\"]\n") << "Refused";
        // FOLDER is replaced with the window's real folder before sending, so the refusal is due
        // to the word toggle and not to the folder.
        QTest::newRow("a menu action")
            << QByteArray("{\"command\":\"toggle\",\"folder\":\"FOLDER\"}\n") << "Refused";
        QTest::newRow("a stray field")
            << QByteArray("{\"command\":\"stop\",\"folder\":\"FOLDER\",\"all\":true}\n") << "Refused";
        // Ten bytes past the limit and no line end, so the refusal has to come from the length,
        // without waiting for a newline.
        QTest::newRow("oversized") << QByteArray(int(MAX_REQUEST_BYTES) + 10, ' ') << "Refused";
        QTest::newRow("another folder") << QByteArray::fromStdString(requestLine("stop", "/elsewhere"))
                                        << "The running Hourglen keeps its ledger in another data folder";
    }

    void aMessageThatIsNotACommandChangesNothing() {
        QFETCH(QByteArray, message);
        QFETCH(QString, answer);
        Window window(ledger("running"));
        QSignalSpy activated(&window.instance, &SingleInstance::activated);
        message.replace("FOLDER", QByteArray::fromStdString(window.folder().string()));
        const Db before = window.harness.app->db();
        window.harness.shell.calls.clear();

        const QByteArray line = window.sendRaw(message);
        // The reply is parsed without its line end. For an empty answer 0 - 1 wraps to the largest
        // size, which substr() cuts to nothing, so the parse fails in the check below and not
        // here.
        auto reply = parseReply(
            std::string_view(line.constData(), std::size_t(line.size())).substr(0, line.size() - 1));
        QVERIFY2(reply.has_value(), line.constData());
        QVERIFY(!reply->ok);
        QVERIFY2(QString::fromStdString(reply->message).startsWith(answer), reply->message.c_str());
        QApplication::processEvents();
        QCOMPARE(window.harness.app->db(), before);
        QVERIFY(window.harness.shell.calls.empty());
        QCOMPARE(activated.count(), 0);

        // A well-formed command, by contrast, is carried out.
        const QByteArray good =
            window.sendRaw(QByteArray::fromStdString(requestLine("stop", window.folder().string())));
        QVERIFY(good.startsWith("{\"ok\":true"));
        QVERIFY(!runningOf(window.harness.app->db()));
    }
};

QTEST_MAIN(AppCommandsTest)
#include "AppCommandsTest.moc"
