/*
 * Runs one hourglen-cli command line against a ledger and answers with an exit code. run sets the
 * time-of-day convention, splits the global options from the command and hands both to runCommand,
 * which takes the current moment once and picks the work by name. Reading commands load a ledger
 * from a file or a data folder and write text to the output stream. Commands that act on the timer
 * or the backups are checked in drivingCommand and passed to drive with the folder. Refusals
 * travel up as UsageError or Unreadable, and run turns them into messages and exit codes.
 */
#include "Cli.h"

#include "Drive.h"
#include "FileText.h"
#include "LocaleTable.h"
#include "core/SystemZone.h"

#include "core/Commands.h"
#include "core/InstanceSocket.h"

#include "domain/analysisPack.h"
#include "domain/catalogue.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/insights.h"
#include "domain/json.h"
#include "domain/migrate.h"
#include "domain/text.h"
#include "domain/time.h"

#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ostream>
#include <sstream>

namespace hourglen::cli {

const char* const USAGE =
    "usage: hourglen-cli [--data-dir DIR | --file FILE] [--now MILLIS] COMMAND [OPTIONS]\n"
    "       hourglen-cli -h | --help\n"
    "\n"
    "reading the ledger:\n"
    "  status [--json]           what is running and today's total; --json: as JSON, from the\n"
    "                            running Hourglen when there is one\n"
    "  export csv                the entries CSV\n"
    "  export daily              the daily summary CSV\n"
    "  export backup             the backup file\n"
    "  pack [--period week|month|last30|all] [--no-daily] [--no-notes]\n"
    "                            the analysis pack (the last 30 days unless a period is given)\n"
    "  insights [--period P]     the insights of a period as JSON\n"
    "  projects                  the names start and switch take, one a line\n"
    "  convert-v1 FILE           a first-generation backup as a backup file on standard output,\n"
    "                            the report of the conversion as JSON on standard error\n"
    "\n"
    "driving the timer:\n"
    "  start PROJECT[/TASK]      stop whatever runs and start this\n"
    "  switch PROJECT[/TASK]     move what runs to this (only while something runs)\n"
    "  pause                     pause what runs\n"
    "  resume                    resume what is paused\n"
    "  stop                      stop what runs\n"
    "  note TEXT                 the running entry's note (empty text clears it)\n"
    "  backups [--json]          the stored snapshots of the ledger, newest first\n"
    "  restore-backup ID         put a snapshot back, keeping the current ledger as one\n"
    "\n"
    "A name is taken exactly, else ignoring case when only one project or task matches;\n"
    "one that matches none or several is refused, naming the candidates. When Hourglen runs,\n"
    "it carries these commands out itself, as if its own controls were used; otherwise\n"
    "hourglen-cli does, holding the data folder's lock, and saves as Hourglen would. A command\n"
    "that cannot be carried out says why and exits with 1, having changed nothing.\n"
    "\n"
    "The ledger is Hourglen's own data unless --data-dir names another data folder, or, for\n"
    "reading only, --file a backup file, a stored document or a first-generation backup.\n"
    "--now fixes the current moment for reading (milliseconds since 1970); the time zone is\n"
    "TZ's.\n";

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr std::string_view PROGRAM = "hourglen-cli";

/// A command line that cannot be run.
struct UsageError {
    std::string problem;
};

/// Input that cannot be read: which, and why.
struct Unreadable {
    std::string what;
    std::string why;
};

struct Options {
    std::optional<std::string> file;
    std::optional<std::string> dataDir;
    std::optional<Millis> now;
    std::vector<std::string> command;
};

// The whole text has to be the number: "12x" parses as 12 but leaves ptr short of the end, and is
// refused. Empty text, a value too large for Millis and one beyond MAX_INSTANT_MS either way are
// refused as well.
std::optional<Millis> parseMillis(std::string_view text) {
    Millis value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || value < -MAX_INSTANT_MS || value > MAX_INSTANT_MS)
        return std::nullopt;
    return value;
}

// The global options are taken out wherever they stand, before or after the command, and
// everything else goes to the command in order. Given "pack --period=week --now=0", now becomes 0
// and the command is left as "pack", "--period=week". Unknown options are not refused here but
// left for the command to judge.
Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // Without an inline value this steps i past the next argument, which keeps the loop from
        // reading it again as an option or a command word. A second call for the same option would
        // take one argument too many, so --now keeps the text for its message.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--file")
            o.file = value();
        else if (arg == "--data-dir")
            o.dataDir = value();
        else if (arg == "--now") {
            std::string text = value();
            o.now = parseMillis(text);
            if (!o.now)
                throw UsageError{"--now takes a whole number of milliseconds, not \"" + text + "\""};
        } else if (inlineValue)
            o.command.push_back(args[i]); // a command's own --option=value
        else
            o.command.push_back(arg);
    }
    if (o.file && o.dataDir)
        throw UsageError{"give --file or --data-dir, not both"};
    return o;
}

