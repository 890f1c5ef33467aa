/*
 * Runs the command line tool over small ledgers and checks its exit status, standard output and
 * standard error. Most tests call cli::run in process through the CliTest fixture, which fixes the
 * clock, the time zone and the data folder and writes its input files to a temporary folder.
 * Expected output comes either from the domain functions applied to the same ledger and moment, or
 * from literal text where the exact bytes matter. A few tests start the built program through a
 * shell instead, to cover real pipes, locales and exit codes. Others fill a data folder through
 * the store first and then read it with the tool.
 */
#include "cli/Cli.h"

#include "domain/analysisPack.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/json.h"

#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include "support/Ledger.h"
#include "support/LedgerGenerator.h"
#include "support/ScopedTimeZone.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace hourglen;
using hourglen::testing::at;
using hourglen::testing::makeEntry;
using hourglen::testing::makeProject;
using hourglen::testing::makeTask;
using hourglen::testing::ScopedTimeZone;
using hourglen::testing::TempFolder;

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes as given, which the byte-for-byte comparisons rely on. An existing
// file of that name is replaced.
void writeText(const fs::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A small ledger: a running entry today, an overnight entry, a note that looks like a formula.
Db fixtureLedger() {
    auto db = std::make_shared<Database>();
    db->projects = List<Project>{makeProject("p1", "Website"), makeProject("p2", "Admin")};
    db->tasks = List<Task>{makeTask("t1", "p1", "Design")};
    // Two hours across midnight: one belongs to 4 May and one to 5 May. The daily totals have to
    // split it, while the entries CSV lists it once under its start day.
    Entry overnight = makeEntry("e1", "p1", at(2026, 5, 4, 23), at(2026, 5, 5, 1));
    overnight.taskId = "t1";
    overnight.note = "=launch";
    Entry morning = makeEntry("e2", "p2", at(2026, 5, 5, 9), at(2026, 5, 5, 10, 30));
    Entry running = makeEntry("e3", "p1", at(2026, 5, 5, 11), std::nullopt);
    running.taskId = "t1";
    // Tests address these by position: index 2 is the running entry, which several of them remove
    // with without(2).
    db->entries = List<Entry>{overnight, morning, running};
    db->createdAt = at(2026, 5, 1);
    db->updatedAt = at(2026, 5, 5, 11);
    return db;
}

class CliTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the zone is in place before the
    // local times of now and ledger are worked out. Keep it first.
    ScopedTimeZone zone{"Europe/London"};
    TempFolder folder;
    Millis now = at(2026, 5, 5, 12, 15);
    Db ledger = fixtureLedger();

    // The lambdas capture the fixture, so an Environment must not outlive its test. The data
    // folder named here does not exist until a test creates it, so a command given neither --file
    // nor --data-dir stays inside the temporary folder.
    cli::Environment env() const {
        cli::Environment e;
        e.clock = [this] { return now; };
        e.timeZoneName = [] { return Nullable<std::string>("Europe/London"); };
        e.dataDir = [this] { return std::optional<fs::path>(folder.path() / "no-such-folder"); };
        return e;
    }

    fs::path file(const std::string& name, std::string_view text) const {
        fs::path path = folder.path() / name;
        writeText(path, text);
        return path;
    }

    // The export moment is 0 and there is no time zone, so a command that took its moment from the
    // backup rather than from --now or the clock would give other figures.
    fs::path backupFile() const {
        return file("backup.json", serializeBackup(toBackup(ledger, 0, std::nullopt)));
    }
    fs::path storedFile() const { return file("stored.json", serializeDatabase(*ledger)); }

    // Each call has its own streams and a new Environment, so one test can run several commands
    // and look at the output of each alone.
    Result run(std::vector<std::string> args) const {
        std::ostringstream out, err;
        Result r;
        r.status = cli::run(args, out, err, env());
        r.out = out.str();
        r.err = err.str();
        return r;
    }
};

// A data folder as the running program leaves it.
void storeDocument(const fs::path& folder, std::string_view text) {
    OpenedStore opened = openStore(folder);
    ASSERT_TRUE(opened.store) << opened.cause;
    ASSERT_TRUE(opened.store->setItem(DATABASE_KEY, text).ok());
}

