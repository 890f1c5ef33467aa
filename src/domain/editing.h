#pragma once

#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// Changing the record after the fact. Contradictory times are repaired and reported, never
// refused; an operation with nothing to do hands back the very same document.

/// The fields of an entry to change: a present field is applied as given, null included;
/// an absent one is left as it is. Written with designated initializers ({.note = ...}),
/// hence the explicit defaults.
struct EntryPatch {
    Maybe<Id> projectId = {};
    Maybe<Nullable<Id>> taskId = {};
    Maybe<std::string> note = {};
    Maybe<std::vector<std::string>> tags = {};
    Maybe<bool> billable = {};
    Maybe<Millis> start = {};
    Maybe<Nullable<Millis>> end = {};
    Maybe<Confidence> confidence = {};
};

/// The new document and what the person should know about the repairs, in rule order.
struct [[nodiscard]] EditResult {
    Db db;
    std::vector<std::string> notices;
};

inline constexpr std::string_view NOTICE_TASK_CLEARED =
    "Cleared the task, because it belongs to a different project.";
inline constexpr std::string_view NOTICE_START_MOVED_BACK =
    "Start time moved back \u2014 it cannot be after the end time.";
inline constexpr std::string_view NOTICE_END_MOVED_FORWARD =
    "End time moved forward \u2014 it cannot be before the start time.";
inline constexpr std::string_view NOTICE_START_MOVED_TO_NOW =
    "Start time moved to now \u2014 a running timer cannot start in the future.";
inline constexpr std::string_view NOTICE_BREAK_DROPPED = "Removed a pause that fell outside the new times.";

/// An entry typed in after the fact; the two times may come in either order.
struct ManualEntryArgs {
    Id projectId;
    Nullable<Id> taskId;             ///< absent or null: no task
    std::optional<std::string> note; ///< absent: the empty string
    Millis start = 0;
    Millis end = 0;
    std::optional<bool> billable; ///< absent: the project's, or false
};

/// Lays the patch over the entry with this id and repairs what contradicts itself.
EditResult editEntry(const Db& db, const Id& id, const EntryPatch& patch, Millis now);
/// Appends a closed, recalled entry from the earlier to the later of the two times.
[[nodiscard]] Db addManualEntry(const Db& db, const ManualEntryArgs& args, Millis now);
/// Removes every entry with this id; the document is touched even when none matched.
[[nodiscard]] Db deleteEntry(const Db& db, const Id& id, Millis now);
/// Cuts the entry in two at `at`, strictly inside it; the second part gets a new id.
[[nodiscard]] Db splitEntry(const Db& db, const Id& id, Millis at, Millis now);

} // namespace hourglen
