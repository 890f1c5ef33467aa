#pragma once

#include "ui/kit/CheckBox.h"
#include "ui/kit/DropDown.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/Sheet.h"
#include "ui/kit/TextField.h"
#include "ui/viewmodels/Derived.h"
#include "ui/viewmodels/EntryForm.h"

#include <QMetaType>

class QStackedLayout;

#include <optional>
#include <vector>

namespace hourglen::ui {

class DurationBox;

/// "Edit entry": one entry's project, task, date, start, end, note and billable box, with
/// delete and a split at the midpoint. It only prepares a draft; the window applies it.
/// The split is of what the form shows, so it is offered only while the times read.
/// Cancel asks to close as the close mark does.
class EntryEditor : public Sheet {
    Q_OBJECT
public:
    /// `entry` as it was when the sheet opened; `projects` the unarchived ones. `reach`, when
    /// the caller keeps one, saves measuring how far the entries reach again.
    EntryEditor(const Entry& entry, std::vector<Project> projects, List<Task> tasks, List<Entry> entries,
                Millis now, QWidget* host, EntryReach reach = {});

    /// The moment moved on: a running entry's duration grows, overlaps are measured anew.
    void setNow(Millis now);
    /// The other entries changed while the sheet was open.
    void setEntries(List<Entry> entries);

    const Entry& entry() const { return m_entry; }
    const EditorForm& form() const { return m_form; }
    EditorReading reading() const;

    Label* durationFigure() const;

signals:
    void saveRequested(const hourglen::EntryDraft& draft);
    void deleteRequested();
    /// Split the entry as the form shows it (the draft, edits included) at `at`.
    void splitRequested(const hourglen::EntryDraft& draft, hourglen::Millis at);

private:
    void fillTasks();
    void refresh();
    void measureRoom();

    Entry m_entry;
    std::vector<Project> m_projects;
    List<Task> m_tasks;
    List<Entry> m_entries;
    EntryReach m_reach; // overlaps are looked for only among entries reaching the draft
    Millis m_now;
    EditorForm m_form;

    DropDown* m_project;
    DropDown* m_task;
    TextField* m_date;
    TextField* m_start;
    TextField* m_end;
    Field* m_endBox;
    DurationBox* m_duration;
    Label* m_problem;
    Label* m_midnight;
    Surface* m_overlap;
    Label* m_overlapText;
    QStackedLayout* m_room = nullptr; // nothing, the problem or the overlap box
    Label* m_longestOverlap = nullptr;
    TextField* m_note;
    CheckBox* m_billable;
    Button* m_split;
    Button* m_delete;
    Button* m_cancel;
    Button* m_save;
};

/// "Add time", or "Fill this gap" when opened on a range: an entry written after the fact.
class AddTimeSheet : public Sheet {
    Q_OBJECT
public:
    /// `projects` the unarchived ones; `openedAt` the moment of opening (the hour just past
    /// is offered when no range is given).
    AddTimeSheet(std::vector<Project> projects, List<Task> tasks, std::optional<PresetRange> range,
                 Millis openedAt, QWidget* host);

    const AddTimeForm& form() const { return m_form; }
    /// The range it opened on ("Fill this gap"); none for a plain "Add time".
    const std::optional<PresetRange>& presetRange() const { return m_range; }
    AddTimeReading reading() const { return readAddTimeForm(m_form); }

    Label* durationFigure() const;

signals:
    void addRequested(const hourglen::EntryDraft& draft);

private:
    void fillTasks();
    void refresh();

    std::vector<Project> m_projects;
    List<Task> m_tasks;
    std::optional<PresetRange> m_range;
    AddTimeForm m_form;

    DropDown* m_project = nullptr;
    DropDown* m_task = nullptr;
    TextField* m_date = nullptr;
    TextField* m_start = nullptr;
    TextField* m_end = nullptr;
    TextField* m_note = nullptr;
    DurationBox* m_duration = nullptr;
    Button* m_cancel;
    Button* m_add;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::EntryDraft)
