/*
 * Checks how a time zone name is chosen, using a temporary directory tree passed as the file
 * system's root. A usable TZ value comes first, then the localtime link, then the timezone file,
 * and a null result when none of them gives a name. Each test lays down only the system files it
 * needs before asking.
 */
#include "core/SystemZone.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using hourglen::testing::TempFolder;

namespace {

namespace fs = std::filesystem;

// A stand-in for "/" with a small zone database and the two system files.
class SystemZoneTest : public ::testing::Test {
protected:
    TempFolder root;

    void SetUp() override {
        for (const char* zone : {"Europe/London", "Europe/Paris", "UTC", "America/Argentina/Salta"}) {
            // The parts are joined without a leading slash, as an absolute right-hand path would
            // replace the root.
            fs::path file = root.path() / "usr/share/zoneinfo" / zone;
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "TZif";
        }
        fs::create_directories(root.path() / "etc");
    }

    // The target is stored as plain text, so an absolute one leads out of the temporary root and
    // need not exist.
    void linkLocaltime(const std::string& target) {
        fs::create_symlink(target, root.path() / "etc/localtime");
    }
    void writeTimezone(const std::string& text) { std::ofstream(root.path() / "etc/timezone") << text; }
};

TEST_F(SystemZoneTest, takesTheZoneThatTzNames) {
    linkLocaltime("/usr/share/zoneinfo/Europe/Paris");
    struct Case {
        const char* tz;
        const char* zone;
    };
    // The link says Paris, so any other answer shows that TZ was used.
    const Case cases[] = {
        {"Europe/London", "Europe/London"},
        {":Europe/London", "Europe/London"},
        {"America/Argentina/Salta", "America/Argentina/Salta"},
        {"UTC", "UTC"},
        {"/usr/share/zoneinfo/Europe/London", "Europe/London"},
        {":/usr/share/zoneinfo/posix/Europe/London", "Europe/London"},
        // Not a zone by name: the system's own.
        {"CET-1CEST", "Europe/Paris"},
        {"Mars/Olympus", "Europe/Paris"},
        {"../../etc/passwd", "Europe/Paris"},
        {"", "Europe/Paris"},
        {":", "Europe/Paris"},
        {":/etc/localtime", "Europe/Paris"},
        {nullptr, "Europe/Paris"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hourglen::timeZoneName(c.tz, root.path()), c.zone) << (c.tz ? c.tz : "(unset)");
}

TEST_F(SystemZoneTest, readsTheSystemsZone) {
    // Relative to etc, where the link lies. The file names Paris, so the answer London proves that
    // the link wins.
    linkLocaltime("../usr/share/zoneinfo/Europe/London");
    writeTimezone("Europe/Paris\n");
    EXPECT_EQ(hourglen::timeZoneName(nullptr, root.path()), "Europe/London");
}

TEST_F(SystemZoneTest, fallsBackToTheTimezoneFile) {
    writeTimezone("Europe/Paris  \n");
    EXPECT_EQ(hourglen::timeZoneName(nullptr, root.path()), "Europe/Paris");
}

TEST_F(SystemZoneTest, isNullWhenNothingSays) {
    EXPECT_EQ(hourglen::timeZoneName(nullptr, root.path()), std::nullopt);
    // A file with only a line break counts as saying nothing, and "nowhere" is not in the small
    // database.
    writeTimezone("\n");
    EXPECT_EQ(hourglen::timeZoneName("nowhere", root.path()), std::nullopt);
}

} // namespace
