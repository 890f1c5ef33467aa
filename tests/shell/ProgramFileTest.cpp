/*
 * Tests replaceProgramFile on real files in a temporary folder: content, permissions, symbolic
 * links and failures. Install sets up the folder with one old program, and its files() lets a test
 * see that nothing else was left beside it. FileSizeLimit makes a write fail on demand by lowering
 * a limit of the whole process, so its scope must stay narrow.
 */
#include "shell/ProgramFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

using namespace hourglen;
namespace fs = std::filesystem;

namespace {

const std::string OLD_PROGRAM = "#!/bin/sh\necho old\n";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A folder holding one program file, "hourglen", as a build would leave it.
struct Install {
    hourglen::testing::TempFolder dir;
    // Built from dir, so it must be declared after it.
    fs::path program = dir.path() / "hourglen";

    Install() {
        std::ofstream(program, std::ios::binary) << OLD_PROGRAM;
        fs::permissions(program, fs::perms(0755));
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order; sorted names can be compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

/// Lets this process write files of at most `bytes`; a longer write fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process; with the signal ignored, the write
        // reports an error that a test can check.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Only the soft limit drops. The hard one stays as it was, so the destructor can raise the
        // soft limit again without privileges.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

} // namespace

TEST(ProgramFileTest, replacesTheFileKeepingItsPermissions) {
    Install install;
    const std::string fresh(100'000, 'n');
    auto reply = replaceProgramFile(install.program.string(), fresh);
    ASSERT_TRUE(reply.isOk()) << reply.error();
    EXPECT_EQ(readFile(install.program), fresh);
    EXPECT_EQ(fs::status(install.program).permissions(), fs::perms(0755));
    EXPECT_EQ(install.files(), std::vector<std::string>{"hourglen"});
}

TEST(ProgramFileTest, replacesTheFileALinkNamesAndKeepsTheLink) {
    Install install;
    fs::path link = install.dir.path() / "current";
    fs::create_symlink(install.program, link);
    ASSERT_TRUE(replaceProgramFile(link.string(), "new").isOk());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(install.program), "new");
}

TEST(ProgramFileTest, leavesTheOldFileWhenTheNewOneCannotBeWritten) {
    Install install;
    // The reply outlives the block below, so the limit is lifted before the checks run and read
    // the files.
    Reply<> reply = Reply<>::ok();
    {
        FileSizeLimit limit(1000);
        reply = replaceProgramFile(install.program.string(), std::string(5000, 'n'));
    }
    ASSERT_FALSE(reply.isOk());
    EXPECT_EQ(reply.error(), "File too large (os error 27)");
    EXPECT_EQ(readFile(install.program), OLD_PROGRAM);
    EXPECT_EQ(install.files(), std::vector<std::string>{"hourglen"});
}

TEST(ProgramFileTest, refusesWhatIsNotAProgramFile) {
    Install install;
    // One path that does not exist and one that is a folder; neither attempt may leave a file
    // behind.
    for (const fs::path& path : {install.dir.path() / "missing", install.dir.path()})
        EXPECT_FALSE(replaceProgramFile(path.string(), "new").isOk()) << path;
    EXPECT_EQ(install.files(), std::vector<std::string>{"hourglen"});
}