// Gives the raw text under DATABASE_KEY, without the changes saved beside it in the journal. It is
// nullopt if the store cannot be opened or holds no document.
std::optional<std::string> storedDocument(const fs::path& folder) {
    OpenedStore opened = openStoreReadOnly(folder);
    return opened.store ? opened.store->getItem(DATABASE_KEY).value : std::nullopt;
}

struct ReaderCase {
    std::vector<std::string> command;
    std::string expected;
};

// Every command that reads the ledger, and what it answers for `db` at `now`.
std::vector<ReaderCase> readerCases(const Db& db, Millis now) {
    std::string insights;
    {
        // The insights command prints JSON indented by two and ends it with a newline, so the
        // expected text is built the same way.
        JsonWriter w(insights, 2);
        writeInsights(w, computeInsights(*db, rangeFor("week", *db, now), now));
        insights += '\n';
    }
    // The status figures at 12:15: the running entry has 1h 15m since 11:00. Today adds the hour
    // of the overnight entry after midnight and the 1h 30m of the morning entry, which makes 3h
    // 45m. A pack without --period covers last30, and a period can be given as the next argument
    // or after an equals sign.
    return {
        {{"status"}, "Running: Website · Design — 01:15:00 (since 11:00)\nToday: 3h 45m\n"},
        {{"export", "csv"}, toCSV(*db, now)},
        {{"export", "daily"}, toDailySummaryCSV(*db, now)},
        {{"export", "backup"}, serializeBackup(toBackup(db, now, "Europe/London"))},
        {{"pack"}, buildAnalysisPack(*db, computeInsights(*db, rangeFor("last30", *db, now), now), now)},
        {{"pack", "--period", "week", "--no-daily", "--no-notes"},
         buildAnalysisPack(*db, computeInsights(*db, rangeFor("week", *db, now), now), now,
                           PackOptions{false, false})},
        {{"pack", "--period=all"},
         buildAnalysisPack(*db, computeInsights(*db, rangeFor("all", *db, now), now), now)},
        {{"insights", "--period", "week"}, insights},
    };
}

TEST_F(CliTest, runsEachCommandOnABackupFile) {
    std::string path = backupFile().string();
    for (const auto& c : readerCases(ledger, now)) {
        std::vector<std::string> args = {"--file", path, "--now", std::to_string(now)};
        // The options stand before the command here; other tests put them after it, and both
        // orders must work.
        args.insert(args.end(), c.command.begin(), c.command.end());
        Result r = run(args);
        EXPECT_EQ(r.status, cli::EXIT_OK) << c.command[0] << r.err;
        EXPECT_EQ(r.out, c.expected) << c.command[0];
        EXPECT_EQ(r.err, "") << c.command[0];
    }
}

// The changes saved since the document was last written whole are part of the ledger for
// every command that reads it, as they are for the window.
TEST_F(CliTest, everyReaderSeesTheChangesSavedSinceTheDocumentWasWrittenWhole) {
    fs::path data = folder.path() / "data";
    const std::string older = [&] {
        Database first = *ledger;
        // The older document lacks the running entry and the Admin project. A reader that looked
        // only at the whole document would therefore report nothing running and lose a project
        // name, and the comparisons below would fail.
        first.entries = first.entries.without(2).with(0, first.entries[0]);
        first.projects = first.projects.without(1);
        return serializeDatabase(first);
    }();
    {
        OpenedStore opened = openStore(data);
        ASSERT_TRUE(opened.store) << opened.cause;
        ASSERT_TRUE(opened.store->setItem(DATABASE_KEY, older).ok());
        LocalStorageRepository repository(opened.store, [this] { return now; });
        // The save after this load is written as one journal row instead of a new whole document.
        // The row count here and the check on the stored text below prove it; without them the
        // readers could pass without ever having read the journal.
        ASSERT_TRUE(repository.load().ok());
        ASSERT_TRUE(repository.save(ledger).ok());
        ASSERT_EQ(repository.journalRows(), 1u);
    }
    ASSERT_EQ(storedDocument(data), older);

    for (const auto& c : readerCases(ledger, now)) {
        std::vector<std::string> args = {"--data-dir", data.string(), "--now", std::to_string(now)};
        args.insert(args.end(), c.command.begin(), c.command.end());
        Result r = run(args);
        EXPECT_EQ(r.status, cli::EXIT_OK) << c.command[0] << r.err;
        EXPECT_EQ(r.out, c.expected) << c.command[0];
    }
}

