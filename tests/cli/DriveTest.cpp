// hourglen-cli driving the timer when no Hourglen runs: the tool takes the data folder's
// lock and changes the stored ledger itself, saving as the window would.

#include "cli/Cli.h"

#include "core/Commands.h"
#include "domain/document.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include "support/InvalidUtf8.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;
using hourglen::testing::ScopedTimeZone;
using hourglen::testing::TempFolder;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Website · Design running since 11:00, a closed Admin entry this morning; two tasks
// whose names differ only in case.
Db fixtureLedger() {
    auto db = std::make_shared<Database>();
    db->projects = List<Project>{makeProject("p1", "Website"), makeProject("p2", "Admin")};
    // Review and review share a project: an exact spelling picks one of them, while any other
    // casing, such as REVIEW, fits both and must be refused.
    db->tasks = List<Task>{makeTask("t1", "p1", "Design"), makeTask("t2", "p2", "Review"),
                           makeTask("t3", "p2", "review")};
    Entry morning = makeEntry("e1", "p2", at(2026, 5, 5, 9), at(2026, 5, 5, 10, 30));
    Entry running = makeEntry("e2", "p1", at(2026, 5, 5, 11), std::nullopt);
    running.taskId = "t1";
    db->entries = List<Entry>{morning, running};
    db->createdAt = at(2026, 5, 1);
    db->updatedAt = at(2026, 5, 5, 11);
    return db;
}

// Every test starts from a data folder that already holds fixtureLedger() and drives it with
// run(). What a command left behind is then read through stored() and backups(), which open the
// folder anew, so the checks see what reached the disk and not some object in memory.
class DriveTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/London"};
    TempFolder folder;
    fs::path data = folder.path() / "data";
    Millis now = at(2026, 5, 5, 12, 15);

    void SetUp() override {
        // The repository holds the only reference to the store, so the folder's lock is let go
        // when SetUp returns. If it were kept in the fixture, every command that writes would find
        // the folder taken.
        auto repository = std::make_shared<LocalStorageRepository>(openStore(data).store);
        ASSERT_TRUE(repository->save(fixtureLedger()).ok());
    }

    cli::Environment env(std::chrono::milliseconds patience = 200ms) const {
        cli::Environment e;
        e.clock = [this] { return now; };
        e.timeZoneName = [] { return Nullable<std::string>("Europe/London"); };
        e.dataDir = [this] { return std::optional<fs::path>(data); };
        // No one listens on this path, so a command finds no running Hourglen to hand its work to
        // and has to change the store itself.
        e.socketPath = [this] { return std::optional<fs::path>(folder.path() / "nobody-listens"); };
        // How long a command waits for the lock. It is short by default so that the test of a
        // folder in use ends quickly; the test that waits for a release passes a longer time.
        e.patience = patience;
        return e;
    }

    Result run(std::vector<std::string> args, std::chrono::milliseconds patience = 200ms) const {
        std::ostringstream out, err;
        Result r;
        r.status = cli::run(args, out, err, env(patience));
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    /// What the store holds, read as the window would read it at its start.
    Db stored() const {
        // Opened read-only, which needs no lock, so this works even while a test holds the folder.
        // Loading through a repository also takes in changes saved beside the whole document.
        auto repository = std::make_shared<LocalStorageRepository>(openStoreReadOnly(data).store);
        return repository->load().value();
    }
    std::vector<BackupInfo> backups() const {
        return LocalStorageRepository(openStoreReadOnly(data).store).listBackups().value();
    }
};

// The pointer leads into the ledger's own entries, so the caller has to keep db alive while using
// it. It is null when nothing runs.
const Entry* running(const Db& db) {
    return findRunning(db->entries);
}

