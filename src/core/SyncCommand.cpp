/*
 * Carries out one `sync` verb from the command line and renders the engine's status as text or
 * JSON. The status verb opens the store read-only and surveys the folder. The other verbs open it
 * for writing and first keep the choice made. Unless the folder was turned off or no folder is
 * chosen, they then go on to load the ledger, pass it through the engine and save what comes back.
 * The order matters: whether this computer is joining, and what the folder held, must be asked
 * before the engine opens, as opening changes both. Exit status 0 is success, 1 a failure told on
 * `err`, 2 words not understood.
 */
#include "SyncCommand.h"

#include "domain/json.h"
#include "domain/time.h"
#include "store/DataFolder.h"
#include "store/LocalStorageRepository.h"

#include <ostream>
#include <unistd.h>

namespace hourglen {

const char* const SYNC_USAGE = "usage: hourglen-cli sync status [--json]\n"
                               "       hourglen-cli sync folder <path> [--take-folder] | --off\n"
                               "       hourglen-cli sync name <name> | --host\n"
                               "       hourglen-cli sync now\n";

std::string hostName() {
    char name[256] = {};
    // One byte is held back so that the zeroed array still ends the text when a long name is cut
    // to fit.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "this computer";
    return name;
}

namespace {

// Gives local date and time: 5 March 2024 becomes "2024-03-05 " with the time of day added after
// the space.
std::string when(Millis at) {
    const LocalTime t = localTime(at);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d ", t.year, t.month, t.day);
    return text + fmtTimeOfDay(at);
}

std::string entries(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

} // namespace

std::string syncStatusText(const SyncStatus& s) {
    if (!s.on)
        return "Not keeping in step with other computers.\n";
    std::string out =
        "Keeping in step through " + s.folder.string() + " as \"" + s.name + "\" (" + s.device + ").\n";
    if (s.paused)
        out += "Paused: the folder cannot be found. The ledger here is unchanged, and keeps what is changed "
               "until "
               "the folder is back.\n";
    out += "Computers:\n";
    for (const SyncComputer& c : s.computers) {
        // An empty name means the computer has not named itself, so its id is shown instead.
        out += "  " + (c.name.empty() ? c.device : c.name);
        if (c.self)
            out += " (this computer)";
        out += c.wrote ? ", last wrote " + when(*c.wrote) : std::string(", has not written yet");
        out += "\n";
    }
    if (s.waiting > 0)
        out += std::to_string(s.waiting) + (s.waiting == 1 ? " change waits" : " changes wait") +
               " to be written to the folder.\n";
    for (const std::string& fault : s.faults)
        out += "Problem: " + fault + "\n";
    return out;
}

std::string syncStatusJson(const SyncStatus& s) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("on");
    w.boolean(s.on);
    w.key("folder");
    // Null, not an empty string, tells a reader that no folder is chosen.
    if (s.on)
        w.string(s.folder.string());
    else
        w.null();
    // While no id is stored yet, this is one drawn for this run, so it can differ from call to
    // call.
    w.key("device");
    w.string(s.device);
    w.key("name");
    w.string(s.name);
    w.key("paused");
    w.boolean(s.paused);
    w.key("waiting");
    w.integer(static_cast<std::int64_t>(s.waiting));
    w.key("computers");
    w.beginArray();
    for (const SyncComputer& c : s.computers) {
        w.beginObject();
        w.key("device");
        w.string(c.device);
        w.key("name");
        w.string(c.name);
        w.key("self");
        w.boolean(c.self);
        w.key("lastWrote");
        w.nullable(c.wrote);
        w.endObject();
    }
    w.endArray();
    w.key("faults");
    w.beginArray();
    for (const std::string& f : s.faults)
        w.string(f);
    w.endArray();
    w.endObject();
    out += "\n";
    return out;
}

int runSyncCommand(const std::vector<std::string>& args, const std::filesystem::path& dataFolder,
                   std::ostream& out, std::ostream& err, const SyncEngine::NowFn& now,
                   const std::string& host) {
    // The verb is the second word, so the sizes tested below count one word before it: `status
    // --json` has size 3.
    const std::string verb = args.size() > 1 ? args[1] : "";
    if (verb == "status" && (args.size() == 2 || (args.size() == 3 && args[2] == "--json"))) {
        OpenedStore opened = openStoreReadOnly(dataFolder);
        // Without a store there is nothing to keep in step, so this counts as off, with exit
        // status 0. The JSON then holds `on` alone, without the other keys.
        if (!opened.store) {
            out << (args.size() == 3 ? "{\"on\":false}\n" : "Not keeping in step with other computers.\n");
            return 0;
        }
        SyncEngine engine(opened.store, host, now);
        // The constructor reads this computer's own store only. Without the survey the status
        // would list no other computer and no fault from the folder.
        engine.survey();
        out << (args.size() == 3 ? syncStatusJson(engine.status()) : syncStatusText(engine.status()));
        return 0;
    }
    const bool takeTheFolders = verb == "folder" && args.size() == 4 && args[3] == "--take-folder";
    const bool folder = verb == "folder" && (args.size() == 3 || takeTheFolders);
    const bool name = verb == "name" && args.size() == 3;
    const bool sync = verb == "now" && args.size() == 2;
    // A fourth word other than `--take-folder` leaves `folder` false too, so it ends here before
    // the store is opened for writing.
    if (!folder && !name && !sync) {
        err << SYNC_USAGE;
        return 2;
    }

    OpenedStore opened = openStore(dataFolder, std::chrono::seconds(10));
    if (opened.problem == OpenProblem::Locked) {
        err << "hourglen-cli: Hourglen is running and keeps this ledger; use its Settings, under Other "
               "computers.\n";
        return 1;
    }
    if (!opened.store) {
        err << "hourglen-cli: the data folder cannot be opened: " << opened.cause << "\n";
        return 1;
    }
    SyncEngine engine(opened.store, host, now);
    if (name) {
        // An empty name is how `setName` is told to go back to the host name.
        if (!engine.setName(args[2] == "--host" ? std::string() : args[2])) {
            err << "hourglen-cli: the name could not be kept.\n";
            return 1;
        }
        out << "This computer is \"" << engine.name() << "\" to the others.\n";
        // With a folder chosen the run goes on, because the engine is not opened yet and `setName`
        // has written no line. The open further down writes the new name to the folder.
        if (!engine.on())
            return 0;
    }
    if (folder) {
        std::optional<std::filesystem::path> chosen;
        // The path is stored and read again by later runs, which may start in another working
        // directory, so a relative one is made absolute.
        if (args[2] != "--off")
            chosen = std::filesystem::absolute(args[2]);
        if (!engine.setFolder(chosen)) {
            err << "hourglen-cli: the choice could not be kept.\n";
            return 1;
        }
        if (!chosen) {
            out << "Stopped keeping in step. The ledger here stays as it is.\n";
            return 0;
        }
    }
    if (!engine.on()) {
        err << "hourglen-cli: no folder is chosen; choose one with: hourglen-cli sync folder <path>\n";
        return 1;
    }

    // Bring the ledger in step once: what changed here is written, what the others wrote taken in.
    LocalStorageRepository repository(opened.store, now);
    StoreResult<Db> loaded = repository.load();
    if (!loaded.ok()) {
        err << "hourglen-cli: " << loaded.error().message << "\n";
        return 1;
    }
    // A store that holds no ledger yet loads as null; from here on `ledger` can be dereferenced.
    const Db ledger = loaded.value() ? loaded.value() : emptyDatabase(now());
    // Asked before the engine opens, since joining writes to the log and `joining()` is false
    // afterwards.
    const bool joining = engine.joining();
    std::size_t theirs = 0;
    if (joining) {
        // Counted before this computer's own records enter the fold, or they would be counted as
        // the folder's. The survey leaves the engine unopened, so the call below still makes a
        // full open.
        engine.survey();
        theirs = engine.status().folderEntries;
    }
    if (joining && takeTheFolders && !ledger->entries.empty()) {
        // This computer's own ledger is kept as a snapshot before the folder's takes its place.
        if (!repository.createBackup(ledger, "before taking the folder's ledger").ok()) {
            err << "hourglen-cli: the ledger here could not be kept as a snapshot; nothing was changed.\n";
            return 1;
        }
    }
    // On an engine not yet opened `poll` runs `open`, so both branches read every log whole.
    SyncApplied applied =
        joining && takeTheFolders ? engine.openTakingTheFolders(ledger) : engine.poll(ledger);
    // A missing folder shows as paused only after the attempt, and then nothing was joined. For
    // example, 3 entries here and 5 in the folder, with 2 ids in both, merge to 6.
    if (joining && !engine.status().paused)
        out << "Joined: " << entries(ledger->entries.size()) << " here, " << theirs << " in the folder; "
            << (takeTheFolders ? "took the folder's ledger, the one here kept as a snapshot" : "merged both")
            << ": the ledger now holds " << applied.db->entries.size() << ".\n";
    // The engine hands back the very same ledger when nothing changed, so comparing the two
    // pointers is enough to skip a needless save.
    if (applied.db != ledger) {
        StoreResult<void> saved = repository.save(applied.db);
        if (!saved.ok()) {
            err << "hourglen-cli: " << saved.error().message << "\n";
            return 1;
        }
    }
    // Printed before the paused check, so that notices are heard even when the run ends with
    // status 1.
    for (const std::string& notice : engine.takeNotices())
        out << notice << "\n";
    const SyncStatus status = engine.status();
    if (status.paused) {
        err << "hourglen-cli: the folder " << status.folder.string()
            << " cannot be found; keeping in step is paused and the ledger here is unchanged.\n";
        return 1;
    }
    out << syncStatusText(status);
    return 0;
}

} // namespace hourglen