TEST_F(CliTest, theEntriesCsvComesOutByteForByte) {
    Result r = run({"--file", storedFile().string(), "--now", std::to_string(now), "export", "csv"});
    ASSERT_EQ(r.status, cli::EXIT_OK);
    // The exact bytes: a UTF-8 byte order mark, every field in quotes and no newline at the end.
    // The note =launch gets a leading apostrophe so that a spreadsheet does not run it as a
    // formula. The overnight entry is one row of 2.00 hours dated by its start, and the running
    // one counts up to now, from 11:00 to 12:15, as 1.25.
    EXPECT_EQ(r.out,
              "\xEF\xBB\xBF\"Date\",\"Client\",\"Project\",\"Task\",\"Note\",\"Tags\",\"Start\",\"End\","
              "\"Duration (hours)\",\"Duration\",\"Billable\",\"Source\",\"Confidence\"\n"
              "\"2026-05-04\",\"\",\"Website\",\"Design\",\"'=launch\",\"\",\"23:00\",\"01:00\",\"2.00\","
              "\"2:00\",\"no\",\"timer\",\"logged\"\n"
              "\"2026-05-05\",\"\",\"Admin\",\"\",\"\",\"\",\"09:00\",\"10:30\",\"1.50\",\"1:30\",\"no\","
              "\"timer\",\"logged\"\n"
              "\"2026-05-05\",\"\",\"Website\",\"Design\",\"\",\"\",\"11:00\",\"running\",\"1.25\",\"1:15\","
              "\"no\",\"timer\",\"logged\"");
}

TEST_F(CliTest, aTenYearBackupComesBackByteForByte) {
    // The ten-year ledger's backup, written entry by entry in pieces, is what the writer's
    // general path writes member by member; read back and written again, it is the same file.
    const fs::path stored =
        file("ten-year.json", hourglen::testing::tenYearLedgerText(hourglen::testing::defaultLedgerPath()));
    // Neither export gives --now, so both take the fixture's fixed clock. With a moving clock the
    // export stamps would differ and the two files could not be equal.
    Result first = run({"--file", stored.string(), "export", "backup"});
    ASSERT_EQ(first.status, cli::EXIT_OK) << first.err;
    auto parsed = parseJson(first.out);
    ASSERT_TRUE(parsed);
    std::string memberByMember;
    // Writing the parsed value goes through the writer's general path, with the same indent of two
    // that the export uses.
    JsonWriter w(memberByMember, 2);
    w.value(*parsed);
    EXPECT_TRUE(memberByMember == first.out);

    const fs::path backup = file("ten-year-backup.json", first.out);
    Result again = run({"--file", backup.string(), "export", "backup"});
    ASSERT_EQ(again.status, cli::EXIT_OK) << again.err;
    EXPECT_TRUE(again.out == first.out); // not printed: eleven megabytes
}

TEST_F(CliTest, readsABackupFileAndABareStoredDocumentAlike) {
    for (const fs::path& path : {backupFile(), storedFile()}) {
        Result r = run({"--file", path.string(), "--now", std::to_string(now), "export", "daily"});
        EXPECT_EQ(r.status, cli::EXIT_OK) << path;
        EXPECT_EQ(r.out, toDailySummaryCSV(*ledger, now)) << path;
    }
}

TEST_F(CliTest, takesTheMomentFromTheClockUnlessGiven) {
    Result r = run({"--file", storedFile().string(), "status"});
    EXPECT_EQ(r.out, "Running: Website · Design — 01:15:00 (since 11:00)\nToday: 3h 45m\n");
    // At 09:00 the next day the entry has run 22 hours since 11:00, but today begins at midnight
    // and so counts only 9 of them. The total for the day must not take in the whole running time.
    r = run({"status", "--file", storedFile().string(), "--now", std::to_string(at(2026, 5, 6, 9))});
    EXPECT_EQ(r.out, "Running: Website · Design — 22:00:00 (since 11:00)\nToday: 9h\n");
}

TEST_F(CliTest, saysWhenNothingRuns) {
    auto stopped = std::make_shared<Database>(*ledger);
    // Removes the running entry. On 7 May no other entry touches the day, so the total is 0m
    // rather than an empty line.
    stopped->entries = stopped->entries.without(2);
    fs::path path = file("stopped.json", serializeDatabase(*stopped));
    Result r = run({"--file", path.string(), "--now", std::to_string(at(2026, 5, 7, 9)), "status"});
    EXPECT_EQ(r.status, cli::EXIT_OK);
    EXPECT_EQ(r.out, "Nothing running.\nToday: 0m\n");
}