// ---- Reading the ledger ---------------------------------------------------------------------

// A parsed tree takes about four and a half times its text; room for that is made ready
// at once, up to a bound past which the parser asks the heap as usual.
constexpr std::size_t MAX_ARENA = std::size_t{256} << 20;

FileText readFile(const std::string& path) {
    std::string why;
    FileText file = FileText::read(path, why);
    if (!why.empty())
        throw Unreadable{path, why};
    return file;
}

json::value parseFile(const std::string& path, std::string_view text, json::storage_ptr storage) {
    json::error_code ec;
    // Read as the window reads files, so a lone surrogate escape does not refuse the file.
    json::value v = parseJsonValue(text, ec, std::move(storage));
    if (ec)
        throw Unreadable{path, "not JSON (" + ec.message() + ")"};
    return v;
}

// The mark a first-generation backup file may carry in its `format`.
constexpr std::string_view V1_MARK = "time-tracker-backup";

bool isV1Marked(const json::value& v) {
    const json::object* o = v.if_object();
    if (!o)
        return false;
    auto it = o->find("format");
    return it != o->end() && it->value().is_string() && it->value().get_string() == V1_MARK;
}

// The converted ledger of a first-generation backup; one with nothing in it is refused, as
// the window's import refuses it.
MigrationResult migrate(const std::string& path, const json::value& v, Millis now) {
    // The report keeps parts of the file, so they are copied out of the parse's arena.
    MigrationResult result = migrateV1(json::value(v, json::storage_ptr()), now);
    if (result.report.entries == 0 && result.report.projects == 0)
        throw Unreadable{path, "a first-generation backup with no time entries in it"};
    return result;
}

/// A file of any of the three kinds, parsed into `arena`'s memory.
struct ParsedFile {
    // The order of these members matters. The arena hands out the block in memory and the tree
    // lives in the arena without owning it. Members are destroyed in reverse, so the tree goes
    // before what it stands on; declared above the arena, it would outlive its own storage.
    FileText file;
    ParseArena memory;
    std::optional<json::monotonic_resource> arena;
    std::optional<json::value> tree; // made in place, so that it keeps the arena's memory

    // The block is five times the text, so 10 MiB of text asks for 50 MiB, and the 256 MiB bound
    // is met at a little over 51 MiB of text. With no block to use, the arena starts empty and
    // takes memory as it grows.
    ParsedFile(const std::string& path, FileText text)
        : file(std::move(text))
        , memory(std::min(file.text().size() * 5, MAX_ARENA)) {
        if (memory.data())
            arena.emplace(memory.data(), memory.size(), json::storage_ptr());
        else
            arena.emplace();
        tree.emplace(parseFile(path, file.text(), &*arena));
    }
    const json::value& value() const { return *tree; }
};

Db readLedgerFile(const std::string& path, Millis now) {
    FileText file = readFile(path);
    // A backup file or a stored document is read once, its entries without a value tree.
    ParsedLedgerFile read = parseLedgerFile(file.text(), now);
    if (read.problem == ParseProblem::NotJson)
        throw Unreadable{path, "not JSON (" + read.detail + ")"};
    // A file recognised as a backup is settled here. If its contents give no ledger it is refused
    // at once, not tried as one of the other kinds.
    if (read.backup) {
        if (!read.db)
            throw Unreadable{path, "a backup file whose contents cannot be read"};
        return read.db;
    }
    // A file carrying the first-generation mark may still have been read as a ledger, so the mark
    // is tested too; without that test such a file would be returned here and never converted.
    if (read.db && read.format != V1_MARK)
        return read.db;

    // A first-generation backup, or no ledger at all: read as a whole.
    ParsedFile parsed(path, std::move(file));
    const json::value& v = parsed.value();
    // A stored document also has the top-level entries that mark a first-generation file,
    // so only an explicit mark is taken as one before the document is tried.
    if (isV1Marked(v))
        return migrate(path, v, now).database;
    if (Db db = coerceDatabase(v, now))
        return db;
    if (looksLikeV1Backup(v))
        return migrate(path, v, now).database;
    throw Unreadable{path, "not a ledger, a backup file or a first-generation backup"};
}

