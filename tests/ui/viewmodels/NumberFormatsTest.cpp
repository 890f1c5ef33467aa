/*
 * Calls a table of number formatters, parsers and whole-document writers twice, under the C locale
 * and under a German one with a decimal comma, and requires the same text both times. The suite
 * set-up compiles that locale once into a temporary folder, and the tear-down removes it. The one
 * test first proves that the comma locale really changes printf, then runs each row's closure in
 * both locales. The locale is process-wide state, so entering and leaving it must stay paired
 * around each call.
 */
#include "ui/viewmodels/PlanFigures.h"

#include "core/StoredMillis.h"
#include "domain/analysisPack.h"
#include "domain/decimal.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/insights.h"
#include "domain/time.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeDb;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::ScopedTimeZone;

namespace {

namespace fs = std::filesystem;

// A locale that writes numbers with a decimal comma, as QApplication leaves a German desktop's
// process. Built from Debian's locale sources into a folder of the test's own, so that it
// does not matter which locales the machine has generated.
class CommaLocale {
public:
    // The process id in the folder name keeps concurrent runs apart. The exit status of localedef
    // is dropped, because enter() later finds out whether the locale can be loaded. LOCPATH must
    // be set before enter(), since that is where glibc looks for the compiled files.
    CommaLocale() {
        m_folder = fs::temp_directory_path() / ("hourglen-locale-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        const std::string command =
            "localedef -c -i de_DE -f UTF-8 '" + (m_folder / NAME).string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        ::setenv("LOCPATH", m_folder.c_str(), 1);
    }
    // Goes back to the C locale before the locale's files are deleted.
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        // The overload taking an error code reports a failed removal without throwing, which
        // matters in a destructor.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    /// Puts the comma locale in force; whether it took.
    static bool enter() {
        // setlocale gives null when the locale cannot be loaded, and the short circuit then skips
        // localeconv.
        return std::setlocale(LC_ALL, NAME) && std::string(std::localeconv()->decimal_point) == ",";
    }
    static void leave() { std::setlocale(LC_ALL, "C"); }

    // Names both the folder that localedef writes and the locale that setlocale asks for; the two
    // must match for the lookup through LOCPATH to succeed.
    static constexpr const char* NAME = "de_DE.UTF-8";

private:
    fs::path m_folder;
};

// A refused input becomes the text "null", so it can be compared in the table like any other
// result.
std::string show(std::optional<Millis> ms) {
    return ms ? std::to_string(*ms) : "null";
}

// A small ledger: a quarter-past-one hour on Monday, forty-five minutes on Tuesday, and a
// fractional check interval in the settings.
Db ledger() {
    Db db = makeDb({makeProject("p1", "Website")}, {},
                   {makeEntry("e1", "p1", at(2026, 10, 5, 9), at(2026, 10, 5, 10, 15)),
                    makeEntry("e2", "p1", at(2026, 10, 6, 9), at(2026, 10, 6, 9, 45)),
                    makeEntry("e3", "p1", at(2026, 10, 6, 10), at(2026, 10, 6, 10, 30))});
    // The setting is changed on a new Database copied from the first. 7.5 has an exact binary
    // form, so it should be written as 7.5 with no trailing digits.
    auto copy = std::make_shared<Database>(*db);
    copy->settings.nudge.intervalMin = 7.5;
    return copy;
}

struct Row {
    const char* what;
    // A closure, not a ready value, because the work has to be done afresh under each locale.
    std::function<std::string()> make;
    const char* expected; ///< what it must read, or a part of it for whole documents
    bool whole = true;    ///< `expected` is the whole text
};

const Millis NOW = at(2026, 10, 7, 12);

// Several inputs sit on a rounding half: 2.25 gives 2.3, 0.125 gives 13% and 1712345678901.5 gives
// 1712345678902. A comma is refused in a stored instant ("4,2" is null) but accepted in typed
// hours ("1,5h" is 5400000). 9:30 on 5 October is summer time in London, 08:30 UTC, hence
// 1791189000000. Tuesday's 45 and 30 minutes make the summary's 1.25 hours in 2 entries.
const Row ROWS[] = {
    {"fixedDecimal(3, 1)", [] { return fixedDecimal(3.0, 1); }, "3.0"},
    {"fixedDecimal(1234567.891, 2)", [] { return fixedDecimal(1234567.891, 2); }, "1234567.89"},
    {"switches per day (fmtOneDecimal 3)", [] { return fmtOneDecimal(3.0); }, "3.0"},
    {"fmtOneDecimal 2.25", [] { return fmtOneDecimal(2.25); }, "2.3"},
    {"fmtOneDecimal 0.04", [] { return fmtOneDecimal(0.04); }, "0.0"},
    {"fmtShare 0.125", [] { return fmtShare(0.125); }, "13%"},
    {"fmtDuration 5400000.4", [] { return fmtDuration(5400000.4); }, "1h 30m"},
    {"fmtDecimalHours 4500000", [] { return fmtDecimalHours(4500000); }, "1.25"},
    {"plan hours 1.5 h", [] { return hoursText(Millis(5400000)); }, "1.5"},
    {"plan hours 0.25 h", [] { return hoursText(Millis(900000)); }, "0.25"},
    {"plan hours 2 h", [] { return hoursText(Millis(7200000)); }, "2"},
    {"stored instant 1712345678901.5", [] { return show(parseStoredMillis("1712345678901.5")); },
     "1712345678902"},
    {"stored instant +42", [] { return show(parseStoredMillis("+42")); }, "42"},
    {"stored instant 4.2e1", [] { return show(parseStoredMillis("4.2e1")); }, "42"},
    {"stored instant 4,2", [] { return show(parseStoredMillis("4,2")); }, "null"},
    {"readDecimal 0.25", [] { return fixedDecimal(readDecimal("0.25").value_or(-1), 2); }, "0.25"},
    {"parseTimeOfDay 9:30", [] { return show(parseTimeOfDay("9:30", at(2026, 10, 5))); }, "1791189000000"},
    {"parseHours 90m", [] { return show(parseHours("90m")); }, "5400000"},
    {"parseHours 1:30", [] { return show(parseHours("1:30")); }, "5400000"},
    {"parseHours 1.5", [] { return show(parseHours("1.5")); }, "5400000"},
    {"parseHours 0.25", [] { return show(parseHours("0.25")); }, "900000"},
    {"parseHours 1,5h", [] { return show(parseHours("1,5h")); }, "5400000"},
    {"entries CSV", [] { return toCSV(*ledger(), NOW); }, "\"1.25\",\"1:15\"", false},
    {"daily summary CSV", [] { return toDailySummaryCSV(*ledger(), NOW); },
     "\"2026-10-06\",\"Website\",\"1.25\",\"2\"", false},
    {"analysis pack",
     [] {
         // Three entries over the two days that have work give the expected 1.5 sessions per day.
         const Db db = ledger();
         return buildAnalysisPack(*db, computeInsights(*db, rangeFor("week", *db, NOW), NOW), NOW);
     },
     "| Sessions per day | 1.5 |", false},
    {"stored document", [] { return serializeDatabase(*ledger()); }, "\"intervalMin\":7.5", false},
    {"stored document read back",
     [] { return serializeDatabase(*parseDatabase(serializeDatabase(*ledger()), NOW).db); },
     "\"intervalMin\":7.5", false},
};

class NumberFormatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_locale = new CommaLocale; }
    static void TearDownTestSuite() {
        delete s_locale;
        s_locale = nullptr;
    }
    // Made anew for each test before its body runs, so the instants built inside the row closures
    // are London times.
    ScopedTimeZone m_zone{"Europe/London"};
    static inline CommaLocale* s_locale = nullptr;
};

} // namespace

