/*
 * Drives the rescue-copy functions against real temporary folders. Copies are written to a list of
 * candidate folders, then the same list is passed to the note-taking call, which must report them
 * once. The last test sets environment variables to pin down the order of the default list.
 */
#include "store/RescueCopy.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace hourglen;
using hourglen::testing::TempFolder;

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RescueCopyTest, goesToTheFirstFolderThatTakesItAndIsNamedOnce) {
    TempFolder tmp;
    // A "folder" that is a file cannot take it; the next one does.
    std::ofstream(tmp / "blocked") << "a file";
    const std::vector<fs::path> folders{tmp.path() / "blocked" / "hourglen", tmp.path() / "home"};

    auto first = writeRescueCopy("{\"one\":1}", "2026-12-18T03.00.00.000Z", folders);
    auto second = writeRescueCopy("{\"two\":2}", "2026-12-18T03.05.00.000Z", folders);
    // Stops the test here if either result is empty, since the lines below dereference both.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->parent_path(), tmp.path() / "home");
    EXPECT_EQ(first->filename(), "Hourglen unsaved ledger 2026-12-18T03.00.00.000Z.json");
    EXPECT_EQ(contents(*first), "{\"one\":1}");
    EXPECT_EQ(contents(*second), "{\"two\":2}");
    // A finished copy must leave no sibling with ".part" added to its full name.
    EXPECT_FALSE(fs::exists(first->string() + ".part"));

    // Both are named at the next start, and only then.
    EXPECT_EQ(takeRescueNotes(folders), (std::vector<fs::path>{*first, *second}));
    EXPECT_TRUE(takeRescueNotes(folders).empty());
    EXPECT_TRUE(fs::exists(*first)); // the copies themselves stay
}

TEST(RescueCopyTest, saysSoWhenNoFolderTakesIt) {
    TempFolder tmp;
    std::ofstream(tmp / "file") << "a file";
    // Both candidates lie beneath a regular file, so neither can be created as a folder.
    EXPECT_FALSE(writeRescueCopy("{}", "now", {tmp.path() / "file" / "a", tmp.path() / "file" / "b"}));
    EXPECT_FALSE(writeRescueCopy("{}", "now", {}));
}

TEST(RescueCopyTest, looksInTheConfigurationFolderThenHome) {
    TempFolder tmp;
    // The final 1 makes setenv replace a value already present.
    setenv("HOME", (tmp / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    EXPECT_EQ(rescueFolders(),
              (std::vector<fs::path>{tmp.path() / "config" / "hourglen", tmp.path() / "home"}));
    setenv("XDG_CONFIG_HOME", "relative", 1); // only an absolute one counts
    // With the relative value ignored, the first folder falls back to .config under HOME.
    EXPECT_EQ(rescueFolders(),
              (std::vector<fs::path>{tmp.path() / "home" / ".config" / "hourglen", tmp.path() / "home"}));
}

} // namespace
