/*
 * Turns the ledger into text to be saved: two CSV reports and a JSON backup. Both reports build
 * lookup maps over the document, gather their rows and pass the cells through appendRow and
 * appendCsvCell, so quoting lives in one place. The maps and name lists hold views and pointers
 * into the Database, which must stay unchanged until the report is returned. A backup takes two
 * steps: toBackup fills in the timestamp and counts, then serializeBackup or writeBackup renders
 * the result through one shared routine. Timestamps and date stamps are worked out in UTC by
 * integer arithmetic, without asking the time zone.
 */
#include "exports.h"

#include "catalogue.h"
#include "document.h"
#include "json.h"
#include "time.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace hourglen {

namespace {

// The three bytes of U+FEFF in UTF-8, by which spreadsheet programs recognise the encoding.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Keys are views of the items' own ids and values point at the items, so the list must outlive the
// index and not be changed meanwhile.
template <class T> std::unordered_map<std::string_view, const T*> indexById(const List<T>& list) {
    std::unordered_map<std::string_view, const T*> index;
    index.reserve(list.size());
    for (const T& item : list)
        index.try_emplace(item.id, &item); // the first of a repeated id wins, as a lookup by id would
    return index;
}

template <class T>
const T* lookup(const std::unordered_map<std::string_view, const T*>& index, std::string_view id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

// Writes no line break. Callers put one before each row after the header, which is why the text
// ends without one.
void appendRow(std::string& out, std::initializer_list<std::string_view> cells) {
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first)
            out += ',';
        first = false;
        appendCsvCell(out, cell);
    }
}

// Whole hours, a colon and whole minutes; the minutes are cut, not rounded.
std::string hoursAndMinutes(Millis ms) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(ms / HOUR),
                  static_cast<long long>((ms % HOUR) / MINUTE));
    return buf;
}

// Rounds towards minus infinity where plain division rounds towards zero. For ts = -1, one
// millisecond before 1970, this gives day -1, so the remainder isoTimestamp takes stays within 0
// to DAY - 1 and reads 23:59:59.999.
Millis floorDiv(Millis a, Millis b) {
    Millis q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    // Moves day zero to 1 March of year 0. With years starting in March the leap day falls at the
    // end, so month lengths follow one formula. Day 0 becomes 719468, which works out below as 1
    // January 1970.
    z += 719468;
    // An era is 400 years, or 146097 days. The adjustment for negative z makes the division round
    // down, keeping doe within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. For day 0, doe is 135080 and yoe 369, which
    // with era 4 gives the March-based year 1969.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March = 0 here. For day 0, doy is 306 and mp 10, which means
    // January.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they need one added: 1969
    // becomes 1970.
    y += m <= 2;
}

} // namespace

// The apostrophe goes inside the quotes: =1+2 becomes "'=1+2". Text starting with a minus sign
// gets one too, negative numbers included.
void appendCsvCell(std::string& out, std::string_view text) {
    out += '"';
    if (!text.empty()) {
        char c = text.front();
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r')
            out += '\'';
    }
    std::size_t from = 0;
    for (std::size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', q + 1)) {
        // Copies up to and including the quote found, then adds a second one, so a"b is written as
        // "a""b". Text between quotes is copied in runs, not character by character.
        out.append(text.substr(from, q + 1 - from));
        out += '"';
        from = q + 1;
    }
    out.append(text.substr(from));
    out += '"';
}

std::string toCSV(const Database& db, Millis now) {
    auto projects = indexById(db.projects);
    auto tasks = indexById(db.tasks);
    auto clients = indexById(db.clients);

    std::vector<const Entry*> entries;
    entries.reserve(db.entries.size());
    for (const Entry& e : db.entries)
        entries.push_back(&e);
    // Sorts pointers, leaving the document as it is. Stability keeps entries with the same start
    // in document order, so repeated exports agree.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return a->start < b->start; });

    std::string out;
    out.reserve(256 + entries.size() * 160);
    out += BOM;
    appendRow(out, {"Date", "Client", "Project", "Task", "Note", "Tags", "Start", "End", "Duration (hours)",
                    "Duration", "Billable", "Source", "Confidence"});

    std::string tags;
    for (const Entry* e : entries) {
        const Project* project = lookup(projects, e->projectId);
        // A missing project, a project without a client and a client id with no match all end as
        // an empty cell, whereas a missing project still gets a placeholder in its own column.
        const Client* client = project && project->clientId ? lookup(clients, *project->clientId) : nullptr;
        const Task* task = e->taskId ? lookup(tasks, *e->taskId) : nullptr;
        tags.clear();
        for (std::size_t i = 0; i < e->tags.size(); ++i) {
            if (i > 0)
                tags += ' ';
            tags += e->tags[i];
        }
        Millis d = entryDuration(*e, now);
        out += '\n';
        // The cells are views, some of them of temporary strings made in this call. Those live
        // until the statement ends, so appendRow may read them but must not keep them.
        appendRow(out, {dayKey(e->start), client ? std::string_view(client->name) : std::string_view(),
                        project ? std::string_view(project->name) : DELETED_PROJECT_NAME,
                        task ? std::string_view(task->name) : std::string_view(), e->note, tags,
                        fmtTimeOfDay(e->start), e->end ? fmtTimeOfDay(*e->end) : std::string("running"),
                        fmtDecimalHours(d), hoursAndMinutes(d), e->billable ? "yes" : "no",
                        toString(e->source), toString(e->confidence)});
    }
    return out;
}

