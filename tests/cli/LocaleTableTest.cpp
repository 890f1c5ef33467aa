#include "cli/LocaleTable.h"

#include "shell/LocaleTime.h"

#include "domain/time.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::ScopedTimeZone;

namespace {

// A morning and an evening time of day in the given convention, as a view or a file shows them.
std::string written(const TimeOfDayConvention& convention) {
    setTimeOfDayConvention(convention);
    std::string text = fmtTimeOfDay(at(2026, 5, 5, 9, 5)) + " " + fmtTimeOfDay(at(2026, 5, 5, 21, 40));
    setTimeOfDayConvention({});
    return text;
}

// The window reads the variable's locale through QLocale (the system locale takes its times
// from the locale that LC_ALL, LC_TIME or LANG names).
std::string windowWrites(const std::string& name) {
    return written(timeOfDayConventionOf(QLocale(QString::fromStdString(name))));
}

std::string toolWrites(const std::string& name) {
    return written(cli::localeTimeOfDay(name));
}

} // namespace

TEST(LocaleTableTest, writesTimesOfDayAsTheWindowDoes) {
    ScopedTimeZone zone("UTC");
    struct Case {
        const char* locale;
        const char* times;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "09:05 AM 09:40 PM"},
        {"en_GB.UTF-8", "09:05 21:40"},
        {"de_DE.UTF-8", "09:05 21:40"},
        {"fr_FR.UTF-8", "09:05 21:40"},
        {"ja_JP.UTF-8", "09:05 21:40"},
        {"ko_KR.UTF-8", "09:05 \xec\x98\xa4\xec\xa0\x84 09:40 \xec\x98\xa4\xed\x9b\x84"},
        {"en_AU.UTF-8", "09:05 am 09:40 pm"},
        {"C", "09:05 21:40"},
        {"C.UTF-8", "09:05 21:40"},
        {"POSIX", "09:05 21:40"},
        // Spellings the C library takes, and names Qt only partly knows.
        {"en_US.utf8", "09:05 AM 09:40 PM"},
        {"en_US@euro", "09:05 AM 09:40 PM"},
        {"EN_us", "09:05 AM 09:40 PM"},
        {"en-US", "09:05 AM 09:40 PM"},
        {"en", "09:05 AM 09:40 PM"},
        {"en_XX", "09:05 AM 09:40 PM"},
        {"de_US", "09:05 21:40"},
        {"sr_RS@latin", "09:05 21:40"},
        {"hi_IN", "09:05 am 09:40 pm"},
        {"xx_YY", "09:05 21:40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolWrites(c.locale), c.times) << c.locale;
        EXPECT_EQ(toolWrites(c.locale), windowWrites(c.locale)) << c.locale;
    }
}

TEST(LocaleTableTest, agreesWithTheWindowInEveryLocaleQtKnows) {
    ScopedTimeZone zone("UTC");
    int twelveHour = 0;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const std::string name = locale.name().toStdString();
        for (const std::string& spelling : {name, name + ".UTF-8", name.substr(0, name.find('_'))}) {
            EXPECT_EQ(toolWrites(spelling), windowWrites(spelling)) << spelling;
            twelveHour += cli::localeTimeOfDay(spelling).twelveHour;
        }
    }
    EXPECT_GT(twelveHour, 0); // the table is not empty or all of one kind
}

TEST(LocaleTableTest, takesTheLocaleForTimesFromTheEnvironmentAsTheWindowDoes) {
    ScopedTimeZone zone("UTC");
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* winner; // the locale the window's QLocale::system() takes its times from
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "C"},
        {nullptr, nullptr, "en_US.UTF-8", "en_US.UTF-8"},
        {nullptr, "en_US.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"},
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},
        {"", "", "en_AU.UTF-8", "en_AU.UTF-8"},
        {"", "", "", "C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(cli::environmentTimeOfDay(c.lcAll, c.lcTime, c.lang)), windowWrites(c.winner))
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcTime ? c.lcTime : "-") << " "
            << (c.lang ? c.lang : "-");
    // This process's own environment, whatever it is, reads as the window reads it.
    EXPECT_EQ(written(cli::systemTimeOfDay()), written(timeOfDayConventionOf(QLocale::system())));
}
