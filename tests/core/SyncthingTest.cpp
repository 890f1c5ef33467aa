/*
 * Drives the built command-line program and real sync daemons as child processes, so it needs
 * fork, a shell and two fixed pairs of ports. A Side carries one computer's paths, device id and
 * ports through the helpers. The order matters: device ids are generated first because each
 * configuration names both, the daemons start once both configurations are written, and edits come
 * only after sync is switched on. A polling loop then waits for the two stores to agree, and the
 * checks after it look at what the agreed ledger holds.
 */
#include "core/SyncEngine.h"

#include "domain/editing.h"
#include "domain/sync.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include "support/Ledger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hourglen;
using namespace hourglen::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two Syncthing daemons from the distribution's package on 127.0.0.1 keep one folder between
// two Hourglen data folders, each driven through hourglen-cli: both ledgers end equal.
// Nothing leaves the machine: discovery, relays, NAT traversal and usage reports are off.

namespace {

// The status stays -1 when the command could not be started or was ended by a signal, so comparing
// with 0 catches those cases too.
struct Ran {
    int status = -1;
    std::string out;
};

// The error stream is merged into the output, so a failed assertion can print the reason the
// command gave.
Ran shell(const std::string& command) {
    Ran r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    // Read to the end before closing: a child that still had output to write would otherwise meet
    // a closed pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        r.out.append(buffer, n);
    // pclose gives a wait status, not an exit code. On Linux an exit code of 3 arrives as 768, and
    // WEXITSTATUS turns it back into 3; for a child ended by a signal that number would mean
    // nothing.
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Single quotes keep spaces and dollar signs away from the shell. The path itself must not contain
// a single quote.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

/// One Syncthing daemon of its own home, stopped by its process id.
class Daemon {
public:
    // Returns as soon as the child is forked and does not wait for it to listen, so callers must
    // poll for results. The home must already hold the keys and the configuration.
    Daemon(const fs::path& home, const fs::path& log) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("STNODEFAULTFOLDER", "1", 1);
            ::setenv("STNOUPGRADE", "1", 1);
            // Lives until exec replaces the process. If exec fails, _exit ends the child without
            // running the copied test's exit handlers or flushing its buffers a second time.
            const std::string homeArg = "--home=" + home.string();
            ::execlp("syncthing", "syncthing", "serve", homeArg.c_str(), "--no-browser", "--no-restart",
                     "--logflags=0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Blocks until the daemon has gone, so it no longer writes into its folders when the temporary
    // root, declared earlier in the test, is removed.
    ~Daemon() {
        // After a failed fork the id is -1, and kill with -1 would signal every process this user
        // may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    // Two owners of one process id would signal it and wait for it twice.
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    pid_t m_pid = -1;
};

// Here home is Syncthing's own folder, data is the ledger's store and folder is the shared one.
// The peer dials port, while gui serves the daemon's web interface.
struct Side {
    fs::path home, data, folder;
    std::string device; // Syncthing's id
    int port = 0, gui = 0;
};

// Needs the device ids of both sides. The two files differ only in the folder's path and the
// daemon's own ports; the shared folder id ties the two paths together. Opening truncates the file
// that generate left, and the stream closes on return, so the file is complete before a daemon
// reads it.
void configure(const Side& self, const Side& a, const Side& b) {
    std::ofstream out(self.home / "config.xml");
    // Rescans every 2 s and a watcher delay of 1 s leave room for several exchanges within the
    // test's 30 s limit.
    out << "<configuration version=\"36\">\n"
        << "  <folder id=\"hourglen\" label=\"Hourglen\" path=\"" << self.folder.string()
        << "\" type=\"sendreceive\" rescanIntervalS=\"2\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">\n"
        << "    <filesystemType>basic</filesystemType>\n"
        << "    <device id=\"" << a.device << "\"></device>\n"
        << "    <device id=\"" << b.device << "\"></device>\n"
        << "    <minDiskFree unit=\"%\">0</minDiskFree>\n"
        // Without it a hand-written folder keeps no conflict copies, and one side of a
        // conflict would be dropped.
        << "    <maxConflicts>10</maxConflicts>\n"
        << "  </folder>\n";
    // With discovery off, a fixed address is the only way one daemon finds the other. Each file
    // lists its own device as well.
    for (const Side* s : {&a, &b})
        out << "  <device id=\"" << s->device << "\" compression=\"metadata\" introducer=\"false\">\n"
            << "    <address>tcp://127.0.0.1:" << s->port << "</address>\n"
            << "  </device>\n";
    out << "  <gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:" << self.gui
        << "</address><apikey>hourglen-test</apikey></gui>\n"
        << "  <options>\n"
        << "    <listenAddress>tcp://127.0.0.1:" << self.port << "</listenAddress>\n"
        << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
        << "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
        << "    <relaysEnabled>false</relaysEnabled>\n"
        << "    <natEnabled>false</natEnabled>\n"
        << "    <urAccepted>-1</urAccepted>\n"
        << "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
        << "    <startBrowser>false</startBrowser>\n"
        << "    <crashReportingEnabled>false</crashReportingEnabled>\n"
        << "  </options>\n"
        << "</configuration>\n";
}

// Leak reports are switched off because in a sanitized build they would turn a good run into a
// failing status. The args reach the shell as written, so the caller quotes whatever needs it.
Ran cli(const Side& side, const std::string& args) {
    return shell(std::string("ASAN_OPTIONS=detect_leaks=0 ") + HOURGLEN_CLI_PATH + " --data-dir " +
                 quoted(side.data) + " " + args);
}

// A load that fails gives null, which the polling loop takes as not equal yet.
Db load(const Side& side) {
    OpenedStore opened = openStore(side.data, 10s);
    LocalStorageRepository repository(opened.store);
    StoreResult<Db> loaded = repository.load();
    return loaded.ok() ? loaded.value() : nullptr;
}

// A failed ASSERT returns from this helper only; the test is marked as failed but carries on.
void store(const Side& side, const Db& db) {
    OpenedStore opened = openStore(side.data, 10s);
    ASSERT_TRUE(opened.store);
    ASSERT_TRUE(LocalStorageRepository(opened.store).save(db).ok());
}

/// A change made as the window makes it: the ledger in step first, the change written to
/// this computer's log and stored.
void change(const Side& side, const std::function<Db(const Db&, Millis)>& op) {
    OpenedStore opened = openStore(side.data, 10s);
    ASSERT_TRUE(opened.store);
    LocalStorageRepository repository(opened.store);
    SyncEngine engine(opened.store, side.home.filename().string(), systemNow);
    // The edit is applied to the ledger that open returned, not to the one just loaded, so it
    // builds on what the engine holds.
    const Db ledger = engine.open(repository.load().value()).db;
    const Db next = op(ledger, systemNow());
    engine.noteLocal(next);
    ASSERT_TRUE(repository.save(next).ok());
}

std::string describe(const Db& db) {
    std::string out;
    // A null ledger prints as nothing, so a failure message can be built even when loading failed.
    for (const Entry& e : db ? db->entries : List<Entry>())
        out += "  " + e.id + " " + e.projectId + (e.end ? " ended" : " running") + " '" + e.note + "'\n";
    return out;
}

int running(const Database& db) {
    int n = 0;
    for (const Entry& e : db.entries)
        n += e.end ? 0 : 1;
    return n;
}

TEST(SyncthingTest, twoDaemonsOnLoopbackKeepTwoLedgersEqual) {
    if (shell("command -v syncthing").status != 0)
        GTEST_SKIP() << "syncthing is not installed (scripts/install-deps installs it)";
    TempFolder root;
    Side a{root.path() / "st-a", root.path() / "data-a", root.path() / "Sync-a", "", 22171, 28171};
    Side b{root.path() / "st-b", root.path() / "data-b", root.path() / "Sync-b", "", 22172, 28172};
    for (Side* s : {&a, &b}) {
        Ran made = shell("syncthing generate --no-default-folder --home=" + quoted(s->home));
        ASSERT_EQ(made.status, 0) << made.out;
        // The label is 11 characters long, and the id after it 63: eight groups of seven
        // characters joined by seven hyphens.
        const std::size_t at = made.out.find("Device ID: ");
        ASSERT_NE(at, std::string::npos) << made.out;
        s->device = made.out.substr(at + 11, 63);
        fs::create_directories(s->folder);
    }
    configure(a, a, b);
    configure(b, a, b);

    const Millis now = systemNow();
    // The two ledgers share no ids, so joining them must give the union: three projects and three
    // entries before the edits.
    store(a, makeDb({makeProject("p-garden", "Garden"), makeProject("p-books", "Books")}, {},
                    {makeEntry("e-a1", "p-garden", now - 3 * HOUR, now - 2 * HOUR),
                     makeEntry("e-a2", "p-books", now - 2 * HOUR, now - HOUR)}));
    store(b, makeDb({makeProject("p-letters", "Letters")}, {},
                    {makeEntry("e-b1", "p-letters", now - 5 * HOUR, now - 4 * HOUR)}));

    // Destroyed in reverse order, B first, and both before the temporary root.
    Daemon da(a.home, root.path() / "a.log"), db(b.home, root.path() / "b.log");

    // Start on A; switch on B, which brings a ledger of its own.
    Ran joined = cli(a, "sync folder " + quoted(a.folder));
    ASSERT_EQ(joined.status, 0) << joined.out;
    ASSERT_EQ(cli(a, "sync name laptop").status, 0);
    ASSERT_EQ(cli(a, "start Garden").status, 0);
    ASSERT_EQ(cli(b, "sync name desktop").status, 0);
    ASSERT_EQ(cli(b, "sync folder " + quoted(b.folder)).status, 0);

    // Edit and delete on both while the engines run.
    change(a, [](const Db& l, Millis t) { return deleteEntry(l, "e-a2", t); });
    change(b, [](const Db& l, Millis t) {
        EntryPatch patch;
        patch.note = "pruned on B";
        return editEntry(l, "e-b1", patch, t).db;
    });
    ASSERT_EQ(cli(b, "start Letters").status, 0); // later than A's timer: it wins
    ASSERT_EQ(cli(a, "note 'written on A'").status, 0);

    // A write killed midway through a line in A's own log.
    const std::string aDevice = openStoreReadOnly(a.data).store->getItem(SYNC_DEVICE_KEY).value.value_or("");
    // The writer opens this file without O_CREAT, so it has to exist already; if it does not, the
    // path is reset and the assertion below stops the test.
    std::optional<fs::path> aLog = a.folder / "devices" / aDevice / syncMonthFile(systemNow());
    if (!fs::exists(*aLog))
        aLog.reset();
    ASSERT_TRUE(aLog);
    // The child pauses after half a line, with no newline, so the kill finds it alive and nothing
    // can complete the line.
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(aLog->c_str(), O_WRONLY | O_APPEND);
        const char half[] = "{\"v\":1,\"hlc\":[17976";
        (void)!::write(fd, half, sizeof half - 1);
        ::pause();
        ::_exit(0);
    }
    // Gives the child time to write; nothing signals back that it has done so.
    std::this_thread::sleep_for(200ms);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    // Both keep looking, as their windows would, until their ledgers are equal.
    const auto started = std::chrono::steady_clock::now();
    bool equal = false;
    while (!equal && std::chrono::steady_clock::now() - started < 30s) {
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(cli(a, "sync now").status, 0);
        ASSERT_EQ(cli(b, "sync now").status, 0);
        const Db la = load(a), lb = load(b);
        // The four entries are e-a1, e-b1 and the two timers, as e-a2 was deleted; only the
        // Letters timer still runs. indexWhere gives the size when nothing matches, so a smaller
        // index means the note has arrived.
        equal = la && lb && sameRecords(*la, *lb) && la->entries.size() == 4 && running(*la) == 1 &&
                la->entries.indexWhere([](const Entry& e) { return e.note == "written on A"; }) <
                    la->entries.size();
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The streamed parts are evaluated only on failure, so a passing run does not reopen the
    // stores here.
    ASSERT_TRUE(equal) << "not equal after " << took.count() << " ms\nA:\n"
                       << describe(load(a)) << "B:\n"
                       << describe(load(b)) << cli(a, "sync status").out << cli(b, "sync status").out;
    std::printf("both ledgers equal %lld ms after the last change\n", static_cast<long long>(took.count()));

    const Db la = load(a);
    EXPECT_EQ(la->projects.size(), 3u);
    EXPECT_EQ(la->entries.indexWhere([](const Entry& e) { return e.id == "e-a2"; }), la->entries.size());
    // Points into la, which must outlive it.
    const Entry* garden = la->entries.findWhere(
        [](const Entry& e) { return e.projectId == "p-garden" && e.note == "written on A"; });
    ASSERT_TRUE(garden);
    EXPECT_TRUE(garden->end); // stopped when B started later
    EXPECT_TRUE(la->entries.findWhere([](const Entry& e) { return e.note == "pruned on B"; }));

    // The torn line is one bad line, said once in the status, and nothing else was lost.
    const Ran status = cli(b, "sync status --json");
    ASSERT_EQ(status.status, 0) << status.out;
    const boost::json::value v = boost::json::parse(status.out);
    EXPECT_EQ(v.at("computers").as_array().size(), 2u);
    const auto& faults = v.at("faults").as_array();
    ASSERT_EQ(faults.size(), 1u) << status.out;
    EXPECT_NE(std::string(faults[0].as_string()).find("could not be read and was skipped"),
              std::string::npos);
}

} // namespace
