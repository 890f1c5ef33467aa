/*
 * Runs the sync command in-process against temporary data folders that stand for two computers,
 * and checks its exit status, its text and the ledgers it leaves behind. A test writes ledgers
 * with store(), issues commands with run() and reads the outcome back with load(), so state passes
 * between steps through the disk. The two computers meet in the shared folder alone. One clock,
 * now, serves the commands and the repositories.
 */
#include "core/SyncCommand.h"

#include "domain/sync.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include "support/Ledger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <sstream>

using namespace hourglen;
using namespace hourglen::testing;
namespace fs = std::filesystem;

namespace {

constexpr Millis START = 1'797'600'000'000;

struct Outcome {
    int status;
    std::string out, err;
};

class SyncCommandTest : public ::testing::Test {
protected:
    // Puts "sync" in front of the arguments, so {"now"} reaches the command as "sync now". The
    // clock lambda reads the member when it is called, so moving now forward between two runs is
    // enough to make time pass.
    Outcome run(const fs::path& data, const std::string& host, std::vector<std::string> args) {
        std::ostringstream out, err;
        args.insert(args.begin(), "sync");
        const int status = runSyncCommand(
            args, data, out, err, [this] { return now; }, host);
        return {status, out.str(), err.str()};
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on. The opened
    // store goes out of scope on return, before the next command opens the same folder.
    void store(const fs::path& data, const Db& db) {
        OpenedStore opened = openStore(data);
        ASSERT_TRUE(opened.store);
        LocalStorageRepository repository(opened.store, [this] { return now; });
        ASSERT_TRUE(repository.save(db).ok());
    }
    Db load(const fs::path& data) {
        OpenedStore opened = openStore(data);
        LocalStorageRepository repository(opened.store, [this] { return now; });
        return repository.load().value();
    }

    // Has to stay declared before the paths below: members are initialised in declaration order,
    // and the paths are built from root.
    TempFolder root;
    fs::path laptop = root.path() / "laptop-data", desktop = root.path() / "desktop-data";
    fs::path shared = root.path() / "Sync" / "Hourglen";
    Millis now = START;
};

TEST_F(SyncCommandTest, joinsTwoLedgersThroughTheFolderAndSaysWhoIsThere) {
    // The shared folder must exist before anyone joins; the command refuses one it cannot find.
    fs::create_directories(shared);
    store(laptop, makeDb({makeProject("p1", "Garden")}, {}, {makeEntry("e1", "p1", START - HOUR, START)}));
    store(desktop, makeDb({makeProject("p2", "Books")}, {}, {makeEntry("e2", "p2", START - HOUR, START)}));

    Outcome joined = run(laptop, "laptop", {"folder", shared.string()});
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_NE(joined.out.find("Keeping in step through " + shared.string() + " as \"laptop\""),
              std::string::npos)
        << joined.out;
    ASSERT_EQ(run(desktop, "desktop", {"folder", shared.string()}).status, 0);
    now += MINUTE;
    // The laptop joined while the folder held nothing from the desktop, so it needs this second
    // pass to get e2. The desktop already read e1 when it joined.
    ASSERT_EQ(run(laptop, "laptop", {"now"}).status, 0);
    EXPECT_TRUE(sameRecords(*load(laptop), *load(desktop)));
    EXPECT_EQ(load(laptop)->entries.size(), 2u);

    Outcome status = run(laptop, "laptop", {"status", "--json"});
    ASSERT_EQ(status.status, 0);
    const boost::json::value v = boost::json::parse(status.out);
    EXPECT_EQ(v.at("on"), true);
    EXPECT_EQ(v.at("paused"), false);
    const auto& computers = v.at("computers").as_array();
    ASSERT_EQ(computers.size(), 2u);
    // Matches names by the self flag, not by position, so the test does not depend on the order of
    // the list.
    for (const auto& c : computers) {
        EXPECT_EQ(c.at("name").as_string(), c.at("self").as_bool() ? "laptop" : "desktop");
        EXPECT_TRUE(c.at("lastWrote").is_int64());
    }

    // A name given by the person is what the others see.
    ASSERT_EQ(run(desktop, "desktop", {"name", "Study desk"}).status, 0);
    // No "sync now" runs between the renaming and this status, so status itself has to pick up the
    // new name from the folder.
    EXPECT_NE(run(laptop, "laptop", {"status"}).out.find("  Study desk, last wrote"), std::string::npos);
}

TEST_F(SyncCommandTest, aComputerJoiningMayTakeTheFoldersLedgerKeepingItsOwnAsASnapshot) {
    fs::create_directories(shared);
    store(laptop, makeDb({makeProject("p1", "Garden")}, {},
                         {makeEntry("e1", "p1", START - 2 * HOUR, START - HOUR),
                          makeEntry("e2", "p1", START - HOUR, START)}));
    // One entry here against two in the folder lets the final count tell the choices apart: a
    // merge would hold 3, taking the folder's ledger holds 2.
    store(desktop, makeDb({makeProject("p2", "Books")}, {}, {makeEntry("e3", "p2", START - HOUR, START)}));
    Outcome first = run(laptop, "laptop", {"folder", shared.string()});
    EXPECT_NE(first.out.find("Joined: 2 entries here, 0 in the folder; merged both: the ledger now holds 2."),
              std::string::npos)
        << first.out;
    Outcome taking = run(desktop, "desktop", {"folder", shared.string(), "--take-folder"});
    ASSERT_EQ(taking.status, 0) << taking.err;
    EXPECT_NE(taking.out.find(
                  "Joined: 1 entry here, 2 in the folder; took the folder's ledger, the one here kept as "
                  "a snapshot: the ledger now holds 2."),
              std::string::npos)
        << taking.out;
    EXPECT_TRUE(sameRecords(*load(laptop), *load(desktop)));

    // The entry that left the ledger must still be reachable: e3 is looked for in the one snapshot
    // that joining made.
    OpenedStore opened = openStore(desktop);
    LocalStorageRepository repository(opened.store, [this] { return now; });
    auto backups = repository.listBackups();
    ASSERT_TRUE(backups.ok());
    ASSERT_EQ(backups.value().size(), 1u);
    EXPECT_EQ(repository.readBackup(backups.value()[0].id).value()->entries[0].id, "e3");
}

TEST_F(SyncCommandTest, saysWhatItCannotDo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says; // on standard output, or on standard error when failing
    };
    store(laptop, makeDb({makeProject("p1", "Garden")}, {}, {}));
    const Case cases[] = {
        {"a status while nothing is chosen", {"status"}, 0, "Not keeping in step with other computers."},
        {"a word it does not know", {"everything"}, 2, "usage: hourglen-cli sync status"},
        {"now, with no folder chosen", {"now"}, 1, "no folder is chosen"},
        {"a folder that is not there",
         {"folder", (root.path() / "unmounted").string()},
         1,
         "cannot be found"},
        {"stopping", {"folder", "--off"}, 0, "Stopped keeping in step. The ledger here stays as it is."},
    };
    // The cases run in order on one data folder, so a case that chose a folder would change what
    // the later ones see. "now" expects that none is chosen yet, and "--off" must succeed even so.
    for (const Case& c : cases) {
        Outcome o = run(laptop, "laptop", c.args);
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_NE((c.status == 0 ? o.out : o.err).find(c.says), std::string::npos)
            << c.name << ": " << o.out << o.err;
    }
    EXPECT_EQ(load(laptop)->projects.size(), 1u);
}

} // namespace
