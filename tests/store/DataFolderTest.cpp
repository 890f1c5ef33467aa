/*
 * Opens the store on a real file system and checks where its folder lies, who may write it, what a
 * second writer or a reader gets, and which modes the folder and files end with. openStore()
 * returns a store, a problem and a cause together, and a refused writer still receives a store it
 * can read. The write lock lasts as long as the store that holds it, so a test must drop that
 * store, by reset() or by leaving a scope, before it can expect another opening to succeed. Tests
 * that write to the disk do so in a TempFolder, and ScopedEnv puts back the environment variables,
 * which the whole process shares.
 */
#include "store/DataFolder.h"
#include "store/Repository.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hourglen;
using namespace hourglen::testing;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name) {
        // The old value is copied before the change, because the pointer from getenv may not
        // outlast a setenv. No value in m_old means that the variable was unset, and the
        // destructor then unsets it again.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor reads it again, so the name must outlive the
    // object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DataFolderTest, followsXdgDataHomeThenTheHomeFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // XDG_DATA_HOME counts only when it holds an absolute path. With "relative/data" the folder
    // comes from HOME instead: /home/ana/.local/share/hourglen.
    const Case cases[] = {
        {"/data/ana", "/home/ana", "/data/ana/hourglen"},
        {nullptr, "/home/ana", "/home/ana/.local/share/hourglen"},
        {"", "/home/ana", "/home/ana/.local/share/hourglen"},
        {"relative/data", "/home/ana", "/home/ana/.local/share/hourglen"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(defaultDataFolder(), std::filesystem::path(c.folder)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(DataFolderTest, makesAnOwnerOnlyFolderAndKeepsTheStoreInIt) {
    TempFolder tmp;
    const std::filesystem::path folder = tmp.path() / "share" / "hourglen";
    {
        // The scope around this store ends its lock, so the opening further down is again a
        // writer's and reads what was really written to disk.
        OpenedStore opened = openStore(folder);
        ASSERT_EQ(opened.problem, OpenProblem::None) << opened.cause;
        ASSERT_TRUE(opened.store->setItem("tt2.database", "{}").ok());
    }
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(storeFile(folder)));

    OpenedStore again = openStore(folder);
    ASSERT_EQ(again.problem, OpenProblem::None) << again.cause;
    EXPECT_EQ(again.store->getItem("tt2.database").value, "{}");
}

TEST(DataFolderTest, aSecondWriterIsToldTheFolderIsTakenAndCannotWrite) {
    TempFolder tmp;
    OpenedStore first = openStore(tmp.path());
    ASSERT_EQ(first.problem, OpenProblem::None);
    ASSERT_TRUE(first.store->setItem("tt2.database", "first").ok());

    // Both openings are made by this one process, so the holder named in the cause is the test's
    // own pid. The lock must therefore also tell apart two stores within a process.
    OpenedStore second = openStore(tmp.path());
    EXPECT_EQ(second.problem, OpenProblem::Locked);
    // The holder is named, so that the person can find it.
    const std::string held =
        "Another Hourglen process (pid " + std::to_string(::getpid()) + ") is using this ledger";
    EXPECT_EQ(second.cause, held);
    ASSERT_NE(second.store, nullptr);
    EXPECT_EQ(second.store->getItem("tt2.database").value, "first");
    KvStatus refused = second.store->setItem("tt2.database", "second");
    EXPECT_EQ(refused.error, KvError::Access);
    EXPECT_EQ(refused.cause, held);
    EXPECT_FALSE(createRepository(second.store)->persistent());
    EXPECT_EQ(first.store->getItem("tt2.database").value, "first");

    // The lock goes with the store that holds it.
    first.store.reset();
    second.store.reset();
    OpenedStore third = openStore(tmp.path());
    EXPECT_EQ(third.problem, OpenProblem::None);
}

TEST(DataFolderTest, anotherProcessCannotTakeTheFolder) {
    TempFolder tmp;
    OpenedStore first = openStore(tmp.path());
    ASSERT_EQ(first.problem, OpenProblem::None);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit runs none of the destructors or exit handlers the child inherited, so the parent's
    // objects are not torn down twice. The answer travels as the exit code: 0 when the folder was
    // Locked.
    if (child == 0)
        _exit(openStore(tmp.path()).problem == OpenProblem::Locked ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DataFolderTest, aReaderSeesTheWritersStoreWithoutTakingTheFolder) {
    TempFolder tmp;
    // A reader cannot begin a store: with none in the folder it gets Unavailable and a null store.
    OpenedStore none = openStoreReadOnly(tmp.path());
    EXPECT_EQ(none.problem, OpenProblem::Unavailable);
    EXPECT_EQ(none.store, nullptr);

    OpenedStore writer = openStore(tmp.path());
    ASSERT_TRUE(writer.store->setItem("tt2.database", "one").ok());
    OpenedStore reader = openStoreReadOnly(tmp.path());
    ASSERT_EQ(reader.problem, OpenProblem::None) << reader.cause;
    EXPECT_EQ(reader.store->getItem("tt2.database").value, "one");
    ASSERT_TRUE(writer.store->setItem("tt2.database", "two").ok());
    // The reader was opened before "two" was written and sees it without being opened again.
    EXPECT_EQ(reader.store->getItem("tt2.database").value, "two");
    EXPECT_EQ(reader.store->setItem("tt2.database", "three").error, KvError::Access);

    // Reading takes no lock: a writer can start while a reader is open.
    writer.store.reset();
    EXPECT_EQ(openStore(tmp.path()).problem, OpenProblem::None);
}

TEST(DataFolderTest, theDefaultRepositoryKeepsTheLedgerInTheDataFolder) {
    TempFolder tmp;
    // createRepository() without arguments uses the default folder, so this keeps the test away
    // from the ledger of whoever runs it.
    ScopedEnv xdg("XDG_DATA_HOME", tmp.path().c_str());
    std::shared_ptr<Repository> repo = createRepository();
    EXPECT_TRUE(repo->persistent());
    ASSERT_TRUE(repo->save(emptyDatabase(1'765'800'000'000)).ok());
    EXPECT_TRUE(std::filesystem::exists(storeFile(tmp.path() / "hourglen")));

    // A second one beside it cannot write the folder, so it keeps nothing.
    EXPECT_FALSE(createRepository()->persistent());
    // Dropping the repository frees the folder, and the next one can then load the ledger saved
    // above.
    repo.reset();
    EXPECT_NE(createRepository()->load().value(), nullptr);
}

TEST(DataFolderTest, aFolderThatIsAFileIsUnavailable) {
    TempFolder tmp;
    const std::filesystem::path file = tmp.path() / "hourglen";
    { std::ofstream(file) << "x"; }
    OpenedStore opened = openStore(file);
    EXPECT_EQ(opened.problem, OpenProblem::Unavailable);
    EXPECT_EQ(opened.store, nullptr);
    EXPECT_FALSE(createRepository(opened.store)->persistent());
}

// hourglen-cli holds the lock for a moment while it changes the ledger of a Hourglen that
// is not running; a Hourglen starting then waits for it rather than running unsaved.
TEST(DataFolderTest, aLockLetGoWithinTheWaitIsTaken) {
    TempFolder folder;
    // Held through a pointer so that the other thread can end the store, and its lock, while this
    // one waits.
    auto held = std::make_unique<OpenedStore>(openStore(folder.path()));
    ASSERT_EQ(held->problem, OpenProblem::None);
    EXPECT_EQ(openStore(folder.path(), std::chrono::milliseconds(50)).problem, OpenProblem::Locked);

    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.reset();
    });
    // The lock is let go after some 200 ms. Twenty seconds is only an upper bound, so a slow
    // machine does not fail the test.
    OpenedStore waited = openStore(folder.path(), std::chrono::seconds(20));
    release.join();
    EXPECT_EQ(waited.problem, OpenProblem::None) << waited.cause;
    EXPECT_TRUE(waited.store->setItem("k", "v").ok());
}

// lstat reads a link itself and not its target. A path that cannot be read gives 0, which matches
// no mode expected below, so a missing file fails the comparison.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(DataFolderTest, closesAFolderOpenToOthersToItsOwner) {
    // Whatever the folder and its files were made with, opening leaves them the person's
    // alone; narrower modes are not widened.
    struct Case {
        mode_t folder, files;
        mode_t folderAfter, filesAfter;
    };
    // Group and other bits go and the owner's stay: 0604 becomes 0600, while 0400 stays 0400 and
    // gains no write bit.
    const Case cases[] = {
        {0755, 0644, 0700, 0600}, // a folder made by hand under the usual umask
        {0777, 0666, 0700, 0600}, {0750, 0640, 0700, 0600}, {0711, 0604, 0700, 0600},
        {0700, 0600, 0700, 0600}, {0700, 0400, 0700, 0400},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const std::filesystem::path folder = tmp.path() / "hourglen";
        {
            OpenedStore made = openStore(folder);
            ASSERT_TRUE(made.store->setItem("tt2.database", "{}").ok());
        }
        // The log may be gone once the store is closed. Opening for append creates a missing file
        // and leaves the content of an existing one alone, so chmod has something to act on.
        for (const char* suffix : {"", "-wal"}) {
            const std::string file = storeFile(folder).string() + suffix;
            { std::ofstream(file, std::ios::app); }
            ASSERT_EQ(::chmod(file.c_str(), c.files), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);

        OpenedStore opened = openStore(folder);
        // The modes are printed in decimal here: 0755 with 0644 shows as 493/420.
        const std::string row = std::to_string(c.folder) + "/" + std::to_string(c.files);
        ASSERT_EQ(opened.problem, OpenProblem::None) << row << ": " << opened.cause;
        EXPECT_EQ(opened.store->getItem("tt2.database").value, "{}") << row;
        EXPECT_EQ(modeOf(folder), c.folderAfter) << row;
        EXPECT_EQ(modeOf(storeFile(folder)), c.filesAfter) << row;
        EXPECT_EQ(modeOf(storeFile(folder).string() + "-wal"), c.filesAfter) << row;
        EXPECT_EQ(modeOf(folder / "hourglen.lock"), 0600u) << row;
    }
}

TEST(DataFolderTest, leavesAFolderOfSomeoneElseAsItIs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to someone else";
    TempFolder tmp;
    const std::filesystem::path folder = tmp.path() / "hourglen";
    { OpenedStore made = openStore(folder); }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The owner need only differ from the running user, who is root at this point. Opening then
    // succeeds but leaves the mode at 0755, where a folder of one's own would be narrowed to 0700.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    OpenedStore opened = openStore(folder);
    ASSERT_EQ(opened.problem, OpenProblem::None) << opened.cause;
    EXPECT_EQ(modeOf(folder), 0755u);
}

} // namespace