TEST_F(CliTest, namesTheFileItCannotRead) {
    struct Case {
        const char* name;
        fs::path path;
        std::string why;
    };
    // The files are written while this table is built. The cases go from a path that cannot be
    // opened, through text that does not parse, to JSON that parses but is no ledger, and each has
    // its own reason in the message.
    const Case cases[] = {
        {"missing", folder.path() / "missing.json", "No such file or directory"},
        {"a folder", folder.path(), "is a folder, not a file"},
        {"not JSON", file("notes.txt", "Monday: 3 hours"), "not JSON ("},
        {"truncated", file("cut.json", serializeDatabase(*ledger).substr(0, 200)), "not JSON ("},
        {"not a ledger", file("list.json", "[1, 2, 3]"),
         "not a ledger, a backup file or a first-generation backup"},
        {"an object of something else", file("other.json", R"({"name": "x"})"),
         "not a ledger, a backup file or a first-generation backup"},
        {"a backup without its document",
         file("broken.json", R"({"format": "time-tracker-v2", "database": 3})"),
         "a backup file whose contents cannot be read"},
    };
    for (const auto& c : cases) {
        Result r = run({"--file", c.path.string(), "export", "csv"});
        EXPECT_EQ(r.status, cli::EXIT_UNREADABLE) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        // rfind with position 0 tests for a prefix: the message must begin with the program's name
        // and the path.
        EXPECT_EQ(r.err.rfind("hourglen-cli: " + c.path.string() + ": ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << ": " << r.err;
        // Exactly one line: an unreadable file is reported without the usage text, unlike a wrong
        // command line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
}

TEST_F(CliTest, refusesAWrongCommandLineWithTheUsage) {
    // A good ledger, so that a refusal can come only from the arguments and not from the file.
    std::string path = storedFile().string();
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"--file", path}, "no command given"},
        {{"--file", path, "report"}, "unknown command \"report\""},
        {{"--file", path, "export"}, "export takes one of csv, daily or backup"},
        {{"--file", path, "export", "pdf"}, "export takes one of csv, daily or backup, not \"pdf\""},
        {{"--file", path, "export", "csv", "daily"}, "export takes one of csv, daily or backup"},
        {{"--file", path, "status", "--verbose"}, "status takes no options"},
        {{"--file", path, "pack", "--period", "year"},
         "--period is one of week, month, last30 or all, not \"year\""},
        {{"--file", path, "pack", "--period"}, "--period needs a value"},
        {{"--file", path, "insights", "--no-daily"}, "unknown option \"--no-daily\""},
        {{"--file", path, "--now", "tomorrow", "status"}, "--now takes a whole number of milliseconds"},
        {{"--file"}, "--file needs a value"},
        {{"--file", path, "--data-dir", "/tmp", "status"}, "give --file or --data-dir, not both"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, cli::EXIT_USAGE) << c.problem;
        EXPECT_EQ(r.out, "") << c.problem;
        // Only the start is compared, because the usage follows the problem. A message that goes
        // on after the expected words passes too.
        EXPECT_EQ(r.err.rfind("hourglen-cli: " + c.problem, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(cli::USAGE), std::string::npos) << c.problem;
    }
}

TEST_F(CliTest, printsTheUsageWhenAsked) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, cli::EXIT_OK);
    // Help that was asked for goes to standard output with a good status; after a mistake the same
    // text goes to standard error.
    EXPECT_EQ(r.out, cli::USAGE);
    EXPECT_EQ(r.err, "");
}

// The built program itself: standard output, standard error and the exit status.
struct Process {
    // Stays -1 if the shell could not be started or the program did not end by exiting, for
    // instance because a signal stopped it.
    int status = -1;
    std::string out;
};

