/*
 * Checks which folder the window may put its socket in, by building small folder trees under a
 * temporary root and pointing XDG_RUNTIME_DIR and TMPDIR into it. Each case arranges its tree,
 * then the test calls runtimeFolder() with false, true and false again; the order counts, since
 * the call with true is the one that makes the folder or tightens its mode. A folder that is a
 * link or has another owner is refused, and the arranged folders named in the cases must keep
 * their modes.
 */
#include "core/InstanceSocket.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hourglen;
namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;

/// Sets an environment variable, or clears it, for the enclosing scope.
class ScopedEnv {
public:
    // The old value is copied before the change, as setenv() may invalidate what getenv()
    // returned. The name is kept as a bare pointer, so it must outlive this object, as a literal
    // does.
    ScopedEnv(const char* name, const std::optional<std::string>& value)
        : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// lstat() looks at a link itself instead of following it. The mask keeps the sticky bit, so 01777
// compares in full; a path that can't be read gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask can narrow what mkdir() sets, so chmod() fixes the exact mode. A failed ASSERT leaves
// only this function, not the test that called it.
void makeFolder(const fs::path& path, mode_t mode, uid_t owner = ::geteuid()) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (owner != ::geteuid()) {
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    }
}

// Where Qt and Hourglen look without XDG_RUNTIME_DIR, and Hourglen's stand-in beside it.
const std::string SHARED_RUNTIME = std::string("runtime-") + ::getpwuid(::geteuid())->pw_name;
const std::string OWN_FALLBACK = "hourglen-" + std::to_string(::geteuid());

struct Case {
    const char* name;
    bool xdg; // XDG_RUNTIME_DIR names the root's "run"; else it is unset
    std::function<void(const fs::path& root)> arrange;
    bool needsRoot;
    std::optional<std::string> folder; // where the window listens, under the root; none: nowhere
    std::string untouched;             // an arranged folder whose mode must stay as it was
};

// With XDG_RUNTIME_DIR set there is no second choice: the window gets run/hourglen or nothing.
// Without it, a shared folder that is a link, has another owner or is open to others makes the
// window turn to OWN_FALLBACK. The array uses both names and must stay below them, since globals
// in one file are initialised in order.
const Case CASES[] = {
    {"sharedFolderNamedAsTheRuntimeFolder", true,
     [](const fs::path& root) { makeFolder(root / "run", 01777); }, false, "run/hourglen", "run"},
    {"runtimeFolderOpenToTheGroup", true, [](const fs::path& root) { makeFolder(root / "run", 0750); }, false,
     "run/hourglen", "run"},
    {"runtimeFolderMissing", true, [](const fs::path&) {}, false, "run/hourglen", ""},
    {"ownFolderLeftOpen", true,
     [](const fs::path& root) {
         makeFolder(root / "run", 0700);
         makeFolder(root / "run/hourglen", 0755);
     },
     false, "run/hourglen", "run"},
    {"ownFolderALink", true,
     [](const fs::path& root) {
         makeFolder(root / "run", 01777);
         makeFolder(root / "elsewhere", 0755);
         // The target has the user as owner, so the link itself is the ground for refusal. A chmod
         // through it would show as a change from 0755 on "elsewhere".
         fs::create_directory_symlink(root / "elsewhere", root / "run/hourglen");
     },
     false, std::nullopt, "elsewhere"},
    {"ownFolderMadeByAnotherUser", true,
     [](const fs::path& root) {
         makeFolder(root / "run", 01777);
         makeFolder(root / "run/hourglen", 0700, NOBODY);
     },
     true, std::nullopt, "run/hourglen"},
    {"noFallbackFolderYet", false, [](const fs::path&) {}, false, SHARED_RUNTIME + "/hourglen", ""},
    {"fallbackFolderOfTheUser", false, [](const fs::path& root) { makeFolder(root / SHARED_RUNTIME, 0700); },
     false, SHARED_RUNTIME + "/hourglen", SHARED_RUNTIME},
    {"fallbackFolderOpenToOthers", false,
     [](const fs::path& root) { makeFolder(root / SHARED_RUNTIME, 0755); }, false, OWN_FALLBACK,
     SHARED_RUNTIME},
    {"fallbackFolderALink", false,
     [](const fs::path& root) {
         makeFolder(root / "elsewhere", 0700);
         fs::create_directory_symlink(root / "elsewhere", root / SHARED_RUNTIME);
     },
     false, OWN_FALLBACK, "elsewhere"},
    {"fallbackFolderMadeByAnotherUser", false,
     [](const fs::path& root) { makeFolder(root / SHARED_RUNTIME, 0700, NOBODY); }, true, OWN_FALLBACK,
     SHARED_RUNTIME},
    {"bothFallbackFoldersMadeByAnotherUser", false,
     [](const fs::path& root) {
         makeFolder(root / SHARED_RUNTIME, 0700, NOBODY);
         makeFolder(root / OWN_FALLBACK, 0700, NOBODY);
     },
     true, std::nullopt, OWN_FALLBACK},
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Case; otherwise a
// failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class InstanceSocketTest : public ::testing::TestWithParam<Case> {};

} // namespace

// The window makes its folder (`runtimeFolder(true)`) and hourglen-cli looks for it
// (`runtimeFolder(false)`); the temporary folder (TMPDIR) is each case's root.
TEST_P(InstanceSocketTest, listensOnlyInAFolderOfItsOwnAndLeavesTheRuntimeFolderAsItIs) {
    const Case& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder owned by another user";
    hourglen::testing::TempFolder root;
    c.arrange(root.path());
    const mode_t arranged = c.untouched.empty() ? 0 : modeOf(root.path() / c.untouched);
    // Declared after `root`, so both variables are restored before the folder they point into is
    // removed.
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg ? std::optional((root.path() / "run").string()) : std::nullopt);
    ScopedEnv tmp("TMPDIR", root.path().string());

    // Before the window, the tool finds no folder to look in, so it takes the store's lock.
    EXPECT_EQ(runtimeFolder(false), std::nullopt);
    const auto window = runtimeFolder(true);
    EXPECT_EQ(window, c.folder ? std::optional(root.path() / *c.folder) : std::nullopt);
    if (window) {
        EXPECT_EQ(modeOf(*window), mode_t(0700));
    }
    EXPECT_EQ(runtimeFolder(false), window);
    EXPECT_EQ(instanceSocketPath(), window ? std::optional(*window / INSTANCE_SOCKET_NAME) : std::nullopt);
    if (!c.untouched.empty()) {
        EXPECT_EQ(modeOf(root.path() / c.untouched), arranged);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique, which binds the `name` of every case.
INSTANTIATE_TEST_SUITE_P(Folders, InstanceSocketTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });
