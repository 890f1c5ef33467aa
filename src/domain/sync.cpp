/*
 * Folds record changes from several computers into one ledger, and writes such changes as lines of
 * JSON. recordChanges finds what differs between two ledgers, writeSyncLine gives a change its
 * text, and readSyncLine checks a text before SyncFold::take sets it against the version held for
 * the same kind and id. The versions take returns are pointers into the fold; applySyncVersions
 * puts them into a copy of the document and lets keepOneTimer end surplus running entries. Lines
 * have to be in the fold before that step, since keepOneTimer asks it which device wrote an entry.
 */
#include "sync.h"

#include "json.h"
#include "records.h"
#include "timer.h"

#include <boost/json.hpp>

#include <algorithm>
#include <unordered_set>

namespace hourglen {

namespace json = boost::json;

// From a last reading of (1000, 0), ticks at 1000, 990 and 1005 give (1000, 1), (1000, 2) and
// (1005, 0): the counter carries the order while the wall clock stands still or goes back.
Hlc HlcClock::tick(Millis wall) {
    if (wall > m_last.wall) {
        m_last.wall = wall;
        m_last.counter = 0;
    } else {
        ++m_last.counter;
    }
    return m_last;
}

// Takes over wall and counter but keeps this clock's own device. After seeing (1000, 5), a tick at
// 1000 gives (1000, 6), which sorts after the reading seen.
void HlcClock::observe(const Hlc& seen) {
    if (seen.wall > m_last.wall || (seen.wall == m_last.wall && seen.counter > m_last.counter)) {
        m_last.wall = seen.wall;
        m_last.counter = seen.counter;
    }
}

std::string writeSyncLine(const Hlc& clock, std::string_view kind, std::string_view id,
                          std::optional<std::string_view> recordJson) {
    std::string out;
    out.reserve(96 + id.size() + (recordJson ? recordJson->size() : 0));
    out += "{\"v\":";
    appendInteger(out, SYNC_LINE_VERSION);
    out += ",\"hlc\":[";
    appendInteger(out, clock.wall);
    out += ',';
    appendInteger(out, clock.counter);
    out += "],\"dev\":";
    appendQuoted(out, clock.device);
    out += ",\"kind\":";
    appendQuoted(out, kind);
    out += ",\"id\":";
    appendQuoted(out, id);
    out += ",\"rec\":";
    // The text is pasted in unchecked, so it must be one JSON value without a line feed. A removal
    // needs the explicit null, because readSyncLine refuses a line that has no rec.
    if (recordJson)
        out += *recordJson;
    else
        out += "null";
    out += '}';
    return out;
}

std::string writeSyncLine(const SyncLine& line) {
    std::optional<std::string> record;
    if (line.record)
        record = writeJson(*line.record);
    return writeSyncLine(line.clock, line.kind, line.id,
                         record ? std::optional<std::string_view>(*record) : std::nullopt);
}

ReadSyncLine readSyncLine(std::string_view text) {
    ReadSyncLine out;
    out.fault = SyncLineFault::Garbage;
    json::error_code ec;
    json::value v = parseJsonValue(text, ec);
    if (ec || !v.is_object())
        return out;
    json::object& o = v.get_object();
    const json::value* version = o.if_contains("v");
    if (!version || !version->is_int64())
        return out;
    // Checked ahead of the other fields, which a later version may lay out differently: v 2 gives
    // Newer whatever else the line holds, v 0 gives Garbage.
    if (version->get_int64() > SYNC_LINE_VERSION) {
        out.fault = SyncLineFault::Newer;
        return out;
    }
    if (version->get_int64() != SYNC_LINE_VERSION)
        return out;
    const json::value* hlc = o.if_contains("hlc");
    const json::value* dev = o.if_contains("dev");
    const json::value* kind = o.if_contains("kind");
    const json::value* id = o.if_contains("id");
    json::value* rec = o.if_contains("rec");
    if (!hlc || !hlc->is_array() || hlc->get_array().size() != 2 || !dev || !dev->is_string() ||
        dev->get_string().empty() || !kind || !kind->is_string() || kind->get_string().empty() || !id ||
        !id->is_string() || id->get_string().empty() || !rec || !(rec->is_object() || rec->is_null()))
        return out;
    const json::array& parts = hlc->get_array();
    if (!parts[0].is_int64() || !parts[1].is_int64() || parts[1].get_int64() < 0)
        return out;

    SyncLine line;
    line.clock = Hlc{parts[0].get_int64(), parts[1].get_int64(), std::string(dev->get_string())};
    line.kind = std::string(kind->get_string());
    line.id = std::string(id->get_string());
    if (rec->is_object())
        line.record = std::make_shared<const json::value>(std::move(*rec));
    out.line = std::move(line);
    out.fault = SyncLineFault::None;
    return out;
}

namespace {

template <class T> bool sameRecord(const typename List<T>::Ref& a, const typename List<T>::Ref& b) {
    return a == b || *a == *b;
}

template <class T> std::string recordJson(const T& record) {
    std::string text;
    JsonWriter w(text);
    writeRecord(w, record);
    return text;
}

// Cuts off the equal records at both ends, then matches the middle by id. From [A, B, C, D] to [A,
// C', D] the ends take A and D; C' finds C, differs and is written, and B, left over in the map,
// becomes a removal. A record that merely moved within the list is not reported.
template <class T>
void listChanges(std::string_view kind, const List<T>& before, const List<T>& after,
                 std::vector<RecordChange>& out) {
    if (before.sameAs(after))
        return;
    const std::size_t na = before.size(), nb = after.size();
    std::size_t i = 0;
    while (i < na && i < nb && sameRecord<T>(before.ref(i), after.ref(i)))
        ++i;
    // The bounds leave out what the prefix has matched, so no record is counted from both ends and
    // na - i - j cannot wrap below zero.
    std::size_t j = 0;
    while (j < na - i && j < nb - i && sameRecord<T>(before.ref(na - 1 - j), after.ref(nb - 1 - j)))
        ++j;
    std::unordered_map<std::string_view, const T*> was;
    was.reserve(na - i - j);
    for (std::size_t k = i; k < na - j; ++k)
        was.emplace(before[k].id, &before[k]);
    for (std::size_t k = i; k < nb - j; ++k) {
        const T& now = after[k];
        auto it = was.find(now.id);
        if (it != was.end()) {
            const bool same = it->second == &now || *it->second == now;
            was.erase(it);
            if (same)
                continue;
        }
        out.push_back(RecordChange{kind, now.id, recordJson(now)});
    }
    // Removals in the order the records stood, so that every run writes the same lines.
    for (std::size_t k = i; k < na - j; ++k)
        if (was.erase(before[k].id) > 0)
            out.push_back(RecordChange{kind, before[k].id, std::nullopt});
}

bool knownKind(std::string_view kind) {
    return kind == SYNC_CLIENT || kind == SYNC_PROJECT || kind == SYNC_TASK || kind == SYNC_ENTRY ||
           kind == SYNC_PLAN || kind == SYNC_DEVICE;
}

std::string foldKey(std::string_view kind, std::string_view id) {
    std::string key;
    key.reserve(kind.size() + 1 + id.size());
    key += kind;
    // The separator keeps pairs apart that would otherwise join to the same key, such as ab with c
    // and a with bc.
    key += '\n';
    key += id;
    return key;
}

/// Puts the versions of one kind into its list by id, in place of a copy of it.
template <class T>
std::size_t applyToList(List<T>& list, const std::vector<const SyncVersion*>& versions, Millis now) {
    if (versions.empty())
        return 0;
    typename List<T>::Refs refs = list.refs();
    // The keys are views of ids inside the records. The original list keeps its records until it
    // is replaced at the end, so the views stay valid when a slot in refs is emptied or replaced.
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(refs.size() + versions.size());
    for (std::size_t k = 0; k < refs.size(); ++k)
        at.emplace(refs[k]->id, k);
    std::size_t changed = 0;
    bool removed = false;
    for (const SyncVersion* v : versions) {
        auto it = at.find(v->id);
        const bool present = it != at.end() && refs[it->second] != nullptr;
        if (!v->record) {
            if (present) {
                // The slot is emptied, not erased, because erasing would shift the positions that
                // at holds; the nulls go in one pass after the loop.
                refs[it->second] = nullptr;
                removed = true;
                ++changed;
            }
            continue;
        }
        std::optional<T> record = readRecord<T>(*v->record, now);
        // A record this version cannot read is left as the ledger has it; its line stays
        // in the log for a version that can.
        if (!record)
            continue;
        if (present) {
            if (*refs[it->second] == *record)
                continue;
            refs[it->second] = std::make_shared<const T>(std::move(*record));
        } else {
            refs.push_back(std::make_shared<const T>(std::move(*record)));
            at.insert_or_assign(std::string_view(refs.back()->id), refs.size() - 1);
        }
        ++changed;
    }
    if (changed == 0)
        return 0;
    if (removed)
        std::erase(refs, nullptr);
    list = List<T>(std::move(refs));
    return changed;
}

// With end at 100, a break from 80 to 120 becomes 80 to 100, an open one from 90 is closed at 100,
// and one that starts at 100 is dropped.
std::vector<Break> breaksEndedAt(const std::vector<Break>& breaks, Millis end) {
    std::vector<Break> out;
    for (Break b : breaks) {
        if (b.from >= end)
            continue;
        if (!b.to || *b.to > end)
            b.to = end;
        out.push_back(std::move(b));
    }
    return out;
}

template <class T> std::vector<std::string> recordTexts(const List<T>& list) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const T& r : list)
        texts.push_back(recordJson(r));
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

std::vector<RecordChange> recordChanges(const Database& before, const Database& after) {
    std::vector<RecordChange> out;
    listChanges(SYNC_CLIENT, before.clients, after.clients, out);
    listChanges(SYNC_PROJECT, before.projects, after.projects, out);
    listChanges(SYNC_TASK, before.tasks, after.tasks, out);
    listChanges(SYNC_ENTRY, before.entries, after.entries, out);
    listChanges(SYNC_PLAN, before.plans, after.plans, out);
    return out;
}

const SyncVersion* SyncFold::take(SyncLine line) {
    // A line that loses still moves the newest clock, and this has to run before line.clock is
    // moved from below.
    if (!m_newest || line.clock > *m_newest)
        m_newest = line.clock;
    auto [it, inserted] = m_latest.try_emplace(foldKey(line.kind, line.id));
    SyncVersion& v = it->second;
    if (!inserted && v.clock >= line.clock)
        return nullptr;
    // Counted when the record is first seen, so further lines for the same unknown kind and id do
    // not raise the number.
    if (inserted && !knownKind(line.kind))
        ++m_unknown;
    v.clock = std::move(line.clock);
    v.kind = std::move(line.kind);
    v.id = std::move(line.id);
    v.record = std::move(line.record);
    // The map does not move its values when it grows, so the pointer outlives later calls; a newer
    // line for the same record changes what it points to.
    return &v;
}

const SyncVersion* SyncFold::latest(std::string_view kind, std::string_view id) const {
    auto it = m_latest.find(foldKey(kind, id));
    return it == m_latest.end() ? nullptr : &it->second;
}

void SyncFold::forEach(const std::function<void(const SyncVersion&)>& visit) const {
    for (const auto& kv : m_latest)
        visit(kv.second);
}

std::vector<TimerStopped> keepOneTimer(Database& db, const SyncFold& fold) {
    std::vector<std::size_t> running;
    for (std::size_t k = 0; k < db.entries.size(); ++k)
        if (!db.entries[k].end)
            running.push_back(k);
    if (running.size() < 2)
        return {};
    std::size_t keep = running.front();
    for (std::size_t k : running) {
        const Entry& e = db.entries[k];
        const Entry& best = db.entries[keep];
        if (e.start > best.start || (e.start == best.start && e.id > best.id))
            keep = k;
    }
    const Entry& kept = db.entries[keep];
    auto deviceOf = [&](const Id& id) {
        const SyncVersion* v = fold.latest(SYNC_ENTRY, id);
        return v ? v->clock.device : std::string();
    };
    const std::string keptOn = deviceOf(kept.id);
    const Millis at = kept.start;
    std::vector<TimerStopped> stopped;
    List<Entry>::Refs refs = db.entries.refs();
    for (std::size_t k : running) {
        if (k == keep)
            continue;
        Entry e = *refs[k];
        // The kept entry has the latest start, so the others end there: starts at 9:00 and 10:00
        // give 9:00-10:00, and two equal starts leave a zero-length entry.
        const Millis end = std::max(e.start, at);
        e.end = end;
        e.breaks = breaksEndedAt(e.breaks, end);
        // Taken from the records, not from the local time, so that computers holding the same
        // entries arrive at the same record. The max keeps updatedAt from going back.
        e.updatedAt = std::max(e.updatedAt, end);
        stopped.push_back(TimerStopped{e.id, deviceOf(e.id), keptOn, end});
        refs[k] = std::make_shared<const Entry>(std::move(e));
    }
    db.entries = List<Entry>(std::move(refs));
    return stopped;
}

SyncApplied applySyncVersions(const Db& db, const std::vector<const SyncVersion*>& versions,
                              const SyncFold& fold, Millis now) {
    std::vector<const SyncVersion*> clients, projects, tasks, entries, plans;
    std::unordered_set<const SyncVersion*> seen;
    for (const SyncVersion* v : versions) {
        // SyncFold::take returns null for a line that lost, and the same pointer again when one
        // record gets two newer lines in a row, so both are filtered out here.
        if (!v || !seen.insert(v).second)
            continue;
        if (v->kind == SYNC_ENTRY)
            entries.push_back(v);
        else if (v->kind == SYNC_PROJECT)
            projects.push_back(v);
        else if (v->kind == SYNC_TASK)
            tasks.push_back(v);
        else if (v->kind == SYNC_CLIENT)
            clients.push_back(v);
        else if (v->kind == SYNC_PLAN)
            plans.push_back(v);
    }
    auto next = std::make_shared<Database>(*db);
    SyncApplied out;
    out.changed += applyToList(next->clients, clients, now);
    out.changed += applyToList(next->projects, projects, now);
    out.changed += applyToList(next->tasks, tasks, now);
    out.changed += applyToList(next->entries, entries, now);
    out.changed += applyToList(next->plans, plans, now);
    if (!entries.empty())
        out.stopped = keepOneTimer(*next, fold);
    if (out.changed == 0 && out.stopped.empty()) {
        out.db = db;
        return out;
    }
    out.db = std::move(next);
    return out;
}

SyncApplied applySyncFold(const Db& db, const SyncFold& fold, Millis now) {
    std::vector<const SyncVersion*> all;
    all.reserve(fold.size());
    // The fold's map has no set order, so without the sort below new records could join the lists
    // in a different order on different computers.
    fold.forEach([&](const SyncVersion& v) { all.push_back(&v); });
    // Records new to the ledger join their lists in the order they were made.
    std::sort(all.begin(), all.end(),
              [](const SyncVersion* a, const SyncVersion* b) { return a->clock < b->clock; });
    return applySyncVersions(db, all, fold, now);
}

std::optional<std::string> timerStopLine(const Database& db, const TimerStopped& stopped,
                                         const SyncFold& fold) {
    const SyncVersion* version = fold.latest(SYNC_ENTRY, stopped.entryId);
    const Entry* entry = db.entries.findWhere([&](const Entry& e) { return e.id == stopped.entryId; });
    if (!version || !entry)
        return std::nullopt;
    // A stopped version at (5000, 2) from device b gives (5000, 3, !timer). A next change by b in
    // that millisecond reads (5000, 3, b) and still wins, because ! sorts before b. Make the line
    // before the fold takes it: afterwards latest is the stop itself and the counter would rise
    // once more.
    const Hlc clock{version->clock.wall, version->clock.counter + 1, std::string(SYNC_STOP_DEVICE)};
    return writeSyncLine(clock, SYNC_ENTRY, entry->id, recordJson(*entry));
}

bool sameRecords(const Database& a, const Database& b) {
    return recordTexts(a.clients) == recordTexts(b.clients) &&
           recordTexts(a.projects) == recordTexts(b.projects) &&
           recordTexts(a.tasks) == recordTexts(b.tasks) && recordTexts(a.entries) == recordTexts(b.entries) &&
           recordTexts(a.plans) == recordTexts(b.plans);
}

} // namespace hourglen
