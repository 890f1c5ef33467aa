/*
 * Derives the window's lists and totals from the document without changing it. EntryReach keeps
 * running maxima of ends and starts; quickPicks uses them to stop early, and its firstReaching
 * gives the position that todaysEntries, timePerProject and totalsFor accept as `first`. Quick
 * picks become menu items through trayPicks, and parsePickId reads a chosen item's id back. Totals
 * go through TotalsTally, which accumulates in the order first seen and sorts only the copy it
 * hands out.
 */
#include "Derived.h"

#include "domain/catalogue.h"
#include "domain/time.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>

namespace hourglen::ui {

namespace {

constexpr std::size_t NEW_USER_PICKS = 4;

// The keys view the projects' own ids and the values point into the document, so the map holds
// only while the document stays unchanged.
std::unordered_map<std::string_view, const Project*> projectsById(const Database& db) {
    std::unordered_map<std::string_view, const Project*> out;
    out.reserve(db.projects.size());
    for (const Project& p : db.projects)
        out.emplace(p.id, &p); // the first of a repeated id wins, as lookups by id do
    return out;
}

std::unordered_map<std::string_view, const Task*> tasksById(const Database& db) {
    std::unordered_map<std::string_view, const Task*> out;
    out.reserve(db.tasks.size());
    for (const Task& t : db.tasks)
        out.emplace(t.id, &t);
    return out;
}

} // namespace

// Walks entries from the latest start down and keeps the first sight of each project and task
// pair, stopping once enough picks are found.
std::vector<QuickPick> quickPicks(const Database& db, const EntryReach* reach) {
    const auto projects = projectsById(db);
    const auto tasks = tasksById(db);

    // Latest start first; of two equal starts, the later in the document. A heap hands them
    // out in that order without sorting years of entries for the few picks wanted.
    const auto later = [&](std::size_t a, std::size_t b) {
        // Heap order puts the greatest on top, so "less" here means an earlier start, or a lower
        // position when starts are equal.
        const Millis sa = db.entries[a].start;
        const Millis sb = db.entries[b].start;
        return sa != sb ? sa < sb : a < b;
    };
    std::vector<std::size_t> heap;
    std::size_t unseen = db.entries.size(); // positions below it are not in the heap yet
    // Without an index that matches these entries, every position goes into the heap at once.
    // Setting `unseen` to zero then also keeps `next` from touching `reach`, which may be null.
    if (!reach || !reach->follows(db.entries)) {
        heap.resize(unseen);
        std::iota(heap.begin(), heap.end(), std::size_t{0});
        std::make_heap(heap.begin(), heap.end(), later);
        unseen = 0;
    }
    // With the latest start up to each position known, entries join the heap from the
    // ledger's end only until none still unseen can start later than the heap's best.
    const auto next = [&]() -> std::optional<std::size_t> {
        for (;;) {
            // The heap's best may go out once no unseen entry starts later. Equality is enough,
            // since unseen positions are lower and lose ties. With starts 9, 12, 10, position 2
            // (10) joins first, but the unseen maximum is 12, so position 1 joins too; the maximum
            // left is 9, and position 1 goes out first.
            if (!heap.empty() &&
                (unseen == 0 || db.entries[heap.front()].start >= reach->latestStartUpTo(unseen - 1))) {
                std::pop_heap(heap.begin(), heap.end(), later);
                const std::size_t best = heap.back();
                heap.pop_back();
                return best;
            }
            if (unseen == 0)
                return std::nullopt;
            heap.push_back(--unseen);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    };

    std::vector<QuickPick> picks;
    std::set<std::pair<std::string_view, std::string_view>> taken;
    while (const std::optional<std::size_t> at = next()) {
        const Entry& e = db.entries[*at];
        // No task is its own key: the empty id never names a task.
        const std::string_view taskKey = e.taskId ? std::string_view(*e.taskId) : std::string_view();
        // The pair is marked before the project is checked, so further entries of an archived or
        // missing project are dropped here without another lookup.
        if (!taken.emplace(e.projectId, taskKey).second)
            continue;
        const auto project = projects.find(e.projectId);
        if (project == projects.end() || project->second->archived)
            continue;
        const Task* task = nullptr;
        if (e.taskId)
            if (auto t = tasks.find(*e.taskId); t != tasks.end())
                task = t->second;
        // A task id no longer in the document stays in the pick, but the label falls back to the
        // project's name and `sub` stays empty.
        QuickPick pick{e.projectId, e.taskId, task ? task->name : project->second->name, std::nullopt};
        if (task)
            pick.sub = project->second->name;
        picks.push_back(std::move(pick));
        if (picks.size() == MAX_QUICK_PICKS)
            break;
    }
    // The fallback below also serves a ledger whose entries all belong to archived or missing
    // projects, not just an empty one.
    if (!picks.empty())
        return picks;
    for (const Project& p : db.projects) {
        if (p.archived)
            continue;
        picks.push_back(QuickPick{p.id, std::nullopt, p.name, std::nullopt});
        if (picks.size() == NEW_USER_PICKS)
            break;
    }
    return picks;
}

std::vector<MenuPick> trayPicks(const std::vector<QuickPick>& picks) {
    std::vector<MenuPick> out;
    for (const QuickPick& p : picks) {
        if (out.size() == MAX_TRAY_PICKS)
            break;
        // The bar is written even without a task: "p1|t1" with one, "p1|" without. parsePickId
        // relies on this form.
        std::string id = p.projectId + "|" + p.taskId.value_or(std::string());
        std::string label = p.sub ? p.label + " \u00b7 " + *p.sub : p.label;
        out.push_back(MenuPick{std::move(id), std::move(label)});
    }
    return out;
}

std::optional<std::pair<Id, Nullable<Id>>> parsePickId(std::string_view id) {
    const auto bar = id.find('|');
    // With no bar, `bar` is npos and the whole text is the project, so "p1" and "p1|" both mean no
    // task. Only the first bar splits; later ones stay in the task id.
    const std::string_view project = id.substr(0, bar);
    if (project.empty())
        return std::nullopt;
    Nullable<Id> task;
    if (bar != std::string_view::npos && bar + 1 < id.size())
        task = Id(id.substr(bar + 1));
    return std::make_pair(Id(project), std::move(task));
}

std::optional<std::string> labelOf(const Database& db, const Entry& entry) {
    if (const Task* task = taskById(db, entry.taskId))
        return task->name;
    if (const Project* project = projectById(db, entry.projectId))
        return project->name;
    return std::nullopt;
}

std::string titleOf(const Database& db, const Entry& entry) {
    return labelOf(db, entry).value_or("Untitled");
}

std::string trayKey(const Entry* running) {
    if (!running)
        return {};
    // The entry's times are left out, so the key stays equal while the clock merely ticks and
    // changes on a pause, a resume or another entry.
    return running->id + "|" + std::to_string(running->breaks.size()) + "|" +
           (isPaused(*running) ? "p" : "r");
}

// Keeps the index for the leading entries whose references are unchanged and recomputes the rest,
// so a change near the ledger's end costs little.
void EntryReach::update(const List<Entry>& entries) {
    if (follows(entries))
        return;
    const auto& now = entries.refs();
    const auto& was = m_entries.refs();
    std::size_t same = 0;
    const std::size_t common = std::min(now.size(), std::min(was.size(), m_latest->size()));
    while (same < common && now[same] == was[same])
        ++same;
    // Another copy still reads this vector, so the kept prefix moves to a fresh one before
    // anything is cut or appended.
    if (m_latest.use_count() > 1)
        m_latest = std::make_shared<std::vector<Latest>>(m_latest->begin(),
                                                         m_latest->begin() + std::ptrdiff_t(same));
    std::vector<Latest>& latest = *m_latest;
    latest.resize(same);
    // The running maxima continue from the last kept position; with nothing kept they start below
    // every time.
    Latest upTo = same > 0 ? latest.back() : Latest{MINUS_INFINITY, MINUS_INFINITY};
    for (std::size_t i = same; i < now.size(); ++i) {
        const Entry& e = *now[i];
        // A running entry counts as ending at the largest value, so from its position on every
        // moment is reached and firstReaching never skips it.
        upTo.end = std::max(upTo.end, e.end.value_or(std::numeric_limits<Millis>::max()));
        upTo.start = std::max(upTo.start, e.start);
        latest.push_back(upTo);
    }
    m_entries = entries;
}

// The stored ends are running maxima and never fall, which the binary search needs. Ends 10, 8, 12
// are stored as 10, 10, 12: for 11 the answer is position 2, for 9 it is position 0.
std::size_t EntryReach::firstReaching(Millis t) const {
    const std::vector<Latest>& latest = *m_latest;
    return std::size_t(std::lower_bound(latest.begin(), latest.end(), t,
                                        [](const Latest& l, Millis v) { return l.end < v; }) -
                       latest.begin());
}

std::vector<List<Entry>::Ref> todaysEntries(const Database& db, Millis coarse, std::size_t first) {
    const Millis midnight = startOfDay(coarse);
    std::vector<List<Entry>::Ref> out;
    // `first` is clamped because an iterator must not be moved beyond the end.
    for (auto it = db.entries.begin() + std::ptrdiff_t(std::min(first, db.entries.size()));
         it != db.entries.end(); ++it) {
        const Entry& e = *it;
        const Millis end = e.end.value_or(coarse);
        if (end >= midnight && e.start < coarse + 1)
            out.push_back(it.ref());
    }
    // The sort is stable, so entries with the same start keep their document order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->start > b->start; });
    return out;
}

std::map<Id, Millis> timePerProject(const Database& db, Millis dayStart, Millis now, bool withRunning,
                                    std::size_t first) {
    std::map<Id, Millis> out;
    for (std::size_t i = first; i < db.entries.size(); ++i) {
        const Entry& e = db.entries[i];
        if (!withRunning && isRunning(e))
            continue;
        // Only the part of the entry inside the day counts, so one that crosses midnight gives
        // each day its own share.
        const Millis ms = msWithin(e, dayStart, dayStart + DAY, now);
        if (ms > 0)
            out[e.projectId] += ms;
    }
    return out;
}

Millis periodStart(Period period, Millis coarse, int weekStartsOn) {
    switch (period) {
    case Period::Today:
        return startOfDay(coarse);
    case Period::Week:
        return startOfWeek(coarse, weekStartsOn);
    case Period::All:
        break;
    }
    // All time has no lower bound, so no entry is cut at its start.
    return MINUS_INFINITY;
}

// An entry with no time inside the range yields nothing positive, which the tally ignores, so it
// creates no empty row.
TotalsTable totalsFor(const Database& db, Millis from, Millis to, Millis now, std::size_t first) {
    TotalsTally tally(db);
    for (std::size_t i = first; i < db.entries.size(); ++i)
        tally.add(db.entries[i], msWithin(db.entries[i], from, to, now));
    return tally.table();
}

TotalsTally::TotalsTally(const Database& db)
    : m_projects(projectsById(db))
    , m_tasks(tasksById(db)) {
}

// Row keys and the remembered last ids are views into the entries passed in, so those entries,
// like the document, must outlive the tally's use.
void TotalsTally::add(const Entry& e, Millis ms) {
    if (ms <= 0)
        return;
    m_table.total += ms;
    const Nullable<std::string_view> taskKey =
        e.taskId ? Nullable<std::string_view>(*e.taskId) : Nullable<std::string_view>();
    if (m_lastProject && *m_lastProject == e.projectId) {
        // The outer optional says whether a task was remembered at all, the inner one whether that
        // entry had a task; "no task" can therefore repeat and take the shortcut too.
        if (m_lastTask && *m_lastTask == taskKey) {
            TotalRow& r = m_table.rows[m_lastRow];
            r.ms += ms;
            r.children[m_lastChild].ms += ms;
            return;
        }
    } else {
        const auto project = m_projects.find(e.projectId);
        const bool gone = project == m_projects.end();
        // All missing projects share one row, whatever their ids.
        const std::string_view rowId = gone ? GONE_PROJECT_ID : std::string_view(e.projectId);
        auto [row, fresh] = m_rowAt.emplace(rowId, m_table.rows.size());
        if (fresh) {
            m_table.rows.push_back(TotalRow{
                std::string(rowId), gone ? std::string(DELETED_PROJECT_NAME) : project->second->name, 0, {}});
            // `m_childAt` runs parallel to the rows, so each new row needs its own child map at
            // the same index.
            m_childAt.emplace_back();
        }
        m_lastProject = std::string_view(e.projectId);
        m_lastRow = row->second;
        m_lastTask.reset();
    }
    TotalRow& r = m_table.rows[m_lastRow];
    r.ms += ms;
    const Task* task = nullptr;
    if (e.taskId)
        if (auto t = m_tasks.find(*e.taskId); t != m_tasks.end())
            task = t->second;
    // A task id the document no longer holds is counted together with entries that have no task.
    const std::string_view childId = task ? std::string_view(task->id) : NO_TASK_ID;
    auto [child, newChild] = m_childAt[m_lastRow].emplace(childId, r.children.size());
    if (newChild)
        r.children.push_back(
            TotalChild{std::string(childId), task ? task->name : std::string(NO_TASK_NAME), 0});
    r.children[child->second].ms += ms;
    m_lastTask = taskKey;
    m_lastChild = child->second;
}

TotalsTable TotalsTally::table() const {
    // Sorting works on a copy because the tally's maps store positions in `m_table`; reordering
    // that would send later amounts to the wrong rows.
    TotalsTable table = m_table;
    const auto byTime = [](const auto& a, const auto& b) { return a.ms > b.ms; };
    for (TotalRow& r : table.rows)
        std::stable_sort(r.children.begin(), r.children.end(), byTime);
    std::stable_sort(table.rows.begin(), table.rows.end(), byTime);
    return table;
}

std::string issueNumber(Millis ts) {
    const LocalTime t = localTime(ts);
    // Three ints of up to eleven characters, two dots and the terminator need 36 bytes, so nothing
    // is cut off.
    char text[40];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", t.year, t.month, t.day);
    return text;
}

} // namespace hourglen::ui
