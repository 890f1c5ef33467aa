#include "journal.h"

#include "document.h"
#include "json.h"
#include "records.h"

#include <boost/json.hpp>

namespace hourglen {

namespace json = boost::json;

namespace {

constexpr int ROW_VERSION = 1;

template <class T> bool sameRecord(const typename List<T>::Ref& a, const typename List<T>::Ref& b) {
    return a == b || *a == *b;
}

/// The run of `before` that `after` replaces: the records before it and after it are the
/// same (by identity, or equal).
struct Run {
    std::size_t start = 0;   ///< records in front of it
    std::size_t removed = 0; ///< records of `before` replaced
    std::size_t added = 0;   ///< records of `after` in their place
    std::size_t end = 0;     ///< records behind it in `after`; the runs apply last first
};

/// The runs of `before` that `after` replaces, in list order. Where no record came or went,
/// each stretch of changed records is a run of its own, so that two edits far apart stay
/// two small runs.
template <class T> std::vector<Run> changedRuns(const List<T>& before, const List<T>& after) {
    if (before.sameAs(after))
        return {};
    const std::size_t na = before.size(), nb = after.size();
    std::size_t i = 0;
    while (i < na && i < nb && sameRecord<T>(before.ref(i), after.ref(i)))
        ++i;
    std::size_t j = 0;
    while (j < na - i && j < nb - i && sameRecord<T>(before.ref(na - 1 - j), after.ref(nb - 1 - j)))
        ++j;
    if (i + j == na && i + j == nb)
        return {};
    if (na != nb)
        return {Run{i, na - i - j, nb - i - j, j}};
    std::vector<Run> runs;
    for (std::size_t k = i; k < na - j;) {
        std::size_t to = k + 1;
        while (to < na - j && !sameRecord<T>(before.ref(to), after.ref(to)))
            ++to;
        runs.push_back(Run{k, to - k, to - k, na - to});
        k = to;
        while (k < na - j && sameRecord<T>(before.ref(k), after.ref(k)))
            ++k;
    }
    return runs;
}

template <class T>
void writeRuns(JsonWriter& w, std::string_view name, const List<T>& before, const List<T>& after,
               const std::vector<Run>& runs) {
    if (runs.empty())
        return;
    w.key(name);
    w.beginArray();
    for (const Run& run : runs) {
        w.beginObject();
        w.key("end");
        w.integer(static_cast<std::int64_t>(run.end));
        w.key("remove");
        w.beginArray();
        for (std::size_t k = 0; k < run.removed; ++k)
            w.string(before[run.start + k].id);
        w.endArray();
        w.key("insert");
        w.beginArray();
        for (std::size_t k = 0; k < run.added; ++k)
            writeRecord(w, after[run.start + k]);
        w.endArray();
        w.endObject();
    }
    w.endArray();
}

void writeTop(JsonWriter& w, const Database& db) {
    w.beginObject();
    w.key("schemaVersion");
    w.number(db.schemaVersion);
    w.key("settings");
    writeSettings(w, db.settings);
    w.key("legacyPeople");
    w.beginArray();
    for (const std::string& p : db.legacyPeople)
        w.string(p);
    w.endArray();
    w.key("createdAt");
    w.integer(db.createdAt);
    w.key("updatedAt");
    w.integer(db.updatedAt);
    writeExtraMembers(w, db.extra);
    w.endObject();
}

/// Reads the document's other members as the document's own reader does.
bool applyTop(Database& db, const json::value& top, Millis now) {
    if (!top.is_object())
        return false;
    json::value whole = top;
    whole.get_object()["projects"] = json::array();
    Db read = coerceDatabase(whole, now);
    if (!read)
        return false;
    db.schemaVersion = read->schemaVersion;
    db.settings = read->settings;
    db.legacyPeople = read->legacyPeople;
    db.createdAt = read->createdAt;
    db.updatedAt = read->updatedAt;
    db.extra = read->extra;
    return true;
}

std::optional<std::size_t> asCount(const json::value* v) {
    if (!v)
        return std::nullopt;
    if (v->is_int64() && v->get_int64() >= 0)
        return static_cast<std::size_t>(v->get_int64());
    if (v->is_uint64())
        return static_cast<std::size_t>(v->get_uint64());
    return std::nullopt;
}

/// Puts one run into `list`; records that cannot be read go to `unreadable`.
template <class T>
bool applyRun(List<T>& list, std::vector<std::shared_ptr<const json::value>>& unreadable,
              const json::value& run, Millis now) {
    if (!run.is_object())
        return false;
    const json::object& o = run.get_object();
    const std::optional<std::size_t> end = asCount(o.if_contains("end"));
    const json::value* remove = o.if_contains("remove");
    const json::value* insert = o.if_contains("insert");
    if (!end || !remove || !remove->is_array() || !insert || !insert->is_array())
        return false;
    const json::array& ids = remove->get_array();
    for (const json::value& id : ids)
        if (!id.is_string())
            return false;

    const std::size_t n = list.size(), k = ids.size();
    auto holdsRunAt = [&](std::size_t at) {
        if (at > n || k > n - at)
            return false;
        for (std::size_t r = 0; r < k; ++r)
            if (list[at + r].id != ids[r].get_string())
                return false;
        return true;
    };
    // Where the row says; failing that (a row before it was set aside), where the ids are.
    std::optional<std::size_t> start;
    if (*end <= n && n - *end >= k && holdsRunAt(n - *end - k))
        start = n - *end - k;
    else if (k > 0) {
        for (std::size_t at = 0; at < n && !start; ++at)
            if (holdsRunAt(at))
                start = at;
    } else
        start = n - std::min(*end, n);
    if (!start)
        return false;

    typename List<T>::Refs refs;
    refs.reserve(n - k + insert->get_array().size());
    refs.insert(refs.end(), list.refs().begin(), list.refs().begin() + static_cast<std::ptrdiff_t>(*start));
    for (const json::value& item : insert->get_array()) {
        if (std::optional<T> record = readRecord<T>(item, now))
            refs.push_back(std::make_shared<const T>(std::move(*record)));
        else
            unreadable.push_back(std::make_shared<const json::value>(item, json::storage_ptr()));
    }
    refs.insert(refs.end(), list.refs().begin() + static_cast<std::ptrdiff_t>(*start + k), list.refs().end());
    list = List<T>(std::move(refs));
    return true;
}

/// Puts a list's runs into it, the last first, so that each run's records behind it are
/// already as the row has them.
template <class T>
bool applyRuns(List<T>& list, std::vector<std::shared_ptr<const json::value>>& unreadable,
               const json::value& runs, Millis now) {
    if (!runs.is_array())
        return false;
    const json::array& all = runs.get_array();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!applyRun(list, unreadable, *it, now))
            return false;
    return true;
}

} // namespace