/// The stored ledger of a data folder; with `recent`, only its recent part when that is
/// kept and current (what status reads), and the whole ledger otherwise.
Db readLedgerStore(const fs::path& folder, Millis now, bool recent) {
    std::string where = folder.string();
    OpenedStore opened = openStoreReadOnly(folder);
    if (!opened.store)
        throw Unreadable{where, "no Hourglen store can be read here (" + opened.cause + ")"};
    // The recent part is used only when the load succeeded and the repository says it is partial.
    // Any other outcome, a failed load included, drops through to the full reading below, which
    // reports its own errors.
    if (recent) {
        LocalStorageRepository repository(opened.store, [now] { return now; });
        repository.readRecentOnly();
        StoreResult<Db> read = repository.load();
        if (read.ok() && repository.partial())
            return read.value();
    }
    // The document with the changes saved since it was last written whole.
    StoredLedger read = readStoredLedger(*opened.store, now);
    // The tests go from the outside in: could the store be read, was there any text, was the text
    // JSON, was that JSON a ledger. Only missing text gives an empty ledger; the other failures
    // are refused, so a store that cannot be read is not shown as an empty one.
    if (!read.status.ok())
        throw Unreadable{where, "the store could not be read (" + read.status.cause + ")"};
    if (!read.text) // nothing saved yet: an empty ledger
        return emptyDatabase(now);
    if (read.parsed.problem == ParseProblem::NotJson)
        throw Unreadable{where, "the stored ledger is not JSON (" + read.parsed.detail + ")"};
    if (!read.ledger)
        throw Unreadable{where, "the stored value is not a ledger"};
    return read.ledger;
}

/// The ledger the options name; `recent` as for readLedgerStore.
Db readLedger(const Options& o, const Environment& env, Millis now, bool recent = false) {
    // A file wins, then a named folder, then the environment's folder, which is asked for only
    // when neither option was given. recent makes no difference to a file, which is read whole.
    if (o.file)
        return readLedgerFile(*o.file, now);
    if (o.dataDir)
        return readLedgerStore(*o.dataDir, now, recent);
    std::optional<fs::path> folder = env.dataDir();
    if (!folder)
        throw Unreadable{"Hourglen's data folder", "there is no home folder to find it in"};
    return readLedgerStore(*folder, now, recent);
}

// Builds the whole report in memory and writes it in one call, ending with a newline. Empty lists
// are still written as arrays and zero counts as numbers, so a reader finds the same keys each
// time.
void writeReport(std::ostream& err, const MigrationReport& report) {
    std::string text;
    JsonWriter w(text, 2);
    w.beginObject();
    for (auto [name, count] : {std::pair<const char*, int>{"projects", report.projects},
                               {"tasks", report.tasks},
                               {"entries", report.entries},
                               {"reconciled", report.reconciled},
                               {"closedRunning", report.closedRunning},
                               {"orphaned", report.orphaned}}) {
        w.key(name);
        w.integer(count);
    }
    w.key("skipped");
    w.beginArray();
    for (const SkippedItem& item : report.skipped) {
        w.beginObject();
        w.key("reason");
        w.string(item.reason);
        w.key("raw");
        w.value(item.raw);
        w.endObject();
    }
    w.endArray();
    for (auto [name, list] :
         {std::pair<const char*, const std::vector<std::string>*>{"people", &report.people},
          {"warnings", &report.warnings}}) {
        w.key(name);
        w.beginArray();
        for (const std::string& s : *list)
            w.string(s);
        w.endArray();
    }
    w.endObject();
    text += '\n';
    err.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// ---- Commands -------------------------------------------------------------------------------

void write(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Reads the options of pack and insights. The period starts as last30, and a repeated --period
// takes the last one given. daily and notes are only ever switched off here, so the caller has to
// set both to true first. With packOptions false, --no-daily and --no-notes fall through to the
// unknown-option refusal, as does either of them with a value, such as --no-daily=yes.
std::string periodOption(std::vector<std::string>& args, bool& daily, bool& notes, bool packOptions) {
    std::string period = "last30";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        if (arg == "--period") {
            if (!inlineValue && i + 1 >= args.size())
                throw UsageError{"--period needs a value"};
            period = inlineValue ? *inlineValue : args[++i];
            if (std::find(PERIOD_KINDS.begin(), PERIOD_KINDS.end(), period) == PERIOD_KINDS.end())
                throw UsageError{"--period is one of week, month, last30 or all, not \"" + period + "\""};
        } else if (packOptions && arg == "--no-daily" && !inlineValue)
            daily = false;
        else if (packOptions && arg == "--no-notes" && !inlineValue)
            notes = false;
        else
            throw UsageError{"unknown option \"" + args[i] + "\""};
    }
    return period;
}

void status(const Database& db, Millis now, std::ostream& out) {
    // The figures the running window answers status with, in words.
    const TimerStatus s = timerStatus(db, now);
    if (const std::optional<RunningStatus>& r = s.running) {
        out << (r->paused ? "Paused: " : "Running: ") << workLabel(db, r->projectId, r->taskId) << " — "
            << fmtClock(r->workedMs) << " (since " << fmtTimeOfDay(r->started) << ")\n";
    } else {
        out << "Nothing running.\n";
    }
    out << "Today: " << fmtHuman(s.todayMs) << "\n";
}

/// The names start and switch take: each project in use, then each of its tasks in use.
void projectNames(const Database& db, std::ostream& out) {
    // An archived project is skipped with its tasks, even those not archived themselves. The tasks
    // are searched again for each project, so they stand under their project whatever their order
    // in the ledger.
    for (const Project& p : db.projects) {
        if (p.archived)
            continue;
        out << p.name << "\n";
        for (const Task& t : db.tasks)
            if (t.projectId == p.id && !t.archived)
                out << p.name << "/" << t.name << "\n";
    }
}

// Joins with single spaces, so "fix" and "login" become "fix login". One empty word gives empty
// text, which is how note "" arrives as a request to clear the note, while note with no words at
// all is refused.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i ? " " : "") + words[i];
    return text;
}

