#include "CommandWords.h"
#include "Commands.h"

#include "domain/catalogue.h"
#include "domain/text.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace hourglen {

namespace {

/// How many candidates an error names before it says how many more there are.
constexpr std::size_t MAX_NAMED = 12;

/// "Website/Design": the form the command line takes.
std::string typedName(const Database& db, const Target& t) {
    const Project* p = projectById(db, t.projectId);
    std::string name = p ? p->name : t.projectId;
    if (t.taskId)
        if (const Task* task = taskById(db, *t.taskId))
            name += "/" + task->name;
    return name;
}

std::string nameList(std::vector<std::string> names) {
    std::string out;
    std::size_t shown = std::min(names.size(), MAX_NAMED);
    for (std::size_t i = 0; i < shown; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > shown)
        out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

/// PROJECT/TASK at its longest: two names as long as the window lets them be, and the slash.
constexpr std::size_t MAX_TARGET = 2 * NAME_MAX + 1;

/// Whether the text holds nothing but slashes and white space: no name at all.
bool namesNothing(std::string_view text) {
    for (std::size_t begin = 0;;) {
        std::size_t slash = text.find('/', begin);
        if (!trim(text.substr(begin, slash - begin)).empty())
            return false;
        if (slash == std::string_view::npos)
            return true;
        begin = slash + 1;
    }
}

/// The records in use by their names as typed names are compared, in ledger order, so each
/// name is brought to that form once however many ways the text is cut.
template <class Record>
std::unordered_map<std::string, std::vector<const Record*>> byComparableName(const List<Record>& records) {
    std::unordered_map<std::string, std::vector<const Record*>> out;
    for (const Record& r : records)
        if (!r.archived)
            out[comparableText(r.name)].push_back(&r);
    return out;
}

} // namespace

std::variant<Target, std::string> resolveTarget(const Database& db, std::string_view text) {
    static const std::string NAME_ONE = "Name a project, or a project and its task as PROJECT/TASK.";
    const std::string_view typed = trim(text);
    if (typed.empty())
        return NAME_ONE;
    // Refused before any cutting: the cuts grow with the slashes and each is compared.
    if (cutUtf16(typed, MAX_TARGET).size() < typed.size())
        return "A name is at most " + std::to_string(NAME_MAX) + " characters.";

    // Every way of cutting the text into a project's name and a task's, the whole text (a
    // project alone) first; no project is nameless, so a cut with nothing before it is none.
    std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cuts{{typed, std::nullopt}};
    for (std::size_t i = typed.find('/'); i != std::string_view::npos; i = typed.find('/', i + 1))
        if (!trim(typed.substr(0, i)).empty())
            cuts.emplace_back(typed.substr(0, i), typed.substr(i + 1));

    const auto projectsByName = byComparableName(db.projects);
    const auto tasksByName = byComparableName(db.tasks);
    // Each name typed exactly counts one; those with the most exact names win.
    struct Found {
        Target target;
        int exact = 0;
    };
    std::vector<Found> found;
    auto add = [&found](Target t, int exact) {
        for (Found& f : found)
            if (f.target.projectId == t.projectId && f.target.taskId == t.taskId) {
                f.exact = std::max(f.exact, exact);
                return;
            }
        found.push_back({std::move(t), exact});
    };
    // The first project found whose task was not, for the message when nothing matches.
    const Project* taskless = nullptr;
    std::string_view tasklessPart;
    for (const auto& [projectPart, taskPart] : cuts) {
        auto ps = projectsByName.find(comparableText(projectPart));
        if (ps == projectsByName.end())
            continue;
        const std::vector<const Task*>* named = nullptr;
        if (taskPart) {
            if (auto ts = tasksByName.find(comparableText(*taskPart)); ts != tasksByName.end())
                named = &ts->second;
            if (!taskless) {
                taskless = ps->second.front();
                tasklessPart = *taskPart;
            }
        }
        for (const Project* p : ps->second) {
            const int projectExact = p->name == projectPart ? 1 : 0;
            if (!taskPart)
                add({p->id, std::nullopt}, projectExact + 1);
            else if (named)
                for (const Task* t : *named)
                    if (t->projectId == p->id)
                        add({p->id, t->id}, projectExact + (t->name == *taskPart ? 1 : 0));
        }
    }
    if (!found.empty()) {
        int best = 0;
        for (const Found& f : found)
            best = std::max(best, f.exact);
        std::vector<Target> winners;
        for (const Found& f : found)
            if (f.exact == best)
                winners.push_back(f.target);
        if (winners.size() == 1)
            return winners.front();
        std::vector<std::string> names;
        for (const Target& t : winners)
            names.push_back(typedName(db, t));
        bool tasks =
            std::all_of(winners.begin(), winners.end(), [](const Target& t) { return t.taskId.has_value(); });
        return quoted(typed) + " matches more than one " + (tasks ? "task" : "project") + ": " +
               nameList(std::move(names)) + ". Nothing was changed.";
    }

    // Nothing matched: name what there is to choose from, the tasks of a project that
    // was found when only the task was not.
    if (taskless) {
        std::vector<std::string> names;
        for (const Task& t : db.tasks)
            if (t.projectId == taskless->id && !t.archived)
                names.push_back(t.name);
        std::string theirs = names.empty() ? std::string("It has no tasks.")
                                           : "Its tasks: " + nameList(std::move(names)) + ".";
        if (trim(tasklessPart).empty())
            return "Name a task after " + quoted(taskless->name + "/") + ". " + theirs;
        return taskless->name + " has no task called " + quoted(tasklessPart) + ". " + theirs;
    }
    if (namesNothing(typed))
        return NAME_ONE;
    std::vector<std::string> names;
    for (const Project& p : db.projects)
        if (!p.archived)
            names.push_back(p.name);
    // The name before the first slash, as a project's name is usually typed.
    std::string_view head = trim(typed.substr(0, typed.find('/')));
    return "No project is called " + quoted(head.empty() ? typed : head) + ". " +
           (names.empty() ? std::string("There are no projects yet.") : "Projects: " + nameList(names) + ".");
}

} // namespace hourglen