std::string toDailySummaryCSV(const Database& db, Millis now) {
    // Buckets are keyed by project name, so projects are first mapped to their name's number.
    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, std::uint32_t> nameNumbers;
    std::unordered_map<std::string_view, std::uint32_t> projectNames;
    // Gives a name its position in `names`, adding it when new. The size is read before the push,
    // so the number stored is the index the name then gets. Projects sharing a name share a number
    // and therefore a row.
    auto numberOf = [&](std::string_view name) {
        auto [it, made] = nameNumbers.try_emplace(name, static_cast<std::uint32_t>(names.size()));
        if (made)
            names.push_back(name);
        return it->second;
    };
    projectNames.reserve(db.projects.size());
    for (const Project& p : db.projects)
        projectNames.try_emplace(p.id, numberOf(p.name));

    struct Bucket {
        std::string day;
        std::uint32_t name = 0;
        Millis ms = 0;
        long long slices = 0;
    };
    std::vector<Bucket> buckets;
    std::unordered_map<std::uint64_t, std::size_t> byKey; // the date's digits and the name's number
    for (const Entry& e : db.entries) {
        auto project = projectNames.find(e.projectId);
        std::uint32_t name = project != projectNames.end() ? project->second : numberOf(DELETED_PROJECT_NAME);
        for (const DaySegment& slice : splitByDay(e, now)) {
            // Packs day and name into one integer: "2026-10-08" becomes 20261008 in the upper 32
            // bits, the name's number fills the lower 32. Neither part can run into the other.
            std::uint64_t date = 0;
            for (char c : slice.day)
                if (c >= '0' && c <= '9')
                    date = date * 10 + static_cast<std::uint64_t>(c - '0');
            auto [it, made] = byKey.try_emplace((date << 32) | name, buckets.size());
            if (made)
                buckets.push_back(Bucket{slice.day, name, 0, 0});
            Bucket& b = buckets[it->second];
            b.ms += slice.ms;
            // Counts slices, so an entry cut at midnight adds one on both days.
            b.slices += 1;
        }
    }

    std::vector<std::size_t> order(buckets.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // By day, then most time first. The final comparison of indexes settles ties by first
    // appearance, which std::sort alone would leave open.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Bucket& x = buckets[a];
        const Bucket& y = buckets[b];
        if (int c = x.day.compare(y.day); c != 0)
            return c < 0;
        if (x.ms != y.ms)
            return x.ms > y.ms;
        return a < b;
    });

    std::string out;
    out.reserve(64 + buckets.size() * 48);
    out += BOM;
    appendRow(out, {"Date", "Project", "Hours", "Entries"});
    for (std::size_t i : order) {
        const Bucket& b = buckets[i];
        out += '\n';
        appendRow(out, {b.day, names[b.name], fmtDecimalHours(b.ms), std::to_string(b.slices)});
    }
    return out;
}

// `db` must not be null, since its lists are counted here. The counts are taken before the pointer
// is moved into the file.
BackupFile toBackup(Db db, Millis now, Nullable<std::string> timezone) {
    BackupFile file;
    file.exportedAt = isoTimestamp(now);
    file.timezone = std::move(timezone);
    // Counted as the file lists them: elements kept unread are written back too.
    const UnreadableParts* unread = db->unreadable.get();
    file.counts.projects = db->projects.size() + (unread ? unread->projects.size() : 0);
    file.counts.tasks = db->tasks.size() + (unread ? unread->tasks.size() : 0);
    file.counts.entries = db->entries.size() + (unread ? unread->entries.size() : 0);
    file.database = std::move(db);
    return file;
}

