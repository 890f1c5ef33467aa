#include "Commands.h"

#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/json.h"
#include "domain/text.h"
#include "domain/time.h"
#include "domain/timer.h"

#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <utility>

namespace hourglen {

namespace json = boost::json;

namespace {

struct CommandInfo {
    CommandKind kind;
    std::string_view name;
    bool argument;
    bool changes;
};

constexpr std::array<CommandInfo, 9> COMMANDS{{
    {CommandKind::Start, "start", true, true},
    {CommandKind::Pause, "pause", false, true},
    {CommandKind::Resume, "resume", false, true},
    {CommandKind::Stop, "stop", false, true},
    {CommandKind::Switch, "switch", true, true},
    {CommandKind::Note, "note", true, true},
    {CommandKind::Status, "status", false, false},
    {CommandKind::Backups, "backups", false, false},
    {CommandKind::RestoreBackup, "restore-backup", true, true},
}};

const CommandInfo& infoOf(CommandKind kind) {
    for (const CommandInfo& info : COMMANDS)
        if (info.kind == kind)
            return info;
    return COMMANDS.front();
}

/// A snapshot put back by hourglen-cli keeps the ledger it replaces under this label.
constexpr std::string_view BEFORE_RESTORE_LABEL = "before-restore";
constexpr std::string_view NOTHING_RUNNING = "Nothing is running.";
/// How many candidates an error names before it says how many more there are.
constexpr std::size_t MAX_NAMED = 12;

std::string quoted(std::string_view text) {
    return "\u201c" + std::string(text) + "\u201d";
}

/// "Website/Design": the form the command line takes.
std::string typedName(const Database& db, const Target& t) {
    const Project* p = projectById(db, t.projectId);
    std::string name = p ? p->name : t.projectId;
    if (t.taskId)
        if (const Task* task = taskById(db, *t.taskId))
            name += "/" + task->name;
    return name;
}

std::string nameList(std::vector<std::string> names) {
    std::string out;
    std::size_t shown = std::min(names.size(), MAX_NAMED);
    for (std::size_t i = 0; i < shown; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > shown)
        out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

// ---- JSON helpers --------------------------------------------------------------------------

const json::string* stringAt(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    return v ? v->if_string() : nullptr;
}

std::optional<Millis> millisAt(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<Millis>(v->get_uint64());
    if (v->is_double())
        return static_cast<Millis>(v->get_double());
    return std::nullopt;
}

bool boolAt(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    return v && v->is_bool() && v->get_bool();
}

void writeNamed(JsonWriter& w, const std::string& id, const std::optional<std::string>& name) {
    w.beginObject();
    w.key("id");
    w.string(id);
    w.key("name");
    w.nullable(name);
    w.endObject();
}

void writeStatus(JsonWriter& w, const TimerStatus& s) {
    w.beginObject();
    w.key("running");
    if (const auto& r = s.running) {
        w.beginObject();
        w.key("entry");
        w.string(r->entryId);
        w.key("project");
        writeNamed(w, r->projectId, r->projectName);
        w.key("task");
        if (r->taskId)
            writeNamed(w, *r->taskId, r->taskName);
        else
            w.null();
        w.key("note");
        w.string(r->note);
        w.key("started");
        w.integer(r->started);
        w.key("workedMs");
        w.integer(r->workedMs);
        w.key("paused");
        w.boolean(r->paused);
        w.endObject();
    } else {
        w.null();
    }
    w.key("todayMs");
    w.integer(s.todayMs);
    w.key("now");
    w.integer(s.now);
    w.endObject();
}

void writeBackups(JsonWriter& w, const std::vector<BackupSummary>& backups) {
    w.beginArray();
    for (const BackupSummary& b : backups) {
        w.beginObject();
        w.key("id");
        w.string(b.id);
        w.key("label");
        w.string(b.label);
        w.key("createdAt");
        w.integer(b.createdAt);
        w.key("entries");
        if (b.entries)
            w.integer(static_cast<std::int64_t>(*b.entries));
        else
            w.null();
        w.endObject();
    }
    w.endArray();
}

std::optional<std::pair<std::string, std::optional<std::string>>> readNamed(const json::value* v) {
    const json::object* o = v ? v->if_object() : nullptr;
    const json::string* id = o ? stringAt(*o, "id") : nullptr;
    if (!id)
        return std::nullopt;
    std::optional<std::string> name;
    if (const json::string* n = stringAt(*o, "name"))
        name = std::string(*n);
    return std::pair{std::string(*id), name};
}

std::optional<TimerStatus> readStatus(const json::value& v) {
    const json::object* o = v.if_object();
    if (!o)
        return std::nullopt;
    TimerStatus s;
    s.todayMs = millisAt(*o, "todayMs").value_or(0);
    s.now = millisAt(*o, "now").value_or(0);
    const json::value* running = o->if_contains("running");
    if (running && running->is_object()) {
        const json::object& r = running->get_object();
        RunningStatus rs;
        const json::string* entry = stringAt(r, "entry");
        auto project = readNamed(r.if_contains("project"));
        if (!entry || !project)
            return std::nullopt;
        rs.entryId = std::string(*entry);
        rs.projectId = project->first;
        rs.projectName = project->second;
        if (auto task = readNamed(r.if_contains("task"))) {
            rs.taskId = task->first;
            rs.taskName = task->second;
        }
        if (const json::string* note = stringAt(r, "note"))
            rs.note = std::string(*note);
        rs.started = millisAt(r, "started").value_or(0);
        rs.workedMs = millisAt(r, "workedMs").value_or(0);
        rs.paused = boolAt(r, "paused");
        s.running = std::move(rs);
    }
    return s;
}

std::optional<std::vector<BackupSummary>> readBackups(const json::value& v) {
    const json::array* list = v.if_array();
    if (!list)
        return std::nullopt;
    std::vector<BackupSummary> out;
    for (const json::value& item : *list) {
        const json::object* o = item.if_object();
        const json::string* id = o ? stringAt(*o, "id") : nullptr;
        if (!id)
            return std::nullopt;
        BackupSummary b;
        b.id = std::string(*id);
        if (const json::string* label = stringAt(*o, "label"))
            b.label = std::string(*label);
        b.createdAt = millisAt(*o, "createdAt").value_or(0);
        if (auto n = millisAt(*o, "entries"); n && *n >= 0)
            b.entries = static_cast<std::size_t>(*n);
        out.push_back(std::move(b));
    }
    return out;
}

// ---- Carrying out --------------------------------------------------------------------------

CommandOutcome refused(const Db& db, std::string message) {
    return {db, false, std::move(message)};
}

CommandOutcome done(Db db, std::string message) {
    return {std::move(db), true, std::move(message)};
}

std::string runningLabel(const Database& db, const Entry& e) {
    return workLabel(db, e.projectId, e.taskId);
}

CommandOutcome start(const Db& db, const std::string& text, Millis now, bool switching) {
    auto resolved = resolveTarget(*db, text);
    if (auto* why = std::get_if<std::string>(&resolved))
        return refused(db, *why);
    const Target& target = std::get<Target>(resolved);
    const Entry* running = findRunning(db->entries);
    const std::string label = workLabel(*db, target.projectId, target.taskId);
    if (switching) {
        // Switching is for what already runs: it never starts a timer from nothing, and
        // switching to the work in hand keeps its entry whole.
        if (!running)
            return refused(db, "Nothing is running, so there is nothing to switch from.");
        if (running->projectId == target.projectId && running->taskId == target.taskId)
            return done(db, "Already on " + label + ".");
    }
    Db next = startTimer(db, StartArgs{target.projectId, target.taskId, {}, {}, {}}, now);
    if (running && switching)
        return done(next, "Switched from " + runningLabel(*db, *running) + " to " + label + ".");
    return done(next, "Started " + label + ".");
}

} // namespace

std::string_view commandName(CommandKind kind) {
    return infoOf(kind).name;
}

std::optional<CommandKind> commandKind(std::string_view name) {
    for (const CommandInfo& info : COMMANDS)
        if (info.name == name)
            return info.kind;
    return std::nullopt;
}

bool takesArgument(CommandKind kind) {
    return infoOf(kind).argument;
}

bool changesLedger(CommandKind kind) {
    return infoOf(kind).changes;
}

std::string workLabel(const Database& db, const Id& projectId, const Nullable<Id>& taskId) {
    const Project* p = projectById(db, projectId);
    std::string label = p ? p->name : std::string(DELETED_PROJECT_NAME);
    if (const Task* t = taskById(db, taskId))
        label += " \u00b7 " + t->name;
    return label;
}

namespace {

/// PROJECT/TASK at its longest: two names as long as the window lets them be, and the slash.
constexpr std::size_t MAX_TARGET = 2 * NAME_MAX + 1;

/// Whether the text holds nothing but slashes and white space: no name at all.
bool namesNothing(std::string_view text) {
    for (std::size_t begin = 0;;) {
        std::size_t slash = text.find('/', begin);
        if (!trim(text.substr(begin, slash - begin)).empty())
            return false;
        if (slash == std::string_view::npos)
            return true;
        begin = slash + 1;
    }
}

/// The records in use by their names as typed names are compared, in ledger order, so each
/// name is brought to that form once however many ways the text is cut.
template <class Record>
std::unordered_map<std::string, std::vector<const Record*>> byComparableName(const List<Record>& records) {
    std::unordered_map<std::string, std::vector<const Record*>> out;
    for (const Record& r : records)
        if (!r.archived)
            out[comparableText(r.name)].push_back(&r);
    return out;
}

} // namespace

std::variant<Target, std::string> resolveTarget(const Database& db, std::string_view text) {
    static const std::string NAME_ONE = "Name a project, or a project and its task as PROJECT/TASK.";
    const std::string_view typed = trim(text);
    if (typed.empty())
        return NAME_ONE;
    // Refused before any cutting: the cuts grow with the slashes and each is compared.
    if (cutUtf16(typed, MAX_TARGET).size() < typed.size())
        return "A name is at most " + std::to_string(NAME_MAX) + " characters.";

    // Every way of cutting the text into a project's name and a task's, the whole text (a
    // project alone) first; no project is nameless, so a cut with nothing before it is none.
    std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cuts{{typed, std::nullopt}};
    for (std::size_t i = typed.find('/'); i != std::string_view::npos; i = typed.find('/', i + 1))
        if (!trim(typed.substr(0, i)).empty())
            cuts.emplace_back(typed.substr(0, i), typed.substr(i + 1));

    const auto projectsByName = byComparableName(db.projects);
    const auto tasksByName = byComparableName(db.tasks);
    // Each name typed exactly counts one; those with the most exact names win.
    struct Found {
        Target target;
        int exact = 0;
    };
    std::vector<Found> found;
    auto add = [&found](Target t, int exact) {
        for (Found& f : found)
            if (f.target.projectId == t.projectId && f.target.taskId == t.taskId) {
                f.exact = std::max(f.exact, exact);
                return;
            }
        found.push_back({std::move(t), exact});
    };
    // The first project found whose task was not, for the message when nothing matches.
    const Project* taskless = nullptr;
    std::string_view tasklessPart;
    for (const auto& [projectPart, taskPart] : cuts) {
        auto ps = projectsByName.find(comparableText(projectPart));
        if (ps == projectsByName.end())
            continue;
        const std::vector<const Task*>* named = nullptr;
        if (taskPart) {
            if (auto ts = tasksByName.find(comparableText(*taskPart)); ts != tasksByName.end())
                named = &ts->second;
            if (!taskless) {
                taskless = ps->second.front();
                tasklessPart = *taskPart;
            }
        }
        for (const Project* p : ps->second) {
            const int projectExact = p->name == projectPart ? 1 : 0;
            if (!taskPart)
                add({p->id, std::nullopt}, projectExact + 1);
            else if (named)
                for (const Task* t : *named)
                    if (t->projectId == p->id)
                        add({p->id, t->id}, projectExact + (t->name == *taskPart ? 1 : 0));
        }
    }
    if (!found.empty()) {
        int best = 0;
        for (const Found& f : found)
            best = std::max(best, f.exact);
        std::vector<Target> winners;
        for (const Found& f : found)
            if (f.exact == best)
                winners.push_back(f.target);
        if (winners.size() == 1)
            return winners.front();
        std::vector<std::string> names;
        for (const Target& t : winners)
            names.push_back(typedName(db, t));
        bool tasks =
            std::all_of(winners.begin(), winners.end(), [](const Target& t) { return t.taskId.has_value(); });
        return quoted(typed) + " matches more than one " + (tasks ? "task" : "project") + ": " +
               nameList(std::move(names)) + ". Nothing was changed.";
    }

    // Nothing matched: name what there is to choose from, the tasks of a project that
    // was found when only the task was not.
    if (taskless) {
        std::vector<std::string> names;
        for (const Task& t : db.tasks)
            if (t.projectId == taskless->id && !t.archived)
                names.push_back(t.name);
        std::string theirs = names.empty() ? std::string("It has no tasks.")
                                           : "Its tasks: " + nameList(std::move(names)) + ".";
        if (trim(tasklessPart).empty())
            return "Name a task after " + quoted(taskless->name + "/") + ". " + theirs;
        return taskless->name + " has no task called " + quoted(tasklessPart) + ". " + theirs;
    }
    if (namesNothing(typed))
        return NAME_ONE;
    std::vector<std::string> names;
    for (const Project& p : db.projects)
        if (!p.archived)
            names.push_back(p.name);
    // The name before the first slash, as a project's name is usually typed.
    std::string_view head = trim(typed.substr(0, typed.find('/')));
    return "No project is called " + quoted(head.empty() ? typed : head) + ". " +
           (names.empty() ? std::string("There are no projects yet.") : "Projects: " + nameList(names) + ".");
}

CommandOutcome applyCommand(const Db& db, const Command& command, Millis now) {
    const Entry* running = findRunning(db->entries);
    switch (command.kind) {
    case CommandKind::Start:
        return start(db, command.argument, now, false);
    case CommandKind::Switch:
        return start(db, command.argument, now, true);
    case CommandKind::Pause:
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        if (isPaused(*running))
            return done(db, runningLabel(*db, *running) + " is already paused.");
        return done(pauseTimer(db, now), "Paused " + runningLabel(*db, *running) + ".");
    case CommandKind::Resume:
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        if (!isPaused(*running))
            return done(db, runningLabel(*db, *running) + " is not paused.");
        return done(resumeTimer(db, now), "Resumed " + runningLabel(*db, *running) + ".");
    case CommandKind::Stop: {
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        Db next = stopTimer(db, now);
        const Entry* stopped = entryById(*next, running->id);
        Millis worked = stopped ? entryDuration(*stopped, now) : 0;
        return done(next, "Stopped " + runningLabel(*db, *running) + " after " + fmtHuman(worked) + ".");
    }
    case CommandKind::Note: {
        if (!running)
            return refused(db, std::string(NOTHING_RUNNING));
        // As the note box does: its notices are not shown.
        EditResult edited = editEntry(db, running->id, EntryPatch{.note = command.argument}, now);
        return done(edited.db, std::string(command.argument.empty() ? "Note cleared on " : "Note set on ") +
                                   runningLabel(*db, *running) + ".");
    }
    case CommandKind::Status:
    case CommandKind::Backups:
    case CommandKind::RestoreBackup:
        break;
    }
    return refused(db, std::string(commandName(command.kind)) + " does not change the timer.");
}

TimerStatus timerStatus(const Database& db, Millis now) {
    TimerStatus s;
    s.now = now;
    if (const Entry* e = findRunning(db.entries)) {
        RunningStatus r;
        r.entryId = e->id;
        r.projectId = e->projectId;
        if (const Project* p = projectById(db, e->projectId))
            r.projectName = p->name;
        r.taskId = e->taskId;
        if (e->taskId)
            if (const Task* t = taskById(db, *e->taskId))
                r.taskName = t->name;
        r.note = e->note;
        r.started = e->start;
        r.workedMs = entryDuration(*e, now);
        r.paused = isPaused(*e);
        s.running = std::move(r);
    }
    const Millis from = startOfDay(now);
    const Millis to = startOfNextDay(now);
    for (const Entry& e : db.entries)
        s.todayMs += msWithin(e, from, to, now);
    return s;
}

CommandReply carryOut(DatabaseHandle& holder, const Command& command, const Clock& clock) {
    if (!holder.ready())
        return CommandReply::later("Hourglen is still loading its ledger.");
    // A holder that cannot write is not the one writer, and what it shows may be stale:
    // whoever asked reads or changes the store itself.
    if (holder.readOnly()) {
        CommandReply reply;
        reply.elsewhere = true;
        reply.message = *holder.readOnly() + ".";
        return reply;
    }
    CommandReply reply;
    switch (command.kind) {
    case CommandKind::Status:
        reply.ok = true;
        reply.status = timerStatus(*holder.db(), clock.now());
        return reply;
    case CommandKind::Backups: {
        auto listed = holder.repository()->listBackups();
        if (!listed.ok()) {
            reply.message = "The stored backups could not be listed.";
            return reply;
        }
        std::vector<BackupSummary> out;
        for (const BackupInfo& info : listed.value()) {
            BackupSummary b{info.id, {}, info.createdAt, std::nullopt};
            if (auto dash = info.id.find('-'); dash != std::string::npos)
                b.label = info.id.substr(dash + 1);
            auto read = holder.repository()->readBackup(info.id);
            if (read.ok() && read.value())
                b.entries = read.value()->entries.size();
            out.push_back(std::move(b));
        }
        reply.ok = true;
        reply.backups = std::move(out);
        return reply;
    }
    case CommandKind::RestoreBackup: {
        auto read = holder.repository()->readBackup(command.argument);
        if (!read.ok() || !read.value()) {
            reply.message = "There is no backup " + quoted(command.argument) +
                            " that can be read. hourglen-cli backups lists them. Nothing was changed.";
            return reply;
        }
        const bool kept = !holder.db()->entries.empty();
        const std::size_t entries = read.value()->entries.size();
        if (!holder.replace(read.value(), BEFORE_RESTORE_LABEL).ok()) {
            reply.message = holder.error().value_or("Could not replace your data. Nothing changed.");
            return reply;
        }
        reply.ok = true;
        reply.message = "Restored backup " + command.argument + " (" + std::to_string(entries) +
                        (entries == 1 ? " entry)." : " entries).");
        if (kept)
            reply.message += " The ledger it replaced is kept as a backup labelled " +
                             std::string(BEFORE_RESTORE_LABEL) + ".";
        return reply;
    }
    default:
        break;
    }
    CommandOutcome outcome =
        holder.applyWith([&](const Db& db, Millis now) { return applyCommand(db, command, now); });
    reply.ok = outcome.ok;
    reply.message = std::move(outcome.message);
    // "Done" is said only of what is on disk: a script may end the window right after.
    if (reply.ok && !holder.saveNow()) {
        reply.ok = false;
        reply.message = holder.error().value_or("Your change could not be saved.");
    }
    return reply;
}

// ---- On the wire ---------------------------------------------------------------------------

std::string serializeRequest(const Request& request) {
    std::string text;
    JsonWriter w(text);
    w.beginObject();
    w.key("command");
    w.string(commandName(request.command.kind));
    if (takesArgument(request.command.kind)) {
        w.key("argument");
        w.string(request.command.argument);
    }
    w.key("folder");
    w.string(request.folder);
    w.endObject();
    text += '\n';
    return text;
}

std::variant<Request, std::string> parseRequest(std::string_view line) {
    if (line.size() >= MAX_REQUEST_BYTES)
        return std::string("the request is too long");
    std::string problem;
    auto parsed = parseJson(line, &problem);
    if (!parsed)
        return "the request is not JSON (" + problem + ")";
    const json::object* o = parsed->if_object();
    if (!o)
        return std::string("the request is not an object");
    const json::string* name = stringAt(*o, "command");
    auto kind = name ? commandKind(*name) : std::nullopt;
    if (!kind)
        return std::string("the request names no command this socket takes");
    const json::string* folder = stringAt(*o, "folder");
    if (!folder || folder->empty())
        return std::string("the request names no data folder");
    Request request{{*kind, {}}, std::string(*folder)};
    const json::value* argument = o->if_contains("argument");
    if (takesArgument(*kind)) {
        if (!argument || !argument->is_string())
            return std::string(*name) + " needs its argument";
        request.command.argument = std::string(argument->get_string());
    }
    for (const auto& field : *o)
        if (field.key() != "command" && field.key() != "folder" &&
            !(field.key() == "argument" && takesArgument(*kind)))
            return "the request has a field " + std::string(field.key()) + " that it should not";
    return request;
}

std::string serializeReply(const CommandReply& reply) {
    std::string text;
    JsonWriter w(text);
    w.beginObject();
    w.key("ok");
    w.boolean(reply.ok);
    if (reply.retry) {
        w.key("retry");
        w.boolean(true);
    }
    if (reply.elsewhere) {
        w.key("elsewhere");
        w.boolean(true);
    }
    w.key("message");
    w.string(reply.message);
    if (reply.status) {
        w.key("status");
        writeStatus(w, *reply.status);
    }
    if (reply.backups) {
        w.key("backups");
        writeBackups(w, *reply.backups);
    }
    w.endObject();
    text += '\n';
    return text;
}

std::optional<CommandReply> parseReply(std::string_view line) {
    auto parsed = parseJson(line);
    const json::object* o = parsed ? parsed->if_object() : nullptr;
    if (!o || !o->if_contains("ok") || !o->at("ok").is_bool())
        return std::nullopt;
    CommandReply reply;
    reply.ok = o->at("ok").get_bool();
    reply.retry = boolAt(*o, "retry");
    reply.elsewhere = boolAt(*o, "elsewhere");
    if (const json::string* message = stringAt(*o, "message"))
        reply.message = std::string(*message);
    if (const json::value* status = o->if_contains("status")) {
        reply.status = readStatus(*status);
        if (!reply.status)
            return std::nullopt;
    }
    if (const json::value* backups = o->if_contains("backups")) {
        reply.backups = readBackups(*backups);
        if (!reply.backups)
            return std::nullopt;
    }
    return reply;
}

std::string statusJson(const TimerStatus& status, int indent) {
    std::string text;
    JsonWriter w(text, indent);
    writeStatus(w, status);
    text += '\n';
    return text;
}

std::string backupsJson(const std::vector<BackupSummary>& backups, int indent) {
    std::string text;
    JsonWriter w(text, indent);
    writeBackups(w, backups);
    text += '\n';
    return text;
}

} // namespace hourglen