TEST_F(DriveTest, eachTimerCommandChangesTheStoredLedger) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        const char* project; ///< what runs afterwards; nullptr: nothing
        const char* task;
        bool paused;
    };
    // One after another, each on what the one before stored.
    const Case cases[] = {
        {{"pause"}, "Paused Website · Design.\n", "p1", "t1", true},
        {{"resume"}, "Resumed Website · Design.\n", "p1", "t1", false},
        {{"note", "header", "and", "footer"}, "Note set on Website · Design.\n", "p1", "t1", false},
        {{"switch", "admin/Review"},
         "Switched from Website · Design to Admin · Review.\n",
         "p2",
         "t2",
         false},
        {{"stop"}, "Stopped Admin · Review after 0m.\n", nullptr, nullptr, false},
        {{"start", "Website"}, "Started Website.\n", "p1", nullptr, false},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, cli::EXIT_OK) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        Db db = stored();
        const Entry* e = running(db);
        // Both must be null or neither. After this, a non-null entry also means that the case
        // names a project, so the comparison below never uses a null one.
        ASSERT_EQ(e != nullptr, c.project != nullptr) << c.args[0];
        if (e) {
            EXPECT_EQ(e->projectId, c.project) << c.args[0];
            EXPECT_EQ(e->taskId, c.task ? Nullable<Id>(c.task) : std::nullopt) << c.args[0];
            EXPECT_EQ(isPaused(*e), c.paused) << c.args[0];
        }
    }
    Db db = stored();
    EXPECT_EQ(db->entries.size(), 4u); // the switch and the start each opened a row
    // Index 1 is the entry that was running at the start. It got its note before the switch closed
    // it, and keeps it afterwards.
    EXPECT_EQ(db->entries[1].note, "header and footer");
    EXPECT_EQ(db->updatedAt, now);
}

TEST_F(DriveTest, textThatIsNotUtf8ReachesTheLedgerAsUtf8) {
    // A shell hands over arguments as bytes; the stored ledger must read back after each.
    for (const auto& c : hourglen::testing::invalidUtf8Cases()) {
        Result r = run({"note", c.bytes});
        EXPECT_EQ(r.status, cli::EXIT_OK) << c.what << ": " << r.err;
        Db db = stored();
        ASSERT_TRUE(db) << c.what;
        EXPECT_EQ(running(db)->note, c.read) << c.what;
        // A status that still succeeds shows that the stored text can be read back, not only that
        // the note looks right.
        EXPECT_EQ(run({"status"}).status, cli::EXIT_OK) << c.what;
    }
    // A project named with such bytes is looked for as the reader would take its name.
    Result r = run({"start", "Web\xFFsite"});
    EXPECT_EQ(r.status, cli::EXIT_UNREADABLE);
    EXPECT_NE(r.err.find("Web" + hourglen::testing::FFFD + "site"), std::string::npos) << r.err;
    EXPECT_TRUE(stored());
}

TEST_F(DriveTest, aCommandThatCannotApplyChangesNothing) {
    // Serialised once, so that after all the refused commands a single comparison covers the whole
    // ledger and not just its entries.
    const std::string before = serializeDatabase(*stored());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"start", "Nope"},
         "hourglen-cli: No project is called \u201cNope\u201d. Projects: Website, Admin.\n"},
        {{"start", "Admin/REVIEW"},
         "hourglen-cli: \u201cAdmin/REVIEW\u201d matches more than one task: Admin/Review, Admin/review. "
         "Nothing was changed.\n"},
        {{"switch", "Website/Build"},
         "hourglen-cli: Website has no task called \u201cBuild\u201d. Its tasks: Design.\n"},
        {{"restore-backup", "1-none"},
         "hourglen-cli: There is no backup \u201c1-none\u201d that can be read. hourglen-cli backups lists "
         "them. "
         "Nothing was changed.\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(serializeDatabase(*stored()), before);
    // A restore that fails must not leave a before-restore backup behind either.
    EXPECT_TRUE(backups().empty());
}

TEST_F(DriveTest, statusAsJsonDescribesWhatRuns) {
    Result r = run({"status", "--json"});
    ASSERT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, statusJson(timerStatus(*fixtureLedger(), now), 2));
    // From 11:00 to 12:15 is 75 minutes, or 4500000 ms. With the 90 minutes of the morning entry,
    // today comes to 165 minutes, or 9900000 ms.
    EXPECT_NE(r.out.find("\"workedMs\": 4500000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"todayMs\": 9900000"), std::string::npos) << r.out;

    // A fixed moment reads the store at that moment.
    r = run({"--now", std::to_string(at(2026, 5, 5, 13)), "status", "--json"});
    EXPECT_EQ(r.out, statusJson(timerStatus(*fixtureLedger(), at(2026, 5, 5, 13)), 2));
}

