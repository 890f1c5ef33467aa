/*
 * Turns a parsed first-generation backup into a new ledger and a report of what was kept, changed
 * or dropped. extractV1 gathers four lists of raw JSON items; migrateV1 then builds projects and
 * tasks from them before it reads the entries, because entries find their project and task through
 * maps from old ids to new ones that the earlier passes fill. The small readers at the top answer
 * a missing member and one of the wrong type alike, with null or nothing, so a damaged item falls
 * back to a default or is skipped rather than throwing.
 */
#include "migrate.h"

#include "ids.h"
#include "json.h"
#include "text.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace hourglen {

namespace json = boost::json;

namespace {

constexpr std::string_view V1_FORMAT = "time-tracker-backup";
constexpr std::string_view UNCATEGORISED = "Uncategorised";
constexpr std::string_view RECOVERED = "Recovered";
constexpr std::string_view NO_NAME = "category had no name";
constexpr std::string_view NO_START = "entry had no usable start time";
constexpr std::string_view ENDED_BEFORE_START = "entry ended before it started";
// Shortfalls of a second or less are rounding in the old counter, not paused time.
constexpr Millis RECONCILE_SLACK_MS = 1000;
// The widest instant a clock can show; larger numbers are not times.
constexpr double TIME_LIMIT = 8.64e15;

// Null both for a value that is no object and for an absent key, so calls can be chained with the
// readers below. The pointer leads into `v` and lasts no longer than it does.
const json::value* member(const json::value& v, std::string_view key) {
    if (!v.is_object())
        return nullptr;
    return v.get_object().if_contains(key);
}

// Numbers held as text are not converted. Integers beyond 2^53 are rounded to the nearest double.
std::optional<double> finiteNumber(const json::value* v) {
    if (!v)
        return std::nullopt;
    double d;
    switch (v->kind()) {
    case json::kind::int64:
        d = static_cast<double>(v->get_int64());
        break;
    case json::kind::uint64:
        d = static_cast<double>(v->get_uint64());
        break;
    case json::kind::double_:
        d = v->get_double();
        break;
    default:
        return std::nullopt;
    }
    // NaN and infinity must stop here, since std::llround has no defined result for them.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// An instant: a finite number within the range of clock time, to the nearest millisecond.
std::optional<Millis> timeOf(const json::value* v) {
    auto d = finiteNumber(v);
    if (!d || std::abs(*d) > TIME_LIMIT)
        return std::nullopt;
    return static_cast<Millis>(std::llround(*d));
}

// A duration: a finite number, held within the range of clock time so sums cannot overflow.
std::optional<Millis> durationOf(const json::value* v) {
    auto d = finiteNumber(v);
    if (!d)
        return std::nullopt;
    // Unlike timeOf, an oversized number is held at the limit instead of refused: 1e300 becomes
    // 8.64e15. Negative values pass through.
    return static_cast<Millis>(std::llround(std::clamp(*d, -TIME_LIMIT, TIME_LIMIT)));
}

const json::string* stringOf(const json::value* v) {
    return v && v->is_string() ? &v->get_string() : nullptr;
}

// The first generation's ids were looked up in maps keyed by the value itself: a value
// counts as set when it is truthy, and only strings, numbers and true can match another.
struct IdKey {
    // Kept apart from `key` because a value can be set and still match nothing; migrateV1 then
    // does not fall back to the entry's other id.
    bool set = false;
    std::optional<std::string> key;
};

IdKey idKey(const json::value* v) {
    if (!v)
        return {};
    switch (v->kind()) {
    case json::kind::string:
        if (v->get_string().empty())
            return {};
        // The letter in front keeps types apart: the string "15" gives "s15" and the number 15
        // gives "n15", so they never match.
        return {true, "s" + std::string(v->get_string())};
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: {
        // All three number kinds go through double, so 15 and 15.0 give the same key.
        auto d = finiteNumber(v);
        if (!d || *d == 0)
            return {};
        return {true, "n" + formatNumber(*d)};
    }
    case json::kind::bool_:
        if (!v->get_bool())
            return {};
        return {true, std::string("btrue")};
    case json::kind::null:
        return {};
    default:
        // Objects and arrays end up here.
        return {true, std::nullopt}; // set, but equal to nothing else
    }
}

// UTF-8 text as UTF-16 code units, for sorting as the stored format's strings sort.
std::u16string utf16Units(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // The loop has no step of its own: decodeUtf8At moves `i` past the character it reads.
        char32_t cp = decodeUtf8At(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // A code point past U+FFFF becomes a surrogate pair. For U+1F600 the remainder is
            // 0xF600, which gives 0xD83D and then 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

struct Collection {
    std::string_view dataKey; ///< under `data`; empty when the file has none
    std::string_view rawKey;
    std::string_view label;
};

// A non-empty list under `data` wins; otherwise the raw capture is tried. The items are copied, so
// the result does not depend on `backup` staying alive.
std::vector<json::value> extractOne(const json::value& backup, const Collection& c,
                                    std::vector<std::string>& warnings) {
    const json::value* data = member(backup, "data");
    const json::value* parsed = data && !c.dataKey.empty() ? member(*data, c.dataKey) : nullptr;
    // A null counts as absent, here and for the raw value below.
    if (parsed && parsed->is_null())
        parsed = nullptr;
    const json::array* parsedList = parsed && parsed->is_array() ? &parsed->get_array() : nullptr;
    if (parsedList && !parsedList->empty())
        return {parsedList->begin(), parsedList->end()};

    const json::value* rawStore = member(backup, "rawLocalStorage");
    const json::value* raw = rawStore ? member(*rawStore, c.rawKey) : nullptr;
    if (raw && raw->is_null())
        raw = nullptr;
    std::optional<json::value> rawValue;
    if (raw) {
        // The capture normally holds each value as JSON text, which is parsed here; anything else
        // is taken as it stands. Text that does not parse leaves `rawValue` empty.
        if (raw->is_string())
            rawValue = parseJson(raw->get_string());
        else
            rawValue = *raw;
    }

    if (rawValue && rawValue->is_array()) {
        const json::array& list = rawValue->get_array();
        // Only a `data` list that was present but empty makes this a recovery worth telling. With
        // no such list the raw items are used silently, as happens for the legacy tasks.
        if (parsedList && !list.empty())
            warnings.push_back("Recovered " + std::to_string(list.size()) + " " + std::string(c.label) +
                               " from the raw localStorage capture.");
        return {list.begin(), list.end()};
    }
    // A collection found in neither place gives an empty list and no warning.
    if (!parsed && raw)
        warnings.push_back("Could not read " + std::string(c.label) +
                           " — the stored value was not valid JSON.");
    return {}; // the parsed list, when there is one, is empty here
}

} // namespace

bool looksLikeV1Backup(const json::value& value) {
    if (!value.is_object())
        return false;
    const json::object& o = value.get_object();
    const json::value* format = o.if_contains("format");
    if (format && format->is_string() && format->get_string() == V1_FORMAT)
        return true;
    // Only the presence of a key counts, not its type, and a different `format` does not rule the
    // file out.
    return o.contains("categories") || o.contains("entries") || o.contains("rawLocalStorage");
}

// The calls run in the order their warnings should appear. Legacy tasks have no key under `data`,
// so they can come only from the raw capture.
V1Collections extractV1(const json::value& backup) {
    V1Collections out;
    out.categories = extractOne(backup, {"categories", "categories", "categories"}, out.warnings);
    out.entries = extractOne(backup, {"entries", "entries", "entries"}, out.warnings);
    out.members = extractOne(backup, {"members", "members", "people"}, out.warnings);
    out.legacyTasks = extractOne(backup, {"", "tasks", "legacy tasks"}, out.warnings);
    return out;
}

// `now` stands in for missing creation times, closes the open segment of a running timer and
// stamps each entry's update time.
MigrationResult migrateV1(const json::value& backup, Millis now) {
    V1Collections v1 = extractV1(backup);
    MigrationReport report;
    report.warnings = std::move(v1.warnings);

    List<Project>::Refs projects;
    List<Task>::Refs tasks;
    // The first two maps go from an old id's key to the new id; the third goes from a new task id
    // to its new project id. Subcategories and legacy tasks share `taskOfId`.
    std::map<std::string, Id> projectOfCategory;
    std::map<std::string, Id> taskOfId;
    std::map<Id, Id> projectOfTask;

    auto createdAtOr = [&](const json::value& item) {
        return timeOf(member(item, "createdAt")).value_or(now);
    };
    auto addProject = [&](std::string name, Millis createdAt) {
        Project p;
        p.id = genId("p");
        p.name = std::move(name);
        p.createdAt = createdAt;
        projects.push_back(std::make_shared<const Project>(p));
        ++report.projects;
        return p.id;
    };
    // Subcategories and the old flat tasks without a name are passed over unreported.
    auto addTask = [&](const json::value& item, const Id& projectId) {
        const json::string* name = stringOf(member(item, "name"));
        if (!name)
            return;
        Task t;
        t.id = genId("t");
        t.projectId = projectId;
        t.name = std::string(*name);
        t.createdAt = createdAtOr(item);
        tasks.push_back(std::make_shared<const Task>(t));
        ++report.tasks;
        // A task without a usable id is still created, but no entry can reach it. When an id
        // repeats, both tasks stay and entries go to the later one.
        if (IdKey key = idKey(member(item, "id")); key.key)
            taskOfId[*key.key] = t.id;
        projectOfTask[t.id] = projectId;
    };

    for (const json::value& category : v1.categories) {
        const json::string* name = stringOf(member(category, "name"));
        if (!name) {
            report.skipped.push_back({std::string(NO_NAME), category});
            // This passes over the category's subcategories as well, so entries that point only
            // there are filed under "Recovered".
            continue;
        }
        Id projectId = addProject(std::string(*name), createdAtOr(category));
        if (IdKey key = idKey(member(category, "id")); key.key)
            projectOfCategory[*key.key] = projectId;
        if (const json::value* subs = member(category, "subcategories"); subs && subs->is_array())
            for (const json::value& sub : subs->get_array())
                addTask(sub, projectId);
    }

    if (!v1.legacyTasks.empty()) {
        Id projectId = addProject(std::string(UNCATEGORISED), now);
        for (const json::value& task : v1.legacyTasks)
            addTask(task, projectId);
        report.warnings.push_back("Migrated " + std::to_string(v1.legacyTasks.size()) +
                                  " tasks from the original v1.0 layout.");
    }

    // The set removes duplicates; names found on entries are added to it further down.
    std::set<std::string> people;
    for (const json::value& m : v1.members)
        if (const json::string* name = stringOf(member(m, "name")); name && !name->empty())
            people.emplace(*name);

    std::optional<Id> recovered;
    List<Entry>::Refs entries;
    for (const json::value& item : v1.entries) {
        std::optional<Millis> start = timeOf(member(item, "startTime"));
        if (!item.is_object() || !start) {
            report.skipped.push_back({std::string(NO_START), item});
            continue;
        }

        // The task first: a category could be deleted while its entries lived on.
        Nullable<Id> taskId;
        IdKey taskKey = idKey(member(item, "subcategoryId"));
        // The older `taskId` is read only when `subcategoryId` is unset. A `subcategoryId` that is
        // set but unknown leaves the entry without a task.
        if (!taskKey.set)
            taskKey = idKey(member(item, "taskId"));
        if (taskKey.key)
            if (auto it = taskOfId.find(*taskKey.key); it != taskOfId.end())
                taskId = it->second;

        Id projectId;
        IdKey categoryKey = idKey(member(item, "categoryId"));
        auto category = categoryKey.key ? projectOfCategory.find(*categoryKey.key) : projectOfCategory.end();
        // A known category decides the project; the task's own project is used only when the
        // category cannot be found.
        if (category != projectOfCategory.end()) {
            projectId = category->second;
        } else if (taskId) {
            // The lookup finds an entry every time, because addTask records a project for each
            // task id it puts in `taskOfId`.
            projectId = projectOfTask[*taskId];
        } else {
            // The project and its warning are made once, at the first entry that needs them, so a
            // file without orphans gets neither.
            if (!recovered) {
                recovered = addProject(std::string(RECOVERED), now);
                report.warnings.push_back(
                    "Some entries pointed at categories that no longer existed. They are in "
                    "a project called “Recovered” so you can refile them.");
            }
            projectId = *recovered;
            ++report.orphaned;
        }

        const json::value* endValue = member(item, "endTime");
        // An end that is present but unreadable is not missing: no running time is added for it,
        // yet the entry is still closed at its counted duration below.
        bool endMissing = !endValue || endValue->is_null();
        const json::value* pausedValue = member(item, "isPaused");
        bool paused = pausedValue && pausedValue->is_bool() && pausedValue->get_bool();
        Millis duration = durationOf(member(item, "accumulatedMs")).value_or(0);
        // A running timer's counter lacks the segment still open. With 600000 ms counted and a
        // segment begun 120000 ms before `now`, the duration is 720000. A segment start later than
        // `now` adds nothing.
        if (endMissing && !paused)
            if (auto segment = timeOf(member(item, "segmentStart")))
                duration += std::max<Millis>(0, now - *segment);

        // A timer still running in a backup is finished work: it ends at its counted duration.
        Millis end;
        bool closedHere = false;
        if (auto t = timeOf(endValue)) {
            end = *t;
        } else {
            // A counter run wild must not end the entry beyond any calendar, where it
            // could no longer be read back.
            end = std::min(*start + duration, MAX_INSTANT_MS);
            closedHere = true;
            ++report.closedRunning;
        }
        // This also catches an end computed from a negative counter. An end equal to the start is
        // kept as an entry of zero length.
        if (end < *start) {
            report.skipped.push_back({std::string(ENDED_BEFORE_START), item});
            continue;
        }

        Entry e;
        Millis span = end - *start;
        // The file tells how much time was paused but not when, so the whole shortfall becomes one
        // break at the end. A span of 3600000 with 3000000 counted gives a break over the last
        // 600000 ms. With no positive duration stored, the full span stands.
        if (duration > 0 && span - duration > RECONCILE_SLACK_MS) {
            e.breaks.push_back(Break{end - (span - duration), end, std::nullopt, nullptr});
            ++report.reconciled;
        }
        // Someone named only on an entry, not in the members list, still joins `people`.
        if (const json::string* user = stringOf(member(item, "userName")); user && !user->empty()) {
            people.emplace(*user);
            e.tags.emplace_back(*user);
        }
        e.id = genId("e");
        e.projectId = projectId;
        e.taskId = taskId;
        if (const json::string* note = stringOf(member(item, "note")))
            e.note = std::string(*note);
        e.billable = false;
        e.start = *start;
        e.end = end;
        e.source = EntrySource::Import;
        // An end worked out here, not read from the file, is marked as less certain.
        e.confidence = closedHere ? Confidence::Recalled : Confidence::Logged;
        e.createdAt = *start;
        e.updatedAt = now;
        entries.push_back(std::make_shared<const Entry>(std::move(e)));
        ++report.entries;
    }

    // Stable, so entries with the same start keep their order in the file.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a->start < b->start; });

    report.people.assign(people.begin(), people.end());
    // The set is in byte order, which differs for characters past U+FFFF: U+1F600 sorts after
    // U+FF5E as UTF-8 but before it as UTF-16, where it begins with 0xD83D.
    std::stable_sort(
        report.people.begin(), report.people.end(),
        [](const std::string& a, const std::string& b) { return utf16Units(a) < utf16Units(b); });
    // A single person gets no warning, though the name is still a tag on their entries.
    if (report.people.size() > 1)
        report.warnings.push_back("v1 tracked " + std::to_string(report.people.size()) +
                                  " people on one device. v2 is single-user, so each person's name has been "
                                  "kept as a tag on their entries — filter by tag to separate them.");

    // Starting from a copy of the empty ledger gives every member not set below its value for a
    // new ledger.
    auto db = std::make_shared<Database>(*emptyDatabase(now));
    db->projects = List<Project>(std::move(projects));
    db->tasks = List<Task>(std::move(tasks));
    db->entries = List<Entry>(std::move(entries));
    // Copied, not moved, because the report returned below carries the same list.
    db->legacyPeople = report.people;
    return {std::move(db), std::move(report)};
}

} // namespace hourglen
