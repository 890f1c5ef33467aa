/*
 * Turns requests, replies, statuses and backup lists into JSON text, and reads requests and
 * replies back. Both travel as one line closed by a newline, and the parse functions hand back
 * either a filled struct or a refusal. The write helpers serve the replies as well as statusJson
 * and backupsJson, so a key changed in one of them changes both outputs and must change in the
 * matching read helper too. Requests are read strictly, with unknown fields refused, while replies
 * ignore fields they do not know.
 */
#include "Commands.h"

#include "domain/json.h"

#include <boost/json.hpp>

#include <utility>

namespace hourglen {

namespace json = boost::json;

namespace {

// A missing key and a value of another type both come back as null, so callers test once. The
// pointer leads into `o` and lasts only as long as that object does.
const json::string* stringAt(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    return v ? v->if_string() : nullptr;
}

// None for a missing key or a value that is not a number, so each caller picks its own fallback:
// times become 0, a backup's entry count stays unknown.
std::optional<Millis> millisAt(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // Larger unsigned values do not fit the signed range and count as missing: 9223372036854775807
    // passes, 9223372036854775808 ends in none.
    if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<Millis>(v->get_uint64());
    if (v->is_double())
        return static_cast<Millis>(v->get_double());
    return std::nullopt;
}

// A flag left out reads as false, which lets serializeReply write retry and elsewhere only when
// they are set.
bool boolAt(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    return v && v->is_bool() && v->get_bool();
}

// A missing name is written as null rather than left out; readNamed takes both as no name.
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

// Takes a null pointer, so the result of if_contains can be passed straight in. Only the id is
// required: {"id":"p1"} gives p1 without a name, while {"name":"Design"} gives none.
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
    // Null, a missing key or any other non-object means that no timer runs; only an object has to
    // hold a complete entry.
    if (running && running->is_object()) {
        const json::object& r = running->get_object();
        RunningStatus rs;
        const json::string* entry = stringAt(r, "entry");
        auto project = readNamed(r.if_contains("project"));
        // An entry without its id or its project's id makes the whole status unreadable, and
        // parseReply then drops the whole reply.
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
        // One item without an id fails the whole list, so a caller never gets a shortened one that
        // looks complete.
        if (!id)
            return std::nullopt;
        BackupSummary b;
        b.id = std::string(*id);
        if (const json::string* label = stringAt(*o, "label"))
            b.label = std::string(*label);
        b.createdAt = millisAt(*o, "createdAt").value_or(0);
        // A null, missing or negative count stays none, since a negative one would turn into a
        // huge size_t. A count of 0 is kept and differs from none.
        if (auto n = millisAt(*o, "entries"); n && *n >= 0)
            b.entries = static_cast<std::size_t>(*n);
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace

std::string serializeRequest(const Request& request) {
    std::string text;
    JsonWriter w(text);
    w.beginObject();
    w.key("command");
    w.string(commandName(request.command.kind));
    // Written only for commands that take it, because parseRequest refuses an argument on the
    // others, even an empty one.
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
    // The limit counts the newline, which is already off here: 16383 bytes plus the newline just
    // fit, so a line of 16384 is refused.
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
        // Only the presence and the type are checked; an empty string passes on to whatever
        // carries out the command.
        if (!argument || !argument->is_string())
            return std::string(*name) + " needs its argument";
        request.command.argument = std::string(argument->get_string());
    }
    // Refuses fields this reader does not know instead of dropping them silently. An argument
    // counts as unknown for a command that takes none, so pause with "argument":"x" is refused by
    // that field's name.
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
    // Tests for the list, not for its content: an empty list is written as [] and reads back as an
    // empty list, not as no list.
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
    // The one required field; the type check comes before get_bool, which needs a bool.
    if (!o || !o->if_contains("ok") || !o->at("ok").is_bool())
        return std::nullopt;
    CommandReply reply;
    reply.ok = o->at("ok").get_bool();
    reply.retry = boolAt(*o, "retry");
    reply.elsewhere = boolAt(*o, "elsewhere");
    if (const json::string* message = stringAt(*o, "message"))
        reply.message = std::string(*message);
    // A status that is present must be readable, so "status":null fails the reply, while leaving
    // the key out is fine.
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
