#pragma once

#include "types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// What time is recorded against (projects and their tasks), the settings, and starting
// the ledger again. Renames and deletes by id hand back a touched document even when the
// id matched nothing.

/// What a project that is gone is called wherever its time is still shown.
inline constexpr std::string_view DELETED_PROJECT_NAME = "(deleted project)";

/// The record of `list` with this id, or none: the one lookup by id.
template <class T> const T* findById(const List<T>& list, const Id& id) {
    return list.findWhere([&](const T& x) { return x.id == id; });
}
inline const Project* projectById(const Database& db, const Id& id) {
    return findById(db.projects, id);
}
/// None as well for an entry with no task.
inline const Task* taskById(const Database& db, const Nullable<Id>& id) {
    return id ? findById(db.tasks, *id) : nullptr;
}
inline const Entry* entryById(const Database& db, const Id& id) {
    return findById(db.entries, id);
}

/// A new project as the project list asks for it.
struct NewProject {
    std::string name;
    Nullable<Id> clientId;        ///< absent or null: no client
    std::optional<bool> billable; ///< absent: not billable
};

/// What deleting a project would destroy.
struct ProjectImpact {
    std::size_t entries = 0;
    Millis ms = 0; ///< their worked time, a running entry counting up to now

    bool operator==(const ProjectImpact&) const = default;
};

/// The settings to change, one level deep: a present field replaces the current one, a
/// nested record (rounding, nudge, idle, window) whole; an absent field is left. Written
/// with designated initializers ({.theme = ...}), hence the explicit defaults.
struct SettingsPatch {
    Maybe<ThemeChoice> theme = {};
    Maybe<StyleChoice> style = {};
    Maybe<Density> density = {};
    Maybe<int> weekStartsOn = {};
    Maybe<std::string> currency = {};
    Maybe<Nullable<double>> dayTargetHours = {};
    Maybe<RoundingSettings> rounding = {};
    Maybe<NudgeSettings> nudge = {};
    Maybe<IdleSettings> idle = {};
    Maybe<bool> walkthroughSeen = {};
    Maybe<bool> compact = {};
    Maybe<WindowSettings> window = {};
};

/// A project or task name as stored: trimmed, cut to NAME_MAX UTF-16 units (never
/// splitting a character), trimmed again.
std::string cleanName(std::string_view name);

/// Appends a project with the cleaned name; it starts no timer.
[[nodiscard]] Db addProject(const Db& db, const NewProject& project, Millis now);
/// Appends a task of the project (not checked) with the cleaned name.
[[nodiscard]] Db addTask(const Db& db, const Id& projectId, std::string_view name, Millis now);
[[nodiscard]] Db renameProject(const Db& db, const Id& id, std::string_view name, Millis now);
[[nodiscard]] Db renameTask(const Db& db, const Id& id, std::string_view name, Millis now);

/// The projects not archived, in the ledger's order: the ones a person can still pick.
std::vector<Project> unarchivedProjects(const Database& db);

/// How many entries, and how much time, deleting the project would remove.
ProjectImpact projectImpact(const Database& db, const Id& projectId, Millis now);
/// Removes the project with every task of it and every entry recorded on it.
[[nodiscard]] Db deleteProject(const Db& db, const Id& id, Millis now);
/// Removes the task; its entries stay, with no task.
[[nodiscard]] Db deleteTask(const Db& db, const Id& id, Millis now);

/// Lays the patch over the settings; the same document when that changes nothing.
[[nodiscard]] Db updateSettings(const Db& db, const SettingsPatch& patch, Millis now);
/// An empty ledger that keeps the current settings.
[[nodiscard]] Db startAgain(const Db& db, Millis now);

} // namespace hourglen
