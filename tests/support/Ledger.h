#pragma once

#include "domain/time.h"
#include "domain/timer.h"
#include "domain/types.h"

#include <memory>
#include <string>
#include <vector>

namespace hourglen::testing {

// Small builders for the documents tests start from.

/// A local instant: fromLocal with the month 1..12.
inline Millis at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return fromLocal(year, month, day, hour, minute, second);
}

inline Entry makeEntry(std::string id, std::string projectId, Millis start, Nullable<Millis> end,
                       std::vector<Break> breaks = {}) {
    Entry e;
    e.id = std::move(id);
    e.projectId = std::move(projectId);
    e.start = start;
    e.end = end;
    e.breaks = std::move(breaks);
    e.createdAt = start;
    e.updatedAt = start;
    return e;
}

/// An entry on one of its project's tasks, or on the project alone with no task.
inline Entry entryOn(std::string id, std::string projectId, Nullable<Id> task, Millis start,
                     Nullable<Millis> end, std::vector<Break> breaks = {}) {
    Entry e = makeEntry(std::move(id), std::move(projectId), start, end, std::move(breaks));
    e.taskId = std::move(task);
    return e;
}

/// A start on the project alone, now, with no note.
inline StartArgs startOn(Id projectId) {
    StartArgs args;
    args.projectId = std::move(projectId);
    return args;
}

inline Project makeProject(std::string id, std::string name, bool billable = false) {
    Project p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.billable = billable;
    return p;
}

inline Task makeTask(std::string id, std::string projectId, std::string name) {
    Task t;
    t.id = std::move(id);
    t.projectId = std::move(projectId);
    t.name = std::move(name);
    return t;
}

/// A document holding the given records; createdAt and updatedAt are 0.
inline Db makeDb(std::vector<Project> projects, std::vector<Task> tasks, std::vector<Entry> entries) {
    auto db = std::make_shared<Database>();
    auto toList = [](auto items) {
        using T = typename decltype(items)::value_type;
        typename List<T>::Refs refs;
        for (auto& item : items)
            refs.push_back(std::make_shared<const T>(std::move(item)));
        return List<T>(std::move(refs));
    };
    db->projects = toList(std::move(projects));
    db->tasks = toList(std::move(tasks));
    db->entries = toList(std::move(entries));
    return db;
}

} // namespace hourglen::testing