// The commands that go to the one writer: the timer's, status as JSON and the backups.
int drivingCommand(CommandKind kind, std::vector<std::string> args, const Options& o, const Environment& env,
                   Millis now, std::ostream& out, std::ostream& err) {
    const std::string name(commandName(kind));
    bool json = false;
    if (kind == CommandKind::Status || kind == CommandKind::Backups) {
        // All copies of --json are removed wherever they stand, so the argument tests below see
        // only what is left. For other commands the word stays in place, since a note may contain
        // it.
        json = std::find(args.begin(), args.end(), "--json") != args.end();
        std::erase(args, "--json");
    }

    Command command{kind, {}};
    if (kind == CommandKind::RestoreBackup) {
        if (args.size() != 1)
            throw UsageError{"restore-backup takes the id of one backup (hourglen-cli backups lists them)"};
        command.argument = args.front();
    } else if (kind == CommandKind::Note) {
        if (args.empty())
            throw UsageError{"note takes the TEXT of the note (\"\" clears it)"};
        // A shell passes arguments as bytes; what reaches the ledger is always UTF-8.
        command.argument = validUtf8(joined(args));
    } else if (takesArgument(kind)) {
        if (args.empty())
            throw UsageError{name + " takes PROJECT or PROJECT/TASK"};
        // Names with spaces need no quotes, as the words are joined: start Big Client/Site plan
        // arrives as "Big Client/Site plan".
        command.argument = validUtf8(joined(args));
    } else if (!args.empty()) {
        bool takesJson = kind == CommandKind::Status || kind == CommandKind::Backups;
        throw UsageError{name + " takes no options" + (takesJson ? " but --json" : "")};
    }

    if (kind == CommandKind::Status && (o.file || o.now)) {
        // A file, or a fixed moment, is read here and never asked of the running window.
        Db db = readLedger(o, env, now);
        printStatusJson(timerStatus(*db, now), out);
        return EXIT_OK;
    }
    if (o.file)
        throw UsageError{name + " works on a data folder, not on --file"};
    // Anything that gets this far goes to drive, which is given no moment, so a fixed one is
    // refused instead of being dropped silently.
    if (o.now)
        throw UsageError{"--now fixes the moment for reading only; " + name + " keeps the real time"};
    std::optional<fs::path> folder = o.dataDir ? std::optional<fs::path>(*o.dataDir) : env.dataDir();
    if (!folder)
        throw Unreadable{"Hourglen's data folder", "there is no home folder to find it in"};
    return drive(command, json, *folder, env, out, err);
}

