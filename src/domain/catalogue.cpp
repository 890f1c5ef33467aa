/*
 * Builds a new ledger document for each change to projects, tasks or settings and leaves the one
 * passed in as it was, so a holder of the old one still sees it unchanged. Each operation takes a
 * touched copy, swaps in the lists or settings that differ, and hands it to commit, which freezes
 * it behind a shared pointer to const. Records that don't change are shared between old and new
 * lists instead of copied. Settings take a longer path: the patch is overlaid, stored values that
 * could not be read are dropped where the person has now chosen, and the result is compared with
 * the old settings before a document is made.
 */
#include "catalogue.h"

#include "ids.h"
#include "text.h"

#include <boost/json/object.hpp>

namespace hourglen {

namespace {

Db commit(Database next) {
    return std::make_shared<const Database>(std::move(next));
}

// Rebuilds the list of pointers but copies only the records whose id matches, since a shared
// record is const and may belong to older documents. With no match the original list comes back
// and the new pointers are discarded.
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

// For dayTargetHours the patch is nested twice: an absent outer value leaves the target alone,
// while a present outer value holding null clears it.
template <class T> void overlay(T& field, const Maybe<T>& patch) {
    if (patch)
        field = *patch;
}

// A setting the person changes is written as they set it, no longer as the stored value
// this version could not read.
void forget(Unread& unread, std::string_view name) {
    if (!unread || !unread->contains(name))
        return;
    // The object is shared with the settings this copy was made from, so the name is erased from a
    // fresh copy. When the last name goes, the pointer becomes null, so an empty object is never
    // kept.
    auto rest = std::make_shared<boost::json::object>(*unread);
    rest->erase(name);
    unread = rest->empty() ? nullptr : Unread(std::move(rest));
}

template <class T> void forgetChanged(Unread& unread, std::string_view name, const T& now, const T& before) {
    if (now != before)
        forget(unread, name);
}

// The overlay replaces the record whole, so r.unread is the one the patch brought along. Changing
// minutes from 15 to 30 with the same mode drops "minutes" and keeps an unread "mode". A record
// the patch doesn't name equals its old self and loses nothing.
void forgetChanged(RoundingSettings& r, const RoundingSettings& before) {
    forgetChanged(r.unread, "enabled", r.enabled, before.enabled);
    forgetChanged(r.unread, "minutes", r.minutes, before.minutes);
    forgetChanged(r.unread, "mode", r.mode, before.mode);
}

void forgetChanged(NudgeSettings& n, const NudgeSettings& before) {
    forgetChanged(n.unread, "enabled", n.enabled, before.enabled);
    forgetChanged(n.unread, "intervalMin", n.intervalMin, before.intervalMin);
    forgetChanged(n.unread, "quietFrom", n.quietFrom, before.quietFrom);
    forgetChanged(n.unread, "quietTo", n.quietTo, before.quietTo);
    forgetChanged(n.unread, "activeDays", n.activeDays, before.activeDays);
    forgetChanged(n.unread, "snoozedUntil", n.snoozedUntil, before.snoozedUntil);
    forgetChanged(n.unread, "retroactiveFill", n.retroactiveFill, before.retroactiveFill);
}

void forgetChanged(IdleSettings& i, const IdleSettings& before) {
    forgetChanged(i.unread, "enabled", i.enabled, before.enabled);
    forgetChanged(i.unread, "thresholdMin", i.thresholdMin, before.thresholdMin);
}

void forgetChanged(WindowSettings& w, const WindowSettings& before) {
    forgetChanged(w.unread, "full", w.full, before.full);
    forgetChanged(w.unread, "compact", w.compact, before.compact);
}

// The top level: a field the patch names is the person's choice, even when it equals the
// default shown in place of a stored value this version could not read; a nested record
// also forgets, member by member, what changed in it.
void forgetPatched(Settings& s, const Settings& before, const SettingsPatch& patch) {
    // Presence in the patch decides here, not a difference in value: choosing the theme already
    // shown still drops the unread "theme", which a comparison would have kept.
    const auto named = [&](std::string_view name, bool present) {
        if (present)
            forget(s.unread, name);
    };
    named("theme", patch.theme.has_value());
    named("style", patch.style.has_value());
    named("density", patch.density.has_value());
    named("weekStartsOn", patch.weekStartsOn.has_value());
    named("currency", patch.currency.has_value());
    named("dayTargetHours", patch.dayTargetHours.has_value());
    named("rounding", patch.rounding.has_value());
    named("nudge", patch.nudge.has_value());
    named("idle", patch.idle.has_value());
    named("walkthroughSeen", patch.walkthroughSeen.has_value());
    named("compact", patch.compact.has_value());
    named("window", patch.window.has_value());
    forgetChanged(s.rounding, before.rounding);
    forgetChanged(s.nudge, before.nudge);
    forgetChanged(s.idle, before.idle);
    forgetChanged(s.window, before.window);
}

} // namespace

std::string cleanName(std::string_view name) {
    // The cut can land just after a space inside the name, hence the second trim. A blank name
    // comes out empty and is not refused here.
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
    // The new project goes last, which is where a caller can find its generated id, as only the
    // document is returned.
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

std::vector<Project> unarchivedProjects(const Database& db) {
    std::vector<Project> out;
    for (const Project& p : db.projects)
        if (!p.archived)
            out.push_back(p);
    return out;
}

ProjectImpact projectImpact(const Database& db, const Id& projectId, Millis now) {
    ProjectImpact impact;
    // Entries are matched by projectId, the same test deleteProject uses, so the count shown
    // beforehand agrees with what is removed.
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
    // Entries go by their own projectId, whatever their task, and a running one is removed along
    // with the rest without being stopped first.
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
        // An entry with no task never equals the id, so it stays shared and keeps its updatedAt.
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
    // Must follow the overlays, because the nested records are compared in their new form with the
    // old settings.
    forgetPatched(s, db->settings, patch);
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
    // Settings carry over whole, including a nudge snooze still in force and any stored values
    // that could not be read.
    next.settings = db->settings;
    return commit(std::move(next));
}

} // namespace hourglen
