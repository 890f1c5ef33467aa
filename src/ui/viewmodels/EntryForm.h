#pragma once

#include "domain/time.h"
#include "domain/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// What the entry editor and Add time read from their fields. Times are typed as wall-clock
// values on a date; the duration follows from them and is never typed.

inline constexpr std::string_view START_PROBLEM = "Start time needs to look like 09:30.";
inline constexpr std::string_view END_PROBLEM = "End time needs to look like 17:00.";
inline constexpr std::string_view PAST_MIDNIGHT_LINE =
    "This runs past midnight, so it will count towards both days.";
inline constexpr std::string_view NO_PROJECT_LINE =
    "Add a project first \u2014 there is nowhere to put this time yet.";

/// What a sheet hands back: the entry as the fields describe it.
struct EntryDraft {
    Id projectId;
    Nullable<Id> taskId;
    std::string note;
    bool billable = false;
    Millis start = 0;
    Nullable<Millis> end; ///< none for a running entry

    bool operator==(const EntryDraft&) const = default;
};

/// The editor's fields as typed.
struct EditorForm {
    Id projectId;
    Nullable<Id> taskId;
    std::string note;
    bool billable = false;
    std::string date;  ///< "YYYY-MM-DD"
    std::string start; ///< "HH:MM"
    std::string end;   ///< "HH:MM", empty for a running entry

    bool operator==(const EditorForm&) const = default;
};

/// The fields filled from the entry as stored.
EditorForm editorFormFor(const Entry& entry);

/// A date typed as "YYYY-MM-DD" (a real calendar date), at the local time of day of `timeOf`.
std::optional<Millis> readDate(std::string_view date, Millis timeOf);
/// "HH:MM" of the local time of an instant, 24-hour.
std::string clockText(Millis ts);

/// The editor's fields read as a draft, with the problem that stops a save, if any.
struct EditorReading {
    EntryDraft draft;
    std::optional<std::string> problem;

    bool operator==(const EditorReading&) const = default;
};
/// A time left as the sheet showed it for `stored` keeps the stored instant; a typed one
/// resolves to the minute.
EditorReading readEditorForm(const EditorForm& form, const Entry& stored);
/// Whether the draft differs from the entry in any field it carries.
bool changesEntry(const EntryDraft& draft, const Entry& entry);

/// The worked time the draft describes: its times with the stored entry's breaks, a running
/// entry measured to `now`.
Millis draftDuration(const EntryDraft& draft, const Entry& stored, Millis now);
/// Whether the draft ends on a later local day than it starts.
bool runsPastMidnight(const EntryDraft& draft);
/// The other entries the draft's span meets (a running one measured to `now`); those before
/// position `first` end before the draft starts and are not looked at.
std::vector<const Entry*> draftOverlaps(const EntryDraft& draft, const Entry& stored,
                                        const List<Entry>& entries, Millis now, std::size_t first = 0);
/// The overlap box's words for `count` other entries (none for 0).
std::optional<std::string> overlapText(std::size_t count);
/// Halfway between the draft's start and end, rounded to the millisecond; none while running.
std::optional<Millis> splitPoint(const EntryDraft& draft);

/// The task kept when the project changes in the editor: the same task if it belongs to
/// the new project, else none.
Nullable<Id> taskForProject(const Nullable<Id>& taskId, const Id& projectId, const List<Task>& tasks);
/// The project's tasks that are not archived, in catalogue order.
std::vector<const Task*> offeredTasks(const Id& projectId, const List<Task>& tasks);

/// Add time's fields as typed.
struct AddTimeForm {
    Id projectId;
    Nullable<Id> taskId;
    std::string note;
    std::string date;
    std::string start;
    std::string end;
    Millis anchor = 0; ///< whose time of day the date is read at: the range's start or the opening

    bool operator==(const AddTimeForm&) const = default;
};

/// A stretch to fill, such as a gap under the coverage bar.
struct PresetRange {
    Millis from = 0;
    Millis to = 0;

    bool operator==(const PresetRange&) const = default;
};

/// The fields Add time opens with: the first offered project, the preset range, or the hour
/// just past. Only hours and minutes are shown, so the range is cut to whole minutes.
AddTimeForm addTimeFormFor(const std::vector<Project>& projects, const std::optional<PresetRange>& range,
                           Millis openedAt);

/// Add time's fields read: the two times when they read, and the draft once it is complete.
struct AddTimeReading {
    std::optional<Millis> start;
    std::optional<Millis> end; ///< already moved to the next day when typed before the start
    std::optional<EntryDraft> draft;
};
AddTimeReading readAddTimeForm(const AddTimeForm& form);
/// The duration shown: the end less the start, or "—" while either does not read.
std::string addTimeDurationText(const AddTimeReading& reading);

} // namespace hourglen