int runCommand(const Options& o, const Environment& env, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = o.command;
    if (args.empty())
        throw UsageError{"no command given"};
    std::string name = args.front();
    args.erase(args.begin());
    // The clock is read once and the same moment is handed to the reading and to the figures, so a
    // command's numbers agree with each other even if a second passes meanwhile.
    Millis now = o.now ? *o.now : env.clock();

    if (name == "convert-v1") {
        if (args.size() != 1)
            throw UsageError{"convert-v1 takes the one file to convert"};
        if (o.file || o.dataDir)
            throw UsageError{"convert-v1 reads only its own FILE; leave out --file and --data-dir"};
        const std::string& path = args.front();
        ParsedFile parsed(path, readFile(path));
        const json::value& v = parsed.value();
        // Three kinds are refused: a newer backup file, a file without the shape of a
        // first-generation one, and an unmarked file that reads as a stored ledger. The last test
        // is there because a stored ledger can also look like a first-generation file; an explicit
        // mark settles it, so a marked file is not put to that test.
        if (isV2Backup(v) || !looksLikeV1Backup(v) || (!isV1Marked(v) && coerceDatabase(v, now)))
            throw Unreadable{path, "not a first-generation backup"};
        MigrationResult result = migrate(path, v, now);
        // The conversion is finished before anything is written, so a refused file yields neither
        // a backup nor a report. The two go to separate streams, which lets the output be saved as
        // a backup file on its own.
        write(out, serializeBackup(toBackup(result.database, now, env.timeZoneName())));
        writeReport(err, result.report);
        return EXIT_OK;
    }

    // Plain status is left out here and handled below, where it may use the recent part alone.
    // With any argument, status goes to drivingCommand, which takes --json and refuses the rest,
    // so "status" and "status --json" follow different paths.
    if (auto kind = commandKind(name); kind && (*kind != CommandKind::Status || !args.empty()))
        return drivingCommand(*kind, std::move(args), o, env, now, out, err);
    if (name == "projects") {
        if (!args.empty())
            throw UsageError{"projects takes no options"};
        Db db = readLedger(o, env, now);
        projectNames(*db, out);
        return EXIT_OK;
    }
    if (name == "status") {
        if (!args.empty())
            throw UsageError{"status takes no options"};
        // Status is polled from panels and prompts.
        Db db = readLedger(o, env, now, true);
        status(*db, now, out);
        return EXIT_OK;
    }
    if (name == "export") {
        if (args.size() != 1)
            throw UsageError{"export takes one of csv, daily or backup"};
        const std::string& what = args.front();
        // The word is tested before the ledger is read, so a typing mistake is reported without
        // opening the data.
        if (what != "csv" && what != "daily" && what != "backup")
            throw UsageError{"export takes one of csv, daily or backup, not \"" + what + "\""};
        Db db = readLedger(o, env, now);
        if (what == "csv")
            write(out, toCSV(*db, now));
        else if (what == "daily")
            write(out, toDailySummaryCSV(*db, now));
        else
            writeBackup(toBackup(db, now, env.timeZoneName()),
                        [&](std::string_view piece) { write(out, piece); });
        return EXIT_OK;
    }
    if (name == "pack" || name == "insights") {
        bool daily = true;
        bool notes = true;
        // For insights the last argument is false, so daily and notes stay true and only --period
        // is accepted.
        std::string period = periodOption(args, daily, notes, name == "pack");
        Db db = readLedger(o, env, now);
        Insights insights = computeInsights(*db, rangeFor(period, *db, now), now);
        if (name == "pack") {
            write(out, buildAnalysisPack(*db, insights, now, PackOptions{daily, notes}));
        } else {
            std::string text;
            JsonWriter w(text, 2);
            writeInsights(w, insights);
            text += '\n';
            write(out, text);
        }
        return EXIT_OK;
    }
    throw UsageError{"unknown command \"" + name + "\""};
}

} // namespace

// The members are functions and not stored results, so each is asked when it is needed: the clock
// is not read when --now is given, nor the data folder looked up when one is named.
Environment systemEnvironment() {
    Environment env;
    env.clock = [] { return systemNow(); };
    env.timeZoneName = [] { return timeZoneName(std::getenv("TZ")); };
    env.dataDir = [] { return defaultDataFolder(); };
    env.socketPath = [] { return instanceSocketPath(); };
    env.timeOfDay = [] { return systemTimeOfDay(); };
    return env;
}

// Help comes before any parsing, so --help or -h anywhere in the line prints the usage, even
// beside options that would be refused.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Environment& env) {
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        out << USAGE;
        return EXIT_OK;
    }
    // Set before the command runs, since status prints a time of day. An environment with no
    // timeOfDay gets the default convention.
    setTimeOfDayConvention(env.timeOfDay ? env.timeOfDay() : TimeOfDayConvention{});
    try {
        Options o = parseOptions(args);
        return runCommand(o, env, out, err);
    } catch (const UsageError& e) {
        // A mistake in the command line is followed by the whole usage, while input that cannot be
        // read gets a single line naming it and the reason.
        err << PROGRAM << ": " << e.problem << "\n\n" << USAGE;
        return EXIT_USAGE;
    } catch (const Unreadable& e) {
        err << PROGRAM << ": " << e.what << ": " << e.why << "\n";
        return EXIT_UNREADABLE;
    }
}

} // namespace hourglen::cli
