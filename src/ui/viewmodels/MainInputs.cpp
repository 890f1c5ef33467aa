/*
 * Turns the document and a clock reading into the names and words the main page shows. Titles fall
 * back in steps, from task to project to a fixed word, and the running entry's record is built on
 * top of them. Nothing here keeps state, so results depend on the arguments and, for dates, on the
 * local time zone.
 */
#include "MainInputs.h"

#include "domain/catalogue.h"
#include "domain/time.h"

#include <array>

namespace hourglen::ui {

const Project* projectOf(const Names& names, const Id& projectId) {
    return findById(names.projects, projectId);
}

const Task* taskOf(const Names& names, const Nullable<Id>& taskId) {
    if (!taskId)
        return nullptr;
    return findById(names.tasks, *taskId);
}

// An id that is set but matches no task is treated like a missing one, so the title drops to the
// project's name.
std::string titleOf(const Names& names, const Entry& entry) {
    if (const Task* task = taskOf(names, entry.taskId))
        return task->name;
    if (const Project* project = projectOf(names, entry.projectId))
        return project->name;
    return "Untitled";
}

HeroInputs heroInputs(const Database& db, const Entry* running, Millis now) {
    HeroInputs in;
    in.now = now;
    // Without a running entry only `now` is filled in.
    if (!running)
        return in;
    in.running = *running;
    in.title = titleOf(db, *running);
    const Project* project = projectById(db, running->projectId);
    const Task* task = taskById(db, running->taskId);
    // The line under the title stays empty when there is no task to name a project under.
    if (project && task)
        in.project = project->name;
    return in;
}

std::string projectsNote(const Database& db) {
    int projects = 0;
    int tasks = 0;
    for (const Project& p : db.projects)
        projects += p.archived ? 0 : 1;
    for (const Task& t : db.tasks)
        tasks += t.archived ? 0 : 1;
    // The singular is used for exactly one task, so an empty catalogue reads "0 · 0 tasks".
    return std::to_string(projects) + " \u00b7 " + std::to_string(tasks) + (tasks == 1 ? " task" : " tasks");
}

std::string periodName(Period period) {
    switch (period) {
    case Period::Today:
        return "Today";
    case Period::Week:
        return "This week";
    case Period::All:
        break;
    }
    return "All time";
}

std::string dayAndMonth(Millis ts) {
    static constexpr std::array<const char*, 12> MONTHS = {"January",   "February", "March",    "April",
                                                           "May",       "June",     "July",     "August",
                                                           "September", "October",  "November", "December"};
    const LocalTime t = localTime(ts);
    // Months count from 1 and the array from 0, so October, month 10, reads index 9; `month` has
    // to lie in 1 to 12.
    return std::to_string(t.day) + " " + MONTHS[std::size_t(t.month - 1)];
}

} // namespace hourglen::ui