// Runs the built program through the shell and collects its standard output. popen gives back one
// stream only, so standard error goes to errFile. Nothing is quoted here: callers quote the paths
// in arguments and piped themselves. The environment text is put before the program as an
// assignment such as LC_ALL=C, and so holds for that one run.
Process runProgram(const std::string& arguments, const fs::path& errFile, const std::string& piped = "",
                   const std::string& environment = "") {
    std::string command =
        environment + " " + std::string(HOURGLEN_CLI_PATH) + " " + arguments + " 2>" + errFile.string();
    // Put in front of the whole command, so that the environment assignment still applies to the
    // program and not to cat. The shell reports the status of the last command in a pipeline,
    // which is the program.
    if (!piped.empty())
        command = "cat " + piped + " | " + command;
    Process p;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return p;
    std::array<char, 65536> buffer;
    std::size_t n;
    // Reads to the end of the output before closing, so that the program never blocks on a full
    // pipe or loses its reader while still writing.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        p.out.append(buffer.data(), n);
    // pclose returns a wait status, not an exit code; the macros take the code out of it.
    int raw = pclose(pipe);
    p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return p;
}

// A file that is absent reads as empty text, the same as one with nothing in it.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(CliTest, theProgramWritesItsStreamsAndStatus) {
    fs::path err = folder.path() / "err.txt";
    std::string quoted = "'" + storedFile().string() + "'";
    // The built program has the real clock, not the fixture's, so --now is needed for the running
    // entry to come out the same as in toCSV.
    Process p = runProgram("--file " + quoted + " --now " + std::to_string(now) + " export csv", err);
    EXPECT_EQ(p.status, cli::EXIT_OK);
    EXPECT_EQ(p.out, toCSV(*ledger, now));
    EXPECT_EQ(slurp(err), "");

    // A file that is not a regular one (a pipe) is read as a stream.
    p = runProgram("--now " + std::to_string(now) + " --file /dev/stdin export csv", err, quoted);
    EXPECT_EQ(p.status, cli::EXIT_OK);
    EXPECT_EQ(p.out, toCSV(*ledger, now));

    p = runProgram("--file " + quoted + " export nothing", err);
    EXPECT_EQ(p.status, cli::EXIT_USAGE);
    EXPECT_EQ(p.out, "");
    EXPECT_NE(slurp(err).find("usage: hourglen-cli"), std::string::npos);

    p = runProgram("--file '" + (folder.path() / "absent.json").string() + "' status", err);
    EXPECT_EQ(p.status, cli::EXIT_UNREADABLE);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(slurp(err),
              "hourglen-cli: " + (folder.path() / "absent.json").string() + ": No such file or directory\n");
}

TEST_F(CliTest, writesTimesOfDayAsTheLocaleDoes) {
    // The program reads the locale as the window does, so both write the same CSV of a ledger.
    struct Case {
        const char* locale;
        const char* times; // the morning entry's start and end
    };
    const Case cases[] = {
        {"en_US.UTF-8", R"("09:00 AM","10:30 AM")"},
        {"en_AU.UTF-8", R"("09:00 am","10:30 am")"},
        {"en_GB.UTF-8", R"("09:00","10:30")"},
        {"de_DE.UTF-8", R"("09:00","10:30")"},
        {"C", R"("09:00","10:30")"},
    };
    fs::path err = folder.path() / "err.txt";
    const std::string arguments =
        "--file '" + storedFile().string() + "' --now " + std::to_string(now) + " export csv";
    for (const Case& c : cases) {
        // LC_ALL outranks LANG and the single LC_ settings, so the locale of the machine running
        // the tests has no say.
        Process p = runProgram(arguments, err, "", std::string("LC_ALL=") + c.locale);
        EXPECT_EQ(p.status, cli::EXIT_OK) << c.locale;
        // The fields before the times are project, task, note and tags, which picks out the
        // morning entry's row and no other.
        EXPECT_NE(p.out.find(std::string(R"("Admin","","","",)") + c.times), std::string::npos)
            << c.locale << "\n"
            << p.out;
    }

    // In process, the convention the environment gives is the one written.
    cli::Environment twelve = env();
    twelve.timeOfDay = [] { return TimeOfDayConvention{true, "am", "pm"}; };
    std::ostringstream out, errors;
    ASSERT_EQ(cli::run({"--file", storedFile().string(), "export", "csv"}, out, errors, twelve),
              cli::EXIT_OK);
    EXPECT_NE(out.str().find(R"("09:00 am","10:30 am")"), std::string::npos) << out.str();
    // The time-of-day convention is shared by the whole process and outlasts a run. This second
    // run with the plain environment puts it back to 24 hours, so later tests are not affected.
    // The stream still holds the first run's text, so the check asks for the convention itself.
    ASSERT_EQ(cli::run({"--file", storedFile().string(), "export", "csv"}, out, errors, env()), cli::EXIT_OK);
    EXPECT_EQ(timeOfDayConvention().twelveHour, false);
}

