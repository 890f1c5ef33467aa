#pragma once

#include "Derived.h"

#include "domain/plans.h"
#include "domain/types.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hourglen::ui {

// What the main page's views are handed: plain records worked out from the document and the
// clocks, so that no view looks into the ledger. The lists are the document's own, shared, so
// a view tells an unchanged one by identity.

/// The projects and tasks that name entries.
struct Names {
    List<Project> projects;
    List<Task> tasks;

    bool sameAs(const Names& other) const {
        return projects.sameAs(other.projects) && tasks.sameAs(other.tasks);
    }
};

const Project* projectOf(const Names& names, const Id& projectId);
const Task* taskOf(const Names& names, const Nullable<Id>& taskId);
/// The task's name, else the project's, else "Untitled".
std::string titleOf(const Names& names, const Entry& entry);

/// The running timer: the entry that runs or is paused (none: nothing runs), named.
struct HeroInputs {
    std::optional<Entry> running;
    std::string title;   ///< the task's name, else the project's, else "Untitled"
    std::string project; ///< the project's name under a task's title; empty without a task
    Millis now = 0;
};

/// The catalogue: every project and task (archived ones are not shown) and which projects
/// are open.
struct ProjectListInputs {
    Names catalogue;
    std::map<Id, bool> expanded;
};

/// Today's entries in the order shown, with the names they are shown by, measured at `now`.
struct EntryListInputs {
    std::vector<List<Entry>::Ref> entries;
    Names names;
    Millis now = 0;
};

/// What the page shows that follows the document alone.
struct MainDocumentInputs {
    HeroInputs hero;
    ProjectListInputs projects;
    std::string projectsNote; ///< "3 · 5 tasks"
    bool anyEntries = false;  ///< Analyse and Export have something to work on
    bool darkTheme = false;
};

/// What the page shows that follows the document and the day.
struct MainDayInputs {
    EntryListInputs entries;
    std::string entriesNote; ///< how many entries today has
    Period period = Period::Today;
    TotalsTable totals; ///< the period's
    std::string issue;  ///< "2026.10.08"
    std::string periodName;
    std::string planNote; ///< "w/c 5 October"
    Millis day = 0;       ///< the moment the footer dates
};

/// What moves while an entry runs.
struct MainFigures {
    Millis now = 0;
    Millis todayTotal = 0;
    std::map<Id, Millis> todayPerProject;
    Coverage coverage;
};

/// The running timer's record: `running` is the document's running entry, or none.
HeroInputs heroInputs(const Database& db, const Entry* running, Millis now);
/// The section's note under "Projects": unarchived projects and tasks, "3 · 1 task".
std::string projectsNote(const Database& db);
/// The totals' period as the masthead names it: "Today", "This week", "All time".
std::string periodName(Period period);
/// Day and month, in English whatever the system's language: "6 October".
std::string dayAndMonth(Millis ts);

} // namespace hourglen::ui
