#include "Derived.h"

#include "domain/time.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>
#include <unordered_map>

namespace hourglen::ui {

namespace {

constexpr std::size_t NEW_USER_PICKS = 4;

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

std::vector<QuickPick> quickPicks(const Database& db) {
    const auto projects = projectsById(db);
    const auto tasks = tasksById(db);

    // Latest start first; of two equal starts, the later in the document.
    std::vector<std::size_t> order(db.entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Millis sa = db.entries[a].start;
        const Millis sb = db.entries[b].start;
        return sa != sb ? sa > sb : a > b;
    });

    std::vector<QuickPick> picks;
    std::set<std::pair<std::string_view, std::string_view>> taken;
    for (std::size_t i : order) {
        const Entry& e = db.entries[i];
        // No task is its own key: the empty id never names a task.
        const std::string_view taskKey = e.taskId ? std::string_view(*e.taskId) : std::string_view();
        if (!taken.emplace(e.projectId, taskKey).second)
            continue;
        const auto project = projects.find(e.projectId);
        if (project == projects.end() || project->second->archived)
            continue;
        const Task* task = nullptr;
        if (e.taskId)
            if (auto t = tasks.find(*e.taskId); t != tasks.end())
                task = t->second;
        QuickPick pick{e.projectId, e.taskId, task ? task->name : project->second->name, std::nullopt};
        if (task)
            pick.sub = project->second->name;
        picks.push_back(std::move(pick));
        if (picks.size() == MAX_QUICK_PICKS)
            break;
    }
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

std::vector<TrayPick> trayPicks(const std::vector<QuickPick>& picks) {
    std::vector<TrayPick> out;
    for (const QuickPick& p : picks) {
        if (out.size() == MAX_TRAY_PICKS)
            break;
        std::string id = p.projectId + "|" + p.taskId.value_or(std::string());
        std::string label = p.sub ? p.label + " \u00b7 " + *p.sub : p.label;
        out.push_back(TrayPick{std::move(id), std::move(label)});
    }
    return out;
}

std::optional<std::pair<Id, Nullable<Id>>> parsePickId(std::string_view id) {
    const auto bar = id.find('|');
    const std::string_view project = id.substr(0, bar);
    if (project.empty())
        return std::nullopt;
    Nullable<Id> task;
    if (bar != std::string_view::npos && bar + 1 < id.size())
        task = Id(id.substr(bar + 1));
    return std::make_pair(Id(project), std::move(task));
}

const Project* projectOf(const Database& db, const Id& projectId) {
    return db.projects.findWhere([&](const Project& p) { return p.id == projectId; });
}

const Task* taskOf(const Database& db, const Nullable<Id>& taskId) {
    if (!taskId)
        return nullptr;
    return db.tasks.findWhere([&](const Task& t) { return t.id == *taskId; });
}

std::optional<std::string> labelOf(const Database& db, const Entry& entry) {
    if (const Task* task = taskOf(db, entry.taskId))
        return task->name;
    if (const Project* project = projectOf(db, entry.projectId))
        return project->name;
    return std::nullopt;
}

std::string titleOf(const Database& db, const Entry& entry) {
    return labelOf(db, entry).value_or("Untitled");
}

std::string trayKey(const Entry* running) {
    if (!running)
        return {};
    return running->id + "|" + std::to_string(running->breaks.size()) + "|" +
           (isPaused(*running) ? "p" : "r");
}

std::vector<List<Entry>::Ref> todaysEntries(const Database& db, Millis coarse) {
    const Millis midnight = startOfDay(coarse);
    std::vector<List<Entry>::Ref> out;
    for (auto it = db.entries.begin(); it != db.entries.end(); ++it) {
        const Entry& e = *it;
        const Millis end = e.end.value_or(coarse);
        if (end >= midnight && e.start < coarse + 1)
            out.push_back(it.ref());
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->start > b->start; });
    return out;
}

std::map<Id, Millis> timePerProject(const Database& db, Millis dayStart, Millis now, bool withRunning) {
    std::map<Id, Millis> out;
    for (const Entry& e : db.entries) {
        if (!withRunning && isRunning(e))
            continue;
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
    return MINUS_INFINITY;
}

TotalsTable totalsFor(const Database& db, Millis from, Millis to, Millis now) {
    const auto projects = projectsById(db);
    const auto tasks = tasksById(db);
    TotalsTable table;
    std::unordered_map<std::string, std::size_t> rowAt;
    std::vector<std::unordered_map<std::string, std::size_t>> childAt;
    for (const Entry& e : db.entries) {
        const Millis ms = msWithin(e, from, to, now);
        if (ms <= 0)
            continue;
        table.total += ms;
        const auto project = projects.find(e.projectId);
        const bool gone = project == projects.end();
        const std::string rowId = gone ? std::string(GONE_PROJECT_ID) : e.projectId;
        auto [row, fresh] = rowAt.emplace(rowId, table.rows.size());
        if (fresh) {
            table.rows.push_back(
                TotalRow{rowId, gone ? std::string(GONE_PROJECT_NAME) : project->second->name, 0, {}});
            childAt.emplace_back();
        }
        TotalRow& r = table.rows[row->second];
        r.ms += ms;
        const Task* task = nullptr;
        if (e.taskId)
            if (auto t = tasks.find(*e.taskId); t != tasks.end())
                task = t->second;
        const std::string childId = task ? task->id : std::string(NO_TASK_ID);
        auto [child, newChild] = childAt[row->second].emplace(childId, r.children.size());
        if (newChild)
            r.children.push_back(TotalChild{childId, task ? task->name : std::string(NO_TASK_NAME), 0});
        r.children[child->second].ms += ms;
    }
    const auto byTime = [](const auto& a, const auto& b) { return a.ms > b.ms; };
    for (TotalRow& r : table.rows)
        std::stable_sort(r.children.begin(), r.children.end(), byTime);
    std::stable_sort(table.rows.begin(), table.rows.end(), byTime);
    return table;
}

std::string issueNumber(Millis ts) {
    const LocalTime t = localTime(ts);
    char text[40];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", t.year, t.month, t.day);
    return text;
}

} // namespace hourglen::ui
