/*
 * Checks writeTextFile() and Autostart against real files in a temporary folder made for each
 * case. The file tests cover exact bytes, permissions under different masks, shortening of an
 * existing file and the wording of system errors. The autostart tests switch the desktop entry on
 * and off and compare its text, above all the quoting of the program's path.
 */
#include "shell/TextFile.h"
#include "shell/Autostart.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace hourglen {
namespace {

using testing::TempFolder;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the permission bits alone, without those for the file's type.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Sets the process's file mask for one test.
class ScopedUmask {
public:
    // The mask belongs to the whole process, so the old one is put back even when an assertion
    // leaves the test early.
    explicit ScopedUmask(mode_t mask)
        : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(TextFileTest, writesTheBytesAsGivenWithTheUsualPermissions) {
    struct Case {
        mode_t mask;
        mode_t mode;
    };
    // A new file asks for 0666 and the mask takes bits away: 022 leaves 0644, 077 leaves 0600.
    for (const auto& c : {Case{022, 0644}, Case{077, 0600}, Case{0, 0666}}) {
        TempFolder dir;
        ScopedUmask mask(c.mask);
        const std::string path = dir / "entries.csv";
        const std::string contents = "Date,Project\n2024-03-01,Café ❙❙ · report\r\nno newline at the end";
        ASSERT_TRUE(writeTextFile(path, contents).isOk());
        EXPECT_EQ(readAll(path), contents);
        EXPECT_EQ(modeOf(path), c.mode) << std::oct << c.mask;
    }
}

TEST(TextFileTest, truncatesAFileThatWasLonger) {
    TempFolder dir;
    const std::string path = dir / "backup.json";
    ASSERT_TRUE(writeTextFile(path, std::string(10000, 'x')).isOk());
    ASSERT_TRUE(writeTextFile(path, "{}").isOk());
    EXPECT_EQ(readAll(path), "{}");
    ASSERT_TRUE(writeTextFile(path, "").isOk());
    EXPECT_EQ(readAll(path), "");
}

TEST(TextFileTest, failsWithTheSystemsDescriptionAndNumber) {
    TempFolder dir;
    auto missing = writeTextFile(dir / "no-such-folder/file.csv", "x");
    ASSERT_FALSE(missing.isOk());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    auto folder = writeTextFile(dir.path().string(), "x");
    ASSERT_FALSE(folder.isOk());
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST(AutostartTest, isOffUntilTurnedOnAndWritesADesktopEntry) {
    TempFolder dir;
    // The "autostart" folder does not exist yet, so turning it on has to create the folder as
    // well.
    Autostart autostart(dir.path() / "autostart", "/opt/hourglen/bin/hourglen");
    EXPECT_FALSE(autostart.isEnabled());

    ASSERT_TRUE(autostart.setEnabled(true).isOk());
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(autostart.entryPath().filename(), "app.hourglen.Hourglen.desktop");
    EXPECT_EQ(readAll(autostart.entryPath().string()), autostartEntry("/opt/hourglen/bin/hourglen"));

    ASSERT_TRUE(autostart.setEnabled(false).isOk());
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(autostart.setEnabled(false).isOk()) << "turning off twice is fine";
}

TEST(AutostartTest, theEntryStartsTheProgramWithNoArguments) {
    EXPECT_EQ(autostartEntry("/usr/bin/hourglen"), "[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=Hourglen\n"
                                                   "Comment=A small ledger of where the hours went\n"
                                                   "Exec=\"/usr/bin/hourglen\"\n"
                                                   "Terminal=false\n"
                                                   "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartTest, quotesAnExecutablePathWithReservedCharacters) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // A percent sign is doubled. A dollar sign, quote or backtick gets a backslash for the
    // quoting, which the entry's own string escaping doubles, so $x is written with two. A
    // backslash in the path ends up as four.
    for (const auto& c : {Case{"/home/me/My Apps/hourglen", "Exec=\"/home/me/My Apps/hourglen\""},
                          Case{"/opt/100%/hourglen", "Exec=\"/opt/100%%/hourglen\""},
                          Case{"/opt/$x/\"q\"/`b`", "Exec=\"/opt/\\\\$x/\\\\\"q\\\\\"/\\\\`b\\\\`\""},
                          Case{"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\""}}) {
        // The added newline makes sure that nothing follows the closing quote on the Exec line.
        EXPECT_NE(autostartEntry(c.path).find(std::string(c.exec) + "\n"), std::string::npos) << c.path;
    }
}

} // namespace
} // namespace hourglen
