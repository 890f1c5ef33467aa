/*
 * Carries entries between stored instants and the text fields of the edit and add-time sheets.
 * editorFormFor fills the fields, and readEditorForm compares them with a fresh filling to tell
 * kept values from typed ones. The resulting draft feeds the checks for changes, duration,
 * overlaps and the split point. The add-time pair works alike, but resolves against the form's
 * anchor instead of a stored entry. In both, an end that falls before its start moves on by a day.
 */
#include "EntryForm.h"

#include <cmath>

namespace hourglen {

namespace {

// Does no bounds check: the caller must know that `from + count` lies within the text, as readDate
// does by testing the size first.
bool digitsAt(std::string_view text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

int numberAt(std::string_view text, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// `month` must be 1 to 12, as it indexes the table; readDate tests that before calling. 2000 is a
// leap year, 1900 is not.
int daysInMonth(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

std::string twoDigits(int n) {
    return std::string{char('0' + n / 10 % 10), char('0' + n % 10)};
}

// What "HH:MM" leaves out of an instant: its seconds and milliseconds.
Millis subMinute(Millis ts) {
    const LocalTime t = localTime(ts);
    return Millis{t.second} * 1000 + t.millisecond;
}

// Everything but the times, breaks included, comes from the stored entry.
Entry withTimes(const Entry& stored, const EntryDraft& draft) {
    Entry e = stored;
    e.start = draft.start;
    e.end = draft.end;
    return e;
}

} // namespace

EditorForm editorFormFor(const Entry& entry) {
    EditorForm form;
    form.projectId = entry.projectId;
    form.taskId = entry.taskId;
    form.note = entry.note;
    form.billable = entry.billable;
    form.date = dayKey(entry.start);
    form.start = clockText(entry.start);
    // A running entry shows an empty end field.
    form.end = entry.end ? clockText(*entry.end) : std::string();
    return form;
}

// Accepts only "YYYY-MM-DD" naming a real day, so "2023-02-29" gives none. The time of day comes
// from `timeOf`, down to the millisecond.
std::optional<Millis> readDate(std::string_view date, Millis timeOf) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !digitsAt(date, 0, 4) ||
        !digitsAt(date, 5, 2) || !digitsAt(date, 8, 2))
        return std::nullopt;
    const int year = numberAt(date, 0, 4);
    const int month = numberAt(date, 5, 2);
    const int day = numberAt(date, 8, 2);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    const LocalTime t = localTime(timeOf);
    return fromLocal(year, month, day, t.hour, t.minute, t.second, t.millisecond);
}

// Seconds are cut, not rounded: 09:15:59 shows as 09:15.
std::string clockText(Millis ts) {
    const LocalTime t = localTime(ts);
    return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

EditorReading readEditorForm(const EditorForm& form, const Entry& stored) {
    EditorReading reading;
    EntryDraft& draft = reading.draft;
    draft.projectId = form.projectId;
    draft.taskId = form.taskId;
    draft.note = form.note;
    draft.billable = form.billable;
    draft.start = stored.start;
    draft.end = stored.end;

    // The fields show only minutes: a time left as the sheet showed it keeps the stored
    // instant, seconds and all, and only a time typed anew resolves to the minute.
    const EditorForm shown = editorFormFor(stored);
    // The base is the stored start moved to the form's day at the same time of day. An unreadable
    // date falls back to the stored day rather than reporting a problem.
    const Millis base =
        form.date == shown.date ? stored.start : readDate(form.date, stored.start).value_or(stored.start);
    const bool startKept = form.start == shown.start;
    const auto start = startKept ? std::optional<Millis>(base) : parseTimeOfDay(form.start, base);
    if (!start) {
        reading.problem = std::string(START_PROBLEM);
        return reading;
    }
    draft.start = *start;
    // An entry still running stays so; whatever the end field holds is ignored.
    if (!stored.end) {
        draft.end = std::nullopt;
        return reading;
    }
    const bool endKept = form.end == shown.end;
    // With neither time moved, the stored end is taken whole, so an entry spanning several days
    // keeps its length.
    if (endKept && *start == stored.start) {
        draft.end = stored.end;
        return reading;
    }
    // The start moved, so a kept end is placed by its time of day on the start's day, keeping its
    // seconds.
    const auto end = endKept ? readDate(dayKey(base), *stored.end) : parseTimeOfDay(form.end, base);
    if (!end) {
        reading.problem = std::string(END_PROBLEM);
        return reading;
    }
    // An end before the start means the work ran past midnight; a typed end is weighed
    // against the minute the start shows, so that the same minute is no day's work.
    const Millis from = endKept ? *start : *start - subMinute(*start);
    // For 22:00 to 01:00, the end is first read as 01:00 on the start's day, which is earlier, and
    // so gains a day.
    draft.end = *end < from ? *end + DAY : *end;
    return reading;
}

// Comparing exact instants works because readEditorForm hands back the stored ones for untouched
// fields; a sheet opened and left alone counts as unchanged.
bool changesEntry(const EntryDraft& draft, const Entry& entry) {
    return draft.projectId != entry.projectId || draft.taskId != entry.taskId || draft.note != entry.note ||
           draft.billable != entry.billable || draft.start != entry.start || draft.end != entry.end;
}

Millis draftDuration(const EntryDraft& draft, const Entry& stored, Millis now) {
    return entryDuration(withTimes(stored, draft), now);
}

bool runsPastMidnight(const EntryDraft& draft) {
    return draft.end && dayKey(*draft.end) != dayKey(draft.start);
}

std::vector<const Entry*> draftOverlaps(const EntryDraft& draft, const Entry& stored,
                                        const List<Entry>& entries, Millis now, std::size_t first) {
    // The draft's times are tested on a copy that still carries the stored entry's id.
    return findOverlaps(withTimes(stored, draft), entries, now, first);
}

std::optional<std::string> overlapText(std::size_t count) {
    if (count == 0)
        return std::nullopt;
    const std::string tail =
        ", so that time would be counted twice. You can still save \u2014 sometimes that is what "
        "you want.";
    if (count == 1)
        return "These times overlap 1 other entry" + tail;
    return "These times overlap " + std::to_string(count) + " other entries" + tail;
}

std::optional<Millis> splitPoint(const EntryDraft& draft) {
    if (!draft.end)
        return std::nullopt;
    // Halfway, an exact half millisecond going up.
    const Millis sum = draft.start + *draft.end;
    // Integer division drops the fraction toward zero, so each sign needs its own form to round
    // up: a sum of 5 gives 3, and -5 gives -2.
    return sum >= 0 ? (sum + 1) / 2 : -((-sum) / 2);
}

// Keeps the task only if it belongs to the chosen project, so switching projects clears a task of
// the old one, as does an id not found.
Nullable<Id> taskForProject(const Nullable<Id>& taskId, const Id& projectId, const List<Task>& tasks) {
    if (!taskId)
        return std::nullopt;
    for (const Task& task : tasks)
        if (task.id == *taskId)
            return task.projectId == projectId ? taskId : std::nullopt;
    return std::nullopt;
}

// The pointers refer into `tasks` and hold only as long as its entries do.
std::vector<const Task*> offeredTasks(const Id& projectId, const List<Task>& tasks) {
    std::vector<const Task*> out;
    for (const Task& task : tasks)
        if (task.projectId == projectId && !task.archived)
            out.push_back(&task);
    return out;
}

AddTimeForm addTimeFormFor(const std::vector<Project>& projects, const std::optional<PresetRange>& range,
                           Millis openedAt) {
    AddTimeForm form;
    if (!projects.empty())
        form.projectId = projects.front().id;
    // Without a range the last hour is proposed. Opened at 00:30, the form shows yesterday's date
    // with 23:30 to 00:30, which readAddTimeForm reads back across midnight.
    const Millis from = range ? range->from : openedAt - HOUR;
    const Millis to = range ? range->to : openedAt;
    form.date = dayKey(from);
    form.start = clockText(from);
    form.end = clockText(to);
    // A date that does not read means the day the sheet was opened on, not the hour before.
    form.anchor = range ? range->from : openedAt;
    return form;
}

AddTimeReading readAddTimeForm(const AddTimeForm& form) {
    AddTimeReading reading;
    const Millis base = readDate(form.date, form.anchor).value_or(form.anchor);
    reading.start = parseTimeOfDay(form.start, base);
    reading.end = parseTimeOfDay(form.end, base);
    if (reading.start && reading.end && *reading.end < *reading.start)
        *reading.end += DAY;
    // The times are returned even without a project, so the duration can be shown before one is
    // chosen; only the draft waits for it.
    if (reading.start && reading.end && !form.projectId.empty()) {
        EntryDraft draft;
        draft.projectId = form.projectId;
        draft.taskId = form.taskId;
        draft.note = form.note;
        draft.start = *reading.start;
        draft.end = *reading.end;
        reading.draft = draft;
    }
    return reading;
}

std::string addTimeDurationText(const AddTimeReading& reading) {
    if (!reading.start || !reading.end)
        return "\u2014";
    // readAddTimeForm has already moved an earlier end to the next day, so the same clock time
    // twice gives zero, not a full day.
    return fmtHuman(*reading.end - *reading.start);
}

} // namespace hourglen