namespace {

// Writes the backup into `out`; `afterEntry` as for writeDatabase.
void writeBackupText(std::string& out, const BackupFile& backup, const std::function<void()>& afterEntry) {
    // The writer appends to `out` as it goes, which lets the callback look at the buffer's size
    // and empty it between entries.
    JsonWriter w(out, 2);
    w.beginObject();
    w.key("format");
    w.string(backup.format);
    w.key("formatVersion");
    w.integer(backup.formatVersion);
    w.key("exportedAt");
    w.string(backup.exportedAt);
    w.key("timezone");
    w.nullable(backup.timezone);
    w.key("counts");
    w.beginObject();
    w.key("projects");
    w.integer(static_cast<std::int64_t>(backup.counts.projects));
    w.key("tasks");
    w.integer(static_cast<std::int64_t>(backup.counts.tasks));
    w.key("entries");
    w.integer(static_cast<std::int64_t>(backup.counts.entries));
    w.endObject();
    w.key("database");
    if (backup.database)
        writeDatabase(w, *backup.database, afterEntry);
    else
        w.null();
    w.endObject();
}

} // namespace

std::string serializeBackup(const BackupFile& backup) {
    std::string out;
    // The figures are size estimates that save reallocations; a wrong guess does not change the
    // text.
    out.reserve(1024 + (backup.database ? backup.database->entries.size() * 520 : 0));
    writeBackupText(out, backup, {});
    return out;
}

void writeBackup(const BackupFile& backup, const std::function<void(std::string_view)>& sink) {
    // One buffer of a few hundred kilobytes, handed on and used again: the same memory
    // each time rather than the pages of a whole file touched once.
    constexpr std::size_t PIECE = std::size_t{1} << 18;
    std::string piece;
    // Room for twice the piece size, because the size is checked only after an entry: the buffer
    // passes 262144 bytes by up to one entry before it is handed on.
    piece.reserve(2 * PIECE);
    writeBackupText(piece, backup, [&] {
        if (piece.size() >= PIECE) {
            // The view refers to the reused buffer, so the sink has to write or copy the bytes
            // before it returns.
            sink(piece);
            piece.clear();
        }
    });
    // Hands on what followed the last full piece, including the closing brackets. A small backup
    // arrives in this single call.
    sink(piece);
}

bool isV2Backup(const boost::json::value& value) {
    const boost::json::object* o = value.if_object();
    if (!o)
        return false;
    auto it = o->find("format");
    // The type is tested first because get_string does not check it.
    return it != o->end() && it->value().is_string() && it->value().get_string() == BACKUP_FORMAT;
}

std::string isoTimestamp(Millis ts) {
    // Rounding down keeps the time of day non-negative for instants before 1970 as well.
    Millis days = floorDiv(ts, DAY);
    Millis inDay = ts - days * DAY;
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char date[32];
    // Years outside 0..9999 take the expanded form with a sign and six digits.
    if (y >= 0 && y <= 9999)
        std::snprintf(date, sizeof date, "%04lld-%02u-%02u", y, m, d);
    else
        std::snprintf(date, sizeof date, "%c%06lld-%02u-%02u", y < 0 ? '-' : '+', y < 0 ? -y : y, m, d);
    char out[64];
    std::snprintf(out, sizeof out, "%sT%02lld:%02lld:%02lld.%03lldZ", date,
                  static_cast<long long>(inDay / HOUR), static_cast<long long>(inDay % HOUR / MINUTE),
                  static_cast<long long>(inDay % MINUTE / 1000), static_cast<long long>(inDay % 1000));
    return out;
}

std::string stamp(Millis now) {
    // For years 0 to 9999 the first ten characters are exactly the date.
    return isoTimestamp(now).substr(0, 10);
}

std::string stamp() {
    return stamp(systemNow());
}

std::string csvFileName(std::string_view stamp) {
    return "hourglen-" + std::string(stamp) + ".csv";
}

std::string dailySummaryFileName(std::string_view stamp) {
    return "hourglen-daily-" + std::string(stamp) + ".csv";
}

std::string backupFileName(std::string_view stamp) {
    return "hourglen-backup-" + std::string(stamp) + ".json";
}

std::string packFileName(std::string_view period, std::string_view stamp) {
    return "time-analysis-" + std::string(period) + "-" + std::string(stamp) + ".md";
}

} // namespace hourglen