// A first-generation backup: one entry with paused time, one whose category is gone.
std::string v1File() {
    // The first entry spans 09:00 to 11:00 but has 3600000 ms of work, which is one hour, so the
    // other hour was a pause. The second spans 30 minutes and has 1800000 ms, exactly its length,
    // but its category id is not in the list.
    return R"({"format": "time-tracker-backup", "formatVersion": 1, "data": {
        "categories": [{"id": "c1", "name": "Website", "createdAt": 1,
                        "subcategories": [{"id": "s1", "name": "Design"}]}],
        "entries": [
            {"id": "x", "categoryId": "c1", "subcategoryId": "s1", "note": "Hero", "userName": "Ann",
             "startTime": )" +
           std::to_string(at(2026, 5, 4, 9)) + R"(, "endTime": )" + std::to_string(at(2026, 5, 4, 11)) +
           R"(, "accumulatedMs": 3600000},
            {"id": "y", "categoryId": "gone", "note": "", "userName": "Ann", "startTime": )" +
           std::to_string(at(2026, 5, 4, 13)) + R"(, "endTime": )" + std::to_string(at(2026, 5, 4, 13, 30)) +
           R"(, "accumulatedMs": 1800000}],
        "members": [{"id": "m1", "name": "Ann"}]}})";
}

// What v1File() must become, whether read directly or through convert-v1. The first row keeps its
// two-hour span but counts 1.00 hours, from the accumulated time. The entry without a category
// lands in the project Recovered, and the user name turns into a tag.
const std::string V1_CSV =
    "\xEF\xBB\xBF\"Date\",\"Client\",\"Project\",\"Task\",\"Note\",\"Tags\",\"Start\",\"End\","
    "\"Duration (hours)\",\"Duration\",\"Billable\",\"Source\",\"Confidence\"\n"
    "\"2026-05-04\",\"\",\"Website\",\"Design\",\"Hero\",\"Ann\",\"09:00\",\"11:00\",\"1.00\","
    "\"1:00\",\"no\",\"import\",\"logged\"\n"
    "\"2026-05-04\",\"\",\"Recovered\",\"\",\"\",\"Ann\",\"13:00\",\"13:30\",\"0.50\",\"0:30\","
    "\"no\",\"import\",\"logged\"";

TEST_F(CliTest, readsAFirstGenerationBackupConvertedInMemory) {
    Result r =
        run({"--file", file("v1.json", v1File()).string(), "--now", std::to_string(now), "export", "csv"});
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, V1_CSV);
    // Reading an old backup in passing prints no report; only convert-v1 does that.
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, convertsAFirstGenerationBackupWithItsReport) {
    // The converted backup goes to standard output and the report to standard error, so the output
    // can be redirected into a file that holds nothing but the backup.
    Result r = run({"--now", std::to_string(now), "convert-v1", file("v1.json", v1File()).string()});
    ASSERT_EQ(r.status, cli::EXIT_OK) << r.err;
    auto backup = parseJson(r.out);
    ASSERT_TRUE(backup);
    EXPECT_TRUE(isV2Backup(*backup));
    EXPECT_EQ(backup->at("exportedAt").as_string(), isoTimestamp(now));
    EXPECT_EQ(backup->at("timezone").as_string(), "Europe/London");
    EXPECT_EQ(backup->at("counts").at("entries").to_number<int>(), 2);
    // Takes the written database back through the reader, to show that the conversion survives
    // being saved and loaded.
    Db restored = coerceDatabase(backup->at("database"), now);
    ASSERT_TRUE(restored);
    EXPECT_EQ(toCSV(*restored, now), V1_CSV);

    auto report = parseJson(r.err);
    ASSERT_TRUE(report) << r.err;
    // Two projects are Website and Recovered. The entry with the pause is the one reconciled, and
    // the one whose category is gone is the one orphaned. Both sides are compared as parsed
    // values, so spacing does not matter.
    auto expected =
        parseJson("{\"projects\": 2, \"tasks\": 1, \"entries\": 2, \"reconciled\": 1, "
                  "\"closedRunning\": 0, \"orphaned\": 1, \"skipped\": [], \"people\": [\"Ann\"], "
                  "\"warnings\": [\"Some entries pointed at categories that no longer existed. They are "
                  "in a project called “Recovered” so you can refile them.\"]}");
    ASSERT_TRUE(expected);
    EXPECT_EQ(*report, *expected) << r.err;
}

