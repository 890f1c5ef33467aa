#include "catalogue.h"

#include "ids.h"
#include "text.h"

namespace hourglen {

namespace {

Db commit(Database next) {
    return std::make_shared<const Database>(std::move(next));
}

template <class T, class Change> List<T> changedWhere(const List<T>& list, const Id& id, Change change) {
    typename List<T>::Refs refs;
    refs.reserve(list.size());
    bool any = false;
    for (const auto& ref : list.refs()) {
        if (ref->id != id) {
            refs.push_back(ref);
            continue;
        }
        T item = *ref;
        change(item);
        refs.push_back(std::make_shared<const T>(std::move(item)));
        any = true;
    }
    return any ? List<T>(std::move(refs)) : list;
}

template <class T> void overlay(T& field, const Maybe<T>& patch) {
    if (patch)
        field = *patch;
}

} // namespace

std::string cleanName(std::string_view name) {
    return std::string(trim(cutUtf16(trim(name), NAME_MAX)));
}

Db addProject(const Db& db, const NewProject& args, Millis now) {
    Project p;
    p.id = genId("p");
    p.clientId = args.clientId;
    p.name = cleanName(args.name);
    p.billable = args.billable.value_or(false);
    p.createdAt = now;
    Database next = touched(*db, now);
    next.projects = db->projects.pushed(std::move(p));
    return commit(std::move(next));
}

Db addTask(const Db& db, const Id& projectId, std::string_view name, Millis now) {
    Task t;
    t.id = genId("t");
    t.projectId = projectId;
    t.name = cleanName(name);
    t.createdAt = now;
    Database next = touched(*db, now);
    next.tasks = db->tasks.pushed(std::move(t));
    return commit(std::move(next));
}

Db renameProject(const Db& db, const Id& id, std::string_view name, Millis now) {
    Database next = touched(*db, now);
    next.projects = changedWhere(db->projects, id, [&](Project& p) { p.name = cleanName(name); });
    return commit(std::move(next));
}

Db renameTask(const Db& db, const Id& id, std::string_view name, Millis now) {
    Database next = touched(*db, now);
    next.tasks = changedWhere(db->tasks, id, [&](Task& t) { t.name = cleanName(name); });
    return commit(std::move(next));
}

ProjectImpact projectImpact(const Database& db, const Id& projectId, Millis now) {
    ProjectImpact impact;
    for (const Entry& e : db.entries) {
        if (e.projectId != projectId)
            continue;
        ++impact.entries;
        impact.ms += entryDuration(e, now);
    }
    return impact;
}

Db deleteProject(const Db& db, const Id& id, Millis now) {
    Database next = touched(*db, now);
    next.projects = db->projects.filtered([&](const Project& p) { return p.id != id; });
    next.tasks = db->tasks.filtered([&](const Task& t) { return t.projectId != id; });
    next.entries = db->entries.filtered([&](const Entry& e) { return e.projectId != id; });
    return commit(std::move(next));
}

Db deleteTask(const Db& db, const Id& id, Millis now) {
    Database next = touched(*db, now);
    next.tasks = db->tasks.filtered([&](const Task& t) { return t.id != id; });
    // The time stays: only the label goes.
    List<Entry>::Refs refs;
    refs.reserve(db->entries.size());
    bool any = false;
    for (const auto& ref : db->entries.refs()) {
        if (ref->taskId != id) {
            refs.push_back(ref);
            continue;
        }
        Entry e = *ref;
        e.taskId.reset();
        e.updatedAt = now;
        refs.push_back(std::make_shared<const Entry>(std::move(e)));
        any = true;
    }
    if (any)
        next.entries = List<Entry>(std::move(refs));
    return commit(std::move(next));
}

Db updateSettings(const Db& db, const SettingsPatch& patch, Millis now) {
    Settings s = db->settings;
    overlay(s.theme, patch.theme);
    overlay(s.style, patch.style);
    overlay(s.density, patch.density);
    overlay(s.weekStartsOn, patch.weekStartsOn);
    overlay(s.currency, patch.currency);
    overlay(s.dayTargetHours, patch.dayTargetHours);
    overlay(s.rounding, patch.rounding);
    overlay(s.nudge, patch.nudge);
    overlay(s.idle, patch.idle);
    overlay(s.walkthroughSeen, patch.walkthroughSeen);
    overlay(s.compact, patch.compact);
    overlay(s.window, patch.window);
    // Remembering a window where it already is must not count as a change.
    if (s == db->settings)
        return db;
    Database next = touched(*db, now);
    next.settings = std::move(s);
    return commit(std::move(next));
}

Db startAgain(const Db& db, Millis now) {
    Db fresh = emptyDatabase(now);
    Database next = *fresh;
    next.settings = db->settings;
    return commit(std::move(next));
}

} // namespace hourglen