TEST_F(DriveTest, restoringABackupKeepsTheLedgerItReplaces) {
    // A snapshot of an earlier ledger, as an import would have left it.
    Db earlier =
        makeDb({makeProject("p9", "Old")}, {}, {makeEntry("x", "p9", at(2026, 4, 1, 9), at(2026, 4, 1, 10))});
    {
        // This repository has its own clock, set to 1 May 08:00, and that moment becomes the first
        // part of the backup's id. The block ends before the commands run, so that they can take
        // the lock.
        auto repository =
            std::make_shared<LocalStorageRepository>(openStore(data).store, [] { return at(2026, 5, 1, 8); });
        ASSERT_TRUE(repository->createBackup(earlier, "before-import").ok());
    }
    const std::string id = std::to_string(at(2026, 5, 1, 8)) + "-before-import";

    Result r = run({"backups"});
    ASSERT_EQ(r.status, cli::EXIT_OK) << r.err;
    // Each column is as wide as its widest cell, with two spaces between columns. LABEL has 5
    // letters and before-import 13, so 8 spaces of padding and 2 of gap make 10. For TIME it is 16
    // less 4 plus 2, which is 14, and for ID it comes out as the length of the id.
    const std::string header = "ID" + std::string(id.size(), ' ') + "LABEL" + std::string(10, ' ') + "TIME" +
                               std::string(14, ' ') + "ENTRIES\n";
    EXPECT_EQ(r.out, header + id + "  before-import  2026-05-01 08:00  1\n");
    r = run({"backups", "--json"});
    EXPECT_EQ(r.out, backupsJson({{id, "before-import", at(2026, 5, 1, 8), 1}}, 2));

    r = run({"restore-backup", id});
    ASSERT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, "Restored backup " + id +
                         " (1 entry). The ledger it replaced is kept as a backup labelled before-restore.\n");
    EXPECT_EQ(stored()->entries.size(), 1u);
    EXPECT_EQ(stored()->projects[0].name, "Old");

    // This local list hides the fixture's moment of the same name, which is why the id below is
    // built from this->now.
    std::vector<BackupInfo> now = backups();
    ASSERT_EQ(now.size(), 2u);
    // The newest backup comes first, and its id begins with the moment of the restore.
    EXPECT_EQ(now.front().id, std::to_string(this->now) + "-before-restore");
    // And that one can be brought back in turn: no door is one-way.
    r = run({"restore-backup", now.front().id});
    ASSERT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(stored()->entries.size(), fixtureLedger()->entries.size());
    EXPECT_TRUE(running(stored()));
}

TEST_F(DriveTest, neverWritesWhileAnotherProcessHoldsTheLock) {
    const std::string before = serializeDatabase(*stored());
    // The lock is refused even to a second opener in the same process. That is why the message
    // below names the test's own process id.
    OpenedStore holder = openStore(data); // as a Hourglen without its socket would
    ASSERT_EQ(holder.problem, OpenProblem::None);
    Result r = run({"stop"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hourglen-cli: " + data.string() + ": Another Hourglen process (pid " +
                         std::to_string(::getpid()) +
                         ") is using this ledger and did not take the command. "
                         "Nothing was changed.\n");
    EXPECT_EQ(serializeDatabase(*stored()), before);

    // Reading needs no lock.
    r = run({"status", "--json"});
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
}

TEST_F(DriveTest, waitsForALockThatIsLetGo) {
    // Held through a pointer so that the other thread can let the lock go while the command is
    // waiting for it.
    auto holder = std::make_unique<OpenedStore>(openStore(data));
    ASSERT_EQ(holder->problem, OpenProblem::None);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        holder.reset();
    });
    // The wait allowed is far longer than the 300 ms the lock is held, so a slow machine does not
    // turn this into a timeout.
    Result r = run({"stop"}, 20s);
    // Joined before the checks: a thread still joinable when destroyed would end the whole test
    // program.
    release.join();
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_FALSE(running(stored()));
}

