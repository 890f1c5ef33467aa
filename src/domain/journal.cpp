#include "journal.h"

#include "document.h"
#include "json.h"
#include "records.h"

#include <boost/json.hpp>

#include <functional>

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

bool sameTop(const Database& a, const Database& b) {
    return a.schemaVersion == b.schemaVersion && a.createdAt == b.createdAt && a.extra == b.extra &&
           a.legacyPeople == b.legacyPeople && a.settings == b.settings;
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

using Unreadable = std::vector<std::shared_ptr<const json::value>>;
/// Puts back what one row changed, should a later part of it fail.
using UndoLog = std::vector<std::function<void()>>;

/// Puts one run into `refs` in place; records that cannot be read go to `unreadable`.
template <class T>
bool applyRun(typename List<T>::Refs& refs, Unreadable& unreadable, const json::value& run, Millis now,
              UndoLog& undo) {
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

    const std::size_t n = refs.size(), k = ids.size();
    auto holdsRunAt = [&](std::size_t at) {
        if (at > n || k > n - at)
            return false;
        for (std::size_t r = 0; r < k; ++r)
            if (refs[at + r]->id != ids[r].get_string())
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

    typename List<T>::Refs inserted;
    const std::size_t unreadableBefore = unreadable.size();
    for (const json::value& item : insert->get_array()) {
        if (std::optional<T> record = readRecord<T>(item, now))
            inserted.push_back(std::make_shared<const T>(std::move(*record)));
        else
            unreadable.push_back(std::make_shared<const json::value>(item, json::storage_ptr()));
    }
    const auto at = refs.begin() + static_cast<std::ptrdiff_t>(*start);
    typename List<T>::Refs removed(at, at + static_cast<std::ptrdiff_t>(k));
    refs.erase(at, at + static_cast<std::ptrdiff_t>(k));
    refs.insert(refs.begin() + static_cast<std::ptrdiff_t>(*start), inserted.begin(), inserted.end());
    undo.push_back([&refs, &unreadable, from = *start, removed = std::move(removed), added = inserted.size(),
                    unreadableBefore] {
        const auto where = refs.begin() + static_cast<std::ptrdiff_t>(from);
        refs.erase(where, where + static_cast<std::ptrdiff_t>(added));
        refs.insert(refs.begin() + static_cast<std::ptrdiff_t>(from), removed.begin(), removed.end());
        unreadable.resize(unreadableBefore);
    });
    return true;
}

/// Puts a list's runs into it, the last first, so that each run's records behind it are
/// already as the row has them.
template <class T>
bool applyRuns(typename List<T>::Refs& refs, Unreadable& unreadable, const json::value& runs, Millis now,
               UndoLog& undo) {
    if (!runs.is_array())
        return false;
    const json::array& all = runs.get_array();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!applyRun<T>(refs, unreadable, *it, now, undo))
            return false;
    return true;
}

/// A document's lists as vectors changed in place while rows are applied, so that a row
/// costs what it changes rather than a copy of every list.
struct Working {
    List<Client>::Refs clients;
    List<Project>::Refs projects;
    List<Task>::Refs tasks;
    List<Entry>::Refs entries;
    List<Plan>::Refs plans;
    UnreadableParts unreadable;
};

/// Applies one row, or nothing of it.
bool applyRow(Database& db, Working& w, std::string_view row, Millis now) {
    // A row is small: its parse lives in a buffer on the stack where it fits.
    unsigned char buffer[8192];
    json::monotonic_resource memory(buffer, sizeof buffer);
    json::error_code ec;
    const json::value v = parseJsonValue(row, ec, &memory);
    if (ec || !v.is_object())
        return false;
    const json::object& o = v.get_object();
    const json::value* version = o.if_contains("v");
    if (!version || !version->is_int64() || version->get_int64() != ROW_VERSION)
        return false;
    const json::value* top = o.if_contains("top");
    const json::value* updatedAt = o.if_contains("updatedAt");
    const json::value* lists = o.if_contains("lists");
    if ((!top && !(updatedAt && updatedAt->is_int64())) || !lists || !lists->is_object())
        return false;

    // Most rows change only the time of the change besides their lists.
    std::optional<Database> header;
    if (top) {
        header.emplace();
        header->schemaVersion = db.schemaVersion;
        header->settings = db.settings;
        header->legacyPeople = db.legacyPeople;
        header->createdAt = db.createdAt;
        header->updatedAt = db.updatedAt;
        header->extra = db.extra;
        if (!applyTop(*header, *top, now))
            return false;
    }

    UndoLog undo;
    for (const auto& kv : lists->get_object()) {
        const std::string_view name = kv.key();
        bool ok = false;
        if (name == "clients")
            ok = applyRuns<Client>(w.clients, w.unreadable.clients, kv.value(), now, undo);
        else if (name == "projects")
            ok = applyRuns<Project>(w.projects, w.unreadable.projects, kv.value(), now, undo);
        else if (name == "tasks")
            ok = applyRuns<Task>(w.tasks, w.unreadable.tasks, kv.value(), now, undo);
        else if (name == "entries")
            ok = applyRuns<Entry>(w.entries, w.unreadable.entries, kv.value(), now, undo);
        else if (name == "plans")
            ok = applyRuns<Plan>(w.plans, w.unreadable.plans, kv.value(), now, undo);
        if (!ok) {
            // A list this version does not know is a change it cannot make either.
            for (auto it = undo.rbegin(); it != undo.rend(); ++it)
                (*it)();
            return false;
        }
    }
    if (!header) {
        db.updatedAt = updatedAt->get_int64();
        return true;
    }
    db.schemaVersion = header->schemaVersion;
    db.settings = std::move(header->settings);
    db.legacyPeople = std::move(header->legacyPeople);
    db.createdAt = header->createdAt;
    db.updatedAt = header->updatedAt;
    db.extra = std::move(header->extra);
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
    // The document's other members are written whole when any besides the time of the last
    // change differs, which is most rows' only one.
    if (sameTop(before, after)) {
        w.key("updatedAt");
        w.integer(after.updatedAt);
    } else {
        w.key("top");
        writeTop(w, after);
    }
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

std::vector<std::size_t> applyJournalRows(Database& db, const std::vector<std::string_view>& rows,
                                          Millis now) {
    Working w{db.clients.refs(), db.projects.refs(), db.tasks.refs(),
              db.entries.refs(), db.plans.refs(),    db.unreadable ? *db.unreadable : UnreadableParts{}};
    const std::size_t unreadableBefore = w.unreadable.count();
    std::vector<std::size_t> failed;
    bool changed = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (applyRow(db, w, rows[i], now))
            changed = true;
        else
            failed.push_back(i);
    }
    if (!changed)
        return failed;
    db.clients = List<Client>(std::move(w.clients));
    db.projects = List<Project>(std::move(w.projects));
    db.tasks = List<Task>(std::move(w.tasks));
    db.entries = List<Entry>(std::move(w.entries));
    db.plans = List<Plan>(std::move(w.plans));
    if (w.unreadable.count() != unreadableBefore)
        db.unreadable = std::make_shared<const UnreadableParts>(std::move(w.unreadable));
    return failed;
}

bool applyJournalRow(Database& db, std::string_view row, Millis now) {
    return applyJournalRows(db, {row}, now).empty();
}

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