TEST_F(CliTest, convertsOnlyFirstGenerationBackups) {
    struct Case {
        const char* name;
        fs::path path;
        std::string why;
    };
    const Case cases[] = {
        {"a backup file", backupFile(), "not a first-generation backup"},
        {"a stored document", storedFile(), "not a first-generation backup"},
        {"an empty first-generation backup",
         file("empty.json", R"({"format": "time-tracker-backup", "data": {}})"),
         "a first-generation backup with no time entries in it"},
        {"not JSON", file("x.json", "{"), "not JSON ("},
    };
    for (const auto& c : cases) {
        Result r = run({"convert-v1", c.path.string()});
        EXPECT_EQ(r.status, cli::EXIT_UNREADABLE) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err.rfind("hourglen-cli: " + c.path.string() + ": " + c.why, 0), 0u)
            << c.name << ": " << r.err;
    }
    // Without a file to convert, or with --file as well, the command line itself is wrong, and the
    // status is the usage one.
    EXPECT_EQ(run({"convert-v1"}).status, cli::EXIT_USAGE);
    EXPECT_EQ(run({"--file", storedFile().string(), "convert-v1", "x.json"}).status, cli::EXIT_USAGE);
}

TEST_F(CliTest, readsTheStoreOfADataFolderWithoutWritingIt) {
    fs::path data = folder.path() / "data";
    // An older document the program itself would rewrite on loading: the command must not.
    std::string text = serializeDatabase(*ledger);
    std::string older = text;
    // The 17 characters are the whole text \"schemaVersion\":3, and the replacement is equally
    // long. If the serialised form ever changes, find gives npos and replace throws, rather than
    // leaving the document as it was.
    older.replace(older.find("\"schemaVersion\":3"), 17, "\"schemaVersion\":2");
    storeDocument(data, older);
    // The running program holds the folder while the command reads it.
    OpenedStore running = openStore(data);
    ASSERT_EQ(running.problem, OpenProblem::None) << running.cause;

    Result r = run({"--data-dir", data.string(), "--now", std::to_string(now), "export", "daily"});
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, toDailySummaryCSV(*ledger, now));
    // Still the version 2 text, byte for byte: the ledger was brought up to date in memory only.
    EXPECT_EQ(storedDocument(data), older);
}

TEST_F(CliTest, readsHourglensOwnDataFolderByDefault) {
    fs::path data = folder.path() / "no-such-folder"; // where env() says Hourglen keeps its data
    Result r = run({"status"});
    EXPECT_EQ(r.status, cli::EXIT_UNREADABLE);
    EXPECT_EQ(r.err.rfind("hourglen-cli: " + data.string() + ": no Hourglen store can be read here", 0), 0u)
        << r.err;

    // Creates the store in the folder that was absent a moment ago; the same command then finds it
    // without being told where it is.
    storeDocument(data, serializeDatabase(*ledger));
    r = run({"status"});
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, "Running: Website · Design — 01:15:00 (since 11:00)\nToday: 3h 45m\n");
}

TEST_F(CliTest, tellsAnEmptyStoreFromAnUnreadableOne) {
    fs::path data = folder.path() / "data";
    { OpenedStore made = openStore(data); }
    Result r = run({"--data-dir", data.string(), "status"});
    EXPECT_EQ(r.status, cli::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, "Nothing running.\nToday: 0m\n");

    storeDocument(data, "{\"entries\": [");
    r = run({"--data-dir", data.string(), "status"});
    EXPECT_EQ(r.status, cli::EXIT_UNREADABLE);
    EXPECT_EQ(r.err.rfind("hourglen-cli: " + data.string() + ": the stored ledger is not JSON (", 0), 0u)
        << r.err;

    // This text is valid JSON but an array, so it passes the parser and is refused for its shape.
    // The message differs from the one for broken JSON, and being complete it is compared in full.
    storeDocument(data, "[]");
    r = run({"--data-dir", data.string(), "status"});
    EXPECT_EQ(r.status, cli::EXIT_UNREADABLE);
    EXPECT_EQ(r.err, "hourglen-cli: " + data.string() + ": the stored value is not a ledger\n");
}

} // namespace