std::optional<std::string> journalRow(const Database& before, const Database& after) {
    if (before.unreadable != after.unreadable)
        return std::nullopt;
    const auto clients = changedRuns(before.clients, after.clients);
    const auto projects = changedRuns(before.projects, after.projects);
    const auto tasks = changedRuns(before.tasks, after.tasks);
    const auto entries = changedRuns(before.entries, after.entries);
    const auto plans = changedRuns(before.plans, after.plans);
    std::size_t records = 0;
    for (const auto* runs : {&clients, &projects, &tasks, &entries, &plans})
        for (const Run& run : *runs)
            records += run.removed + run.added;
    if (records > JOURNAL_ROW_MAX_RECORDS)
        return std::nullopt;

    std::string text;
    JsonWriter w(text);
    w.beginObject();
    w.key("v");
    w.integer(ROW_VERSION);
    w.key("from");
    w.integer(before.updatedAt);
    w.key("top");
    writeTop(w, after);
    w.key("lists");
    w.beginObject();
    writeRuns(w, "clients", before.clients, after.clients, clients);
    writeRuns(w, "projects", before.projects, after.projects, projects);
    writeRuns(w, "tasks", before.tasks, after.tasks, tasks);
    writeRuns(w, "entries", before.entries, after.entries, entries);
    writeRuns(w, "plans", before.plans, after.plans, plans);
    w.endObject();
    w.endObject();
    return text;
}

bool applyJournalRow(Database& db, std::string_view row, Millis now) {
    json::error_code ec;
    const json::value v = parseJsonValue(row, ec);
    if (ec || !v.is_object())
        return false;
    const json::object& o = v.get_object();
    const json::value* version = o.if_contains("v");
    if (!version || !version->is_int64() || version->get_int64() != ROW_VERSION)
        return false;
    const json::value* top = o.if_contains("top");
    const json::value* lists = o.if_contains("lists");
    if (!top || !lists || !lists->is_object())
        return false;

    Database next = db;
    auto unreadable = std::make_shared<UnreadableParts>(db.unreadable ? *db.unreadable : UnreadableParts{});
    const std::size_t unreadableBefore = unreadable->count();
    if (!applyTop(next, *top, now))
        return false;
    for (const auto& kv : lists->get_object()) {
        const std::string_view name = kv.key();
        bool ok = false;
        if (name == "clients")
            ok = applyRuns(next.clients, unreadable->clients, kv.value(), now);
        else if (name == "projects")
            ok = applyRuns(next.projects, unreadable->projects, kv.value(), now);
        else if (name == "tasks")
            ok = applyRuns(next.tasks, unreadable->tasks, kv.value(), now);
        else if (name == "entries")
            ok = applyRuns(next.entries, unreadable->entries, kv.value(), now);
        else if (name == "plans")
            ok = applyRuns(next.plans, unreadable->plans, kv.value(), now);
        if (!ok)
            return false; // a list this version does not know is a change it cannot make
    }
    if (unreadable->count() != unreadableBefore)
        next.unreadable = std::move(unreadable);
    db = std::move(next);
    return true;
}

} // namespace hourglen

namespace hourglen {

std::optional<std::string> recentLedger(const Database& db, Millis since, std::size_t maxEntries) {
    const std::size_t n = db.entries.size();
    std::size_t first = n;
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = db.entries[i];
        if (!e.end || *e.end >= since) {
            first = i;
            break;
        }
    }
    if (n - first > maxEntries)
        return std::nullopt;
    Database recent = db;
    recent.entries = List<Entry>(List<Entry>::Refs(
        db.entries.refs().begin() + static_cast<std::ptrdiff_t>(first), db.entries.refs().end()));
    recent.plans = List<Plan>();
    recent.unreadable = nullptr;
    return serializeDatabase(recent);
}

} // namespace hourglen