TEST_F(DriveTest, aFolderWithNoStoreIsLeftAsItWas) {
    fs::path nowhere = folder.path() / "typo";
    Result r = run({"--data-dir", nowhere.string(), "start", "Website"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hourglen-cli: No project is called \u201cWebsite\u201d. There are no projects yet.\n");
    // A mistyped folder must not be created, or the mistake would look like a new, empty ledger
    // from then on.
    EXPECT_FALSE(fs::exists(nowhere));
    r = run({"--data-dir", nowhere.string(), "backups"});
    EXPECT_EQ(r.status, cli::EXIT_OK);
    EXPECT_EQ(r.out, "No backups are stored.\n");
}

TEST_F(DriveTest, anUnreadableStoreIsNeverOverwritten) {
    // Writes past the repository, straight under the key, to leave JSON that breaks off. The store
    // is a temporary and is gone at the end of the statement, so the command can take the lock.
    openStore(data).store->setItem(DATABASE_KEY, "{\"entries\": [");
    Result r = run({"stop"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << r.err;
    // Compared as raw text, since a ledger in this state cannot be loaded; what can still be
    // rescued from it has to stay.
    EXPECT_EQ(*openStoreReadOnly(data).store->getItem(DATABASE_KEY).value, "{\"entries\": [");
}

TEST_F(DriveTest, listsTheNamesStartTakes) {
    Result r = run({"projects"});
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
    // Each project is followed by its tasks, in the ledger's order and not sorted, and each line
    // can be given to start as it stands.
    EXPECT_EQ(r.out, "Website\nWebsite/Design\nAdmin\nAdmin/Review\nAdmin/review\n");
}

TEST_F(DriveTest, refusesAWrongCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // Commands that write refuse --file, since they work on a data folder, and refuse --now, since
    // a change is stamped with the real time. Reading commands accept --now.
    const Case cases[] = {
        {{"start"}, "start takes PROJECT or PROJECT/TASK"},
        {{"switch"}, "switch takes PROJECT or PROJECT/TASK"},
        {{"note"}, "note takes the TEXT of the note"},
        {{"stop", "now"}, "stop takes no options"},
        {{"backups", "--all"}, "backups takes no options but --json"},
        {{"status", "--json", "--verbose"}, "status takes no options but --json"},
        {{"restore-backup"}, "restore-backup takes the id of one backup"},
        {{"restore-backup", "a", "b"}, "restore-backup takes the id of one backup"},
        {{"--file", "x.json", "start", "Website"}, "start works on a data folder, not on --file"},
        {{"--now", "5", "stop"}, "--now fixes the moment for reading only; stop keeps the real time"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, cli::EXIT_USAGE) << c.problem;
        EXPECT_EQ(r.err.rfind("hourglen-cli: " + c.problem, 0), 0u) << r.err;
    }
}

// Two scripts starting at once, as two editors' hooks might: the lock takes them one at a
// time, and exactly one entry runs afterwards.
TEST_F(DriveTest, twoConcurrentStartsLeaveOneRunningEntry) {
    const fs::path script = folder.path() / "two-starts.sh";
    {
        std::ofstream out(script);
        // The runtime folder is pointed at the temporary one, so that neither process looks in the
        // user's own session. Both starts go to the background and their process ids are kept;
        // waiting for each in turn makes the script fail if either of them failed.
        out << "export XDG_RUNTIME_DIR='" << folder.path().string() << "'\n"
            << "'" << HOURGLEN_CLI_PATH << "' --data-dir '" << data.string()
            << "' start Admin/Review & a=$!\n"
            << "'" << HOURGLEN_CLI_PATH << "' --data-dir '" << data.string() << "' start Website & b=$!\n"
            << "wait $a && wait $b\n";
    }
    int raw = std::system(("sh '" + script.string() + "' >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    Db db = stored();
    EXPECT_EQ(
        std::count_if(db->entries.begin(), db->entries.end(), [](const Entry& e) { return isRunning(e); }),
        1);
    // Two entries from the fixture and one from each start. The start that gets the lock second
    // must see the first one's entry and close it, or two would be running.
    EXPECT_EQ(db->entries.size(), 4u); // both started, one after the other
}

} // namespace