TEST_F(NumberFormatsTest, everyNumberReadsAndWritesTheSameUnderADecimalComma) {
    ASSERT_TRUE(CommaLocale::enter()) << "no comma locale: is Debian's locales package installed?";
    // Without this check a C library that ignored the locale would let all the comparisons below
    // pass while testing nothing.
    char sample[16];
    std::snprintf(sample, sizeof sample, "%.1f", 1.5);
    ASSERT_STREQ(sample, "1,5") << "the C library does not write a comma here, so nothing would be shown";
    CommaLocale::leave();

    for (const Row& row : ROWS) {
        // The reference text is made first, while the C locale is still in force.
        const std::string underC = row.make();
        ASSERT_TRUE(CommaLocale::enter());
        const std::string underComma = row.make();
        // Left before the expectations, so a failure is reported and the line below printed in the
        // C locale.
        CommaLocale::leave();
        EXPECT_EQ(underComma, underC) << row.what;
        if (row.whole)
            EXPECT_EQ(underC, row.expected) << row.what;
        else
            EXPECT_NE(underC.find(row.expected), std::string::npos) << row.what << ":\n" << underC;
        // For rows that check only part of a document, the expected fragment is printed in place
        // of the whole text.
        std::printf("%-40s C: %-16s %s: %s\n", row.what, row.whole ? underC.c_str() : row.expected,
                    CommaLocale::NAME,
                    row.whole ? underComma.c_str() : (underComma == underC ? "(same bytes)" : "DIFFERS"));
    }
}
