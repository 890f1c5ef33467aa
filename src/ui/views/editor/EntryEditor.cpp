/*
 * Builds two sheets for time entries, one that edits an existing entry and one that writes a new
 * one. Each keeps a form of plain values: a changed field writes its part of the form, and
 * refresh() then reads the whole form again to update the duration and the buttons, and in the
 * editor also the messages. Fields are filled before their signals are connected, so opening a
 * sheet doesn't count as an edit. Neither sheet changes stored entries. The buttons emit signals,
 * and the adding, saving and splitting ones carry a draft read from the form at that moment.
 */
#include "EntryEditor.h"
#include "ui/look/QtStrings.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace hourglen::ui {

namespace {

std::string ss(const QString& s) {
    return s.toStdString();
}

// Both sheets pair this label with an empty value, which bindFields() turns back into a null task
// id.
constexpr const char* NO_TASK = "\u2014 none \u2014";

QVBoxLayout* column(QWidget* body, const Tokens& t) {
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(t.px(0.85)));
    return layout;
}

// Start and End side by side.
QWidget* pair(Field* left, Field* right, const Tokens& t) {
    // Equal stretch gives both fields the same width, and top alignment keeps them level when one
    // is taller than the other. Adding the fields to the layout also makes the box their parent.
    auto* box = new Box;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qRound(t.px(0.75)));
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return box;
}

TextField* timeField(const QString& text) {
    auto* field = new TextField;
    field->setText(text);
    field->setPlaceholderText(QStringLiteral("HH:MM"));
    // The limit is looser than the five characters of HH:MM. The field doesn't check what is
    // typed; text that can't be read as a time is dealt with when the form is read.
    field->setMaxLength(8);
    field->setInputMethodHints(Qt::ImhPreferNumbers);
    return field;
}

TextField* dateInput(const QString& text) {
    auto* field = new TextField;
    field->setText(text);
    field->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    // Ten is exactly the length of YYYY-MM-DD.
    field->setMaxLength(10);
    field->setInputMethodHints(Qt::ImhPreferNumbers);
    return field;
}

// Projects by name; the entry's own project is kept on the list even when it is archived
// or gone, so that opening the editor never silently moves the entry.
void fillProjects(DropDown* box, const std::vector<Project>& projects, const Id& keep) {
    // An empty id counts as found, so a form without a project gets no placeholder row.
    bool found = keep.empty();
    for (const Project& p : projects) {
        box->addChoice(qs(p.name), qs(p.id));
        found = found || p.id == keep;
    }
    // The placeholder row carries the missing id as its data, so the box still returns that id.
    // With projects A and B and a kept id X, the rows are the placeholder, A, B. A combo box makes
    // its first added row current, which is why callers set the value after this returns.
    if (!found)
        box->insertItem(0, QStringLiteral("(archived or deleted project)"), qs(keep));
}

// The overlap box: its words on --paper-3 inside a --rule-amber border.
Surface* dressOverlap(Surface* box, Label* words, const Tokens& t) {
    // The visible box and the hidden one that measures both pass through here, so they share
    // margins and wrapping. Styling one apart from the other would make the reserved height wrong.
    SurfaceLook look;
    look.fill = ColorRole::Paper3;
    look.border = ColorRole::RuleAmber;
    look.corner = SurfaceLook::Corner::Control;
    look.lift = SurfaceLook::Lift::None;
    box->setLook(look);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(qRound(t.px(0.75)), qRound(t.px(0.5)), qRound(t.px(0.75)), qRound(t.px(0.5)));
    words->setWordWrap(true);
    column->addWidget(words);
    return box;
}

// A widget at the top of a taller room, at its own height.
QWidget* atTop(QWidget* w) {
    // A stacked layout stretches its page over the whole room. The stretch under the widget takes
    // the spare height, so the border stays close around the words.
    auto* holder = new Box;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(w);
    column->addStretch(1);
    return holder;
}

// Whether a cut at `at` falls strictly inside the draft, leaving two parts.
bool cuts(const EntryDraft& draft, Millis at) {
    // A running draft has no end and can't be cut, and the end is tested before it is
    // dereferenced. Both bounds are strict: from 1000 to 1002 a cut at 1001 passes, while from
    // 1000 to 1001 a cut at 1000 fails because the first part would be empty.
    return draft.end && draft.start < at && at < *draft.end;
}

// The fields both sheets share write their part of the form as they change, and the sheet
// then reads the whole form again.
template <class Form>
void bindFields(QObject* sheet, Form& form, DropDown* task, TextField* date, TextField* start, TextField* end,
                TextField* note, const std::function<void()>& refresh) {
    // The form is captured by reference and must live as long as these connections. Both callers
    // pass a member of the sheet, and the sheet is also the context object that ends the
    // connections. Connect only after the fields are filled, since setting text from code emits
    // textChanged too.
    QObject::connect(task, &QComboBox::currentIndexChanged, sheet, [&form, task, refresh] {
        const QString chosen = task->value();
        form.taskId = chosen.isEmpty() ? Nullable<Id>() : Nullable<Id>(ss(chosen));
        refresh();
    });
    // Pointers to members let one loop serve both form types, which need only have string members
    // with these names.
    const std::pair<TextField*, std::string Form::*> typed[] = {
        {date, &Form::date}, {start, &Form::start}, {end, &Form::end}, {note, &Form::note}};
    // The lambda copies the member pointer, because the array is gone once this function returns.
    for (const auto& [field, member] : typed)
        QObject::connect(field, &QLineEdit::textChanged, sheet,
                         [&form, member, refresh](const QString& text) {
                             form.*member = ss(text);
                             refresh();
                         });
}

} // namespace

/// The "Duration" box: small caps on the left, the figure on the right.
class DurationBox : public Surface {
public:
    DurationBox()
        : Surface(look())
        , m_figure(new Label(QString(), TextStyle::display(TextSize::Large).withTabular())) {
        auto* row = new BaselineLayout(this);
        row->addWidget(new Label(QStringLiteral("Duration"), TextStyle::smallCaps()));
        row->addStretch();
        row->addWidget(m_figure);
        // Sets the first margins, so the layout must already exist. During construction this
        // virtual call runs this class's own version.
        tokensChanged();
    }
    Label* figure() const { return m_figure; }

protected:
    // Margins are in pixels derived from the tokens, so they are worked out again whenever the
    // tokens change.
    void tokensChanged() override {
        const Tokens& t = tokens();
        layout()->setContentsMargins(qRound(t.px(0.9)), qRound(t.px(0.55)), qRound(t.px(0.9)),
                                     qRound(t.px(0.55)));
        Surface::tokensChanged();
    }

private:
    // Static because it supplies the base class's constructor argument, before there is an object
    // to call it on.
    static SurfaceLook look() {
        SurfaceLook l;
        l.fill = ColorRole::Paper2;
        l.border = ColorRole::Rule;
        l.corner = SurfaceLook::Corner::Control;
        l.lift = SurfaceLook::Lift::None;
        return l;
    }
    Label* m_figure;
};

// ---------------------------------------------------------------------------------------------

EntryEditor::EntryEditor(const Entry& entry, std::vector<Project> projects, List<Task> tasks,
                         List<Entry> entries, Millis now, QWidget* host, EntryReach reach)
    : Sheet(QStringLiteral("Edit entry"), host)
    , m_entry(entry)
    , m_projects(std::move(projects))
    , m_tasks(std::move(tasks))
    , m_entries(std::move(entries))
    , m_reach(std::move(reach))
    , m_now(now)
    , m_form(editorFormFor(entry))
    , m_project(new DropDown)
    , m_task(new DropDown)
    , m_date(dateInput(qs(m_form.date)))
    , m_start(timeField(qs(m_form.start)))
    , m_end(timeField(qs(m_form.end)))
    , m_endBox(nullptr)
    , m_duration(new DurationBox)
    , m_problem(new Label(QString(), TextStyle::body(TextSize::Small, ColorRole::AmberDeep)))
    , m_midnight(new Label(qs(std::string(PAST_MIDNIGHT_LINE)),
                           TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_overlap(new Surface)
    , m_overlapText(new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkSoft)))
    , m_note(new TextField)
    , m_billable(new CheckBox(QStringLiteral("Billable")))
    , m_split(new Button(ButtonKind::Link, QStringLiteral("Split this in two at the midpoint")))
    , m_delete(new Button(ButtonKind::Quiet, QStringLiteral("Delete")))
    , m_cancel(new Button(ButtonKind::Quiet, QStringLiteral("Cancel")))
    , m_save(new Button(ButtonKind::Primary, QStringLiteral("Save"))) {
    // The initialiser list fills the fields from m_form, which works because the header declares
    // m_form before them. Most of these object names are used by AddTimeSheet as well, so a search
    // by name has to start from the right sheet.
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_split->setObjectName(QStringLiteral("splitLink"));
    m_overlapText->setObjectName(QStringLiteral("overlapLine"));
    m_midnight->setObjectName(QStringLiteral("midnightLine"));
    m_problem->setObjectName(QStringLiteral("problemLine"));
    m_billable->setObjectName(QStringLiteral("billableBox"));
    m_note->setObjectName(QStringLiteral("noteField"));
    m_end->setObjectName(QStringLiteral("endField"));
    m_start->setObjectName(QStringLiteral("startField"));
    m_date->setObjectName(QStringLiteral("dateField"));
    m_task->setObjectName(QStringLiteral("taskField"));
    m_project->setObjectName(QStringLiteral("projectField"));
    // A reach handed in by the caller is brought in line with this list too, before the first
    // refresh() asks it where to start looking.
    m_reach.update(m_entries);
    const Tokens& t = tokens();
    auto* body = new Box;
    QVBoxLayout* items = column(body, t);

    // The rows must be there before the value can be selected. The signal is connected further
    // down, so this selection isn't taken for a change of project.
    fillProjects(m_project, m_projects, m_form.projectId);
    m_project->setValue(qs(m_form.projectId));
    fillTasks();
    items->addWidget(new Field(QStringLiteral("Project"), m_project));
    items->addWidget(new Field(QStringLiteral("Task"), m_task));
    items->addWidget(new Field(QStringLiteral("Date"), m_date));
    // Taken from the entry as it was opened, not from the form, so the End field stays locked for
    // as long as the sheet is open.
    const bool running = !m_entry.end;
    m_endBox = new Field(QStringLiteral("End"), m_end, running ? QStringLiteral("Still running") : QString());
    m_endBox->setObjectName(QStringLiteral("endFieldBox"));
    items->addWidget(pair(new Field(QStringLiteral("Start"), m_start), m_endBox, t));
    if (running) {
        m_end->setEnabled(false);
        // The field takes ownership of the effect. Disabling blocks input, and the opacity shows
        // that it does.
        auto* faded = new QGraphicsOpacityEffect(m_end);
        faded->setOpacity(0.4);
        m_end->setGraphicsEffect(faded);
    }
    items->addWidget(m_duration);
    m_midnight->setWordWrap(true);
    items->addWidget(m_midnight);

    // The problem and the overlap box never show together. They share room kept as tall as
    // the longest overlap box, so the fields under it stay where they are as either comes
    // and goes.
    auto* room = new Box;
    m_room = new QStackedLayout(room);
    // The order of these pages is fixed by refresh(), which picks them by number: 0 is empty, 1
    // the problem, 2 the overlap box. The fourth page is not selected.
    m_room->addWidget(new Box);
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_room->addWidget(m_problem);
    dressOverlap(m_overlap, m_overlapText, t);
    m_room->addWidget(atTop(m_overlap));
    // A stacked layout asks for the size of its largest page, hidden ones included. This page
    // therefore reserves the height without being shown.
    m_longestOverlap = new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkSoft));
    m_room->addWidget(dressOverlap(new Surface, m_longestOverlap, t)); // never shown: it measures
    items->addWidget(room);

    m_note->setText(qs(m_form.note));
    m_note->setPlaceholderText(QStringLiteral("What was this for?"));
    items->addWidget(new Field(QStringLiteral("Note"), m_note));
    m_billable->setChecked(m_form.billable);
    items->addWidget(m_billable, 0, Qt::AlignLeft);
    m_split->setLinkStyle(TextStyle::display(TextSize::Small, ColorRole::InkMute)
                              .withItalic()
                              .withUnderline(ColorRole::RuleWarm));
    m_split->setInk(ColorRole::InkMute);
    items->addWidget(m_split, 0, Qt::AlignLeft);
    setBody(body);

    m_delete->setInk(ColorRole::Red);
    addFooterButton(m_delete, FooterSide::Left);
    addFooterButton(m_cancel);
    addFooterButton(m_save);

    // The form gets its new project and task before fillTasks(), which reads both. fillTasks()
    // silences the task box, so refresh() has to be called here by hand. An index change that
    // leaves the id the same stops early and keeps the task untouched.
    connect(m_project, &QComboBox::currentIndexChanged, this, [this] {
        const Id chosen = ss(m_project->value());
        if (chosen == m_form.projectId)
            return;
        m_form.projectId = chosen;
        m_form.taskId = taskForProject(m_form.taskId, chosen, m_tasks);
        fillTasks();
        refresh();
    });
    // Connected only now that the date, time and note fields hold their opening text and the task
    // box its selection.
    bindFields(this, m_form, m_task, m_date, m_start, m_end, m_note, [this] { refresh(); });
    // Only stores the flag. The form is read afresh when Save or Split is clicked.
    connect(m_billable, &QAbstractButton::toggled, this, [this](bool on) { m_form.billable = on; });
    connect(m_cancel, &QAbstractButton::clicked, this,
            [this] { emit closeRequested(CloseReason::CloseMark); });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // The form is read again at the click instead of reusing what refresh() saw, and a problem
        // stops the signal here as well as through the disabled button.
        const EditorReading r = reading();
        if (!r.problem)
            emit saveRequested(r.draft);
    });
    connect(m_delete, &QAbstractButton::clicked, this, &EntryEditor::deleteRequested);
    connect(m_split, &QAbstractButton::clicked, this, [this] {
        // What the form shows is split, edits and all: nothing typed is thrown away.
        const EditorReading r = reading();
        if (const auto at = splitPoint(r.draft); at && !r.problem && cuts(r.draft, *at))
            emit splitRequested(r.draft, *at);
    });
    // These come last because they use widgets created above, such as m_longestOverlap and m_room,
    // which are null until then.
    measureRoom();
    refresh();
}

Label* EntryEditor::durationFigure() const {
    return m_duration->figure();
}

// Nothing is cached: every call reads the current form against the entry as it was opened.
EditorReading EntryEditor::reading() const {
    return readEditorForm(m_form, m_entry);
}

void EntryEditor::setNow(Millis now) {
    // A repeated moment would change nothing on the sheet, so it is dropped.
    if (now == m_now)
        return;
    m_now = now;
    refresh();
}

// The form is left alone, so typed edits survive. The reach and the reserved height both derive
// from the list and must be renewed before refresh() looks for overlaps.
void EntryEditor::setEntries(List<Entry> entries) {
    m_entries = std::move(entries);
    m_reach.update(m_entries);
    measureRoom();
    refresh();
}

// The result of overlapText() is dereferenced unchecked, so the count must be one it has words
// for. The floor of 2 sees to that for short lists: no entries or one entry measure the text for
// 2, forty entries the text for 40.
void EntryEditor::measureRoom() {
    // At most every other entry can overlap the one edited.
    m_longestOverlap->setText(qs(*overlapText(std::max<std::size_t>(2, m_entries.size()))));
}

void EntryEditor::fillTasks() {
    // Clearing and refilling moves the current index. Unblocked, the handler from bindFields()
    // would write those passing selections into the form and lose the task id before the last line
    // here restores it.
    const QSignalBlocker quiet(m_task);
    m_task->clear();
    m_task->addChoice(QString::fromUtf8(NO_TASK), QString());
    for (const Task* task : offeredTasks(m_form.projectId, m_tasks))
        m_task->addChoice(qs(task->name), qs(task->id));
    // An archived task the entry already has stays shown, rather than reading as none.
    if (m_form.taskId && m_task->indexOfValue(qs(*m_form.taskId)) < 0)
        for (const Task& task : m_tasks)
            if (task.id == *m_form.taskId)
                m_task->addChoice(qs(task.name), qs(task.id));
    // A null task becomes the empty value, which selects the row for none.
    m_task->setValue(m_form.taskId ? qs(*m_form.taskId) : QString());
}

// One reading feeds everything below, so the figure, the messages and the buttons can't disagree.
// The draft is present even when there is a problem, which is why the duration and the midnight
// line use it without a check.
void EntryEditor::refresh() {
    const EditorReading r = reading();
    m_duration->figure()->setText(qs(fmtHuman(draftDuration(r.draft, m_entry, m_now))));
    m_problem->setText(r.problem ? qs(*r.problem) : QString());
    m_midnight->setVisible(runsPastMidnight(r.draft));
    // Overlaps are counted only for times that read. The reach gives the place in the list to
    // start from, which spares entries that end too early to matter.
    const auto overlap = r.problem ? std::optional<std::string>()
                                   : overlapText(draftOverlaps(r.draft, m_entry, m_entries, m_now,
                                                               m_reach.firstReaching(r.draft.start))
                                                     .size());
    m_overlapText->setText(overlap ? qs(*overlap) : QString());
    // A problem wins over an overlap. With neither, the empty page keeps the space.
    m_room->setCurrentIndex(r.problem ? 1 : overlap ? 2 : 0);
    // Two separate tests: without a split point the link is hidden, while a split point that can't
    // be used leaves it visible but disabled, with the reason in its tooltip. A point equal to the
    // start is such a case, since cuts() refuses it.
    const auto at = splitPoint(r.draft);
    m_split->setVisible(at.has_value());
    // Only times that read, and a stretch long enough to cut, can be split.
    const bool splittable = at && !r.problem && cuts(r.draft, *at);
    m_split->setEnabled(splittable);
    m_split->setToolTip(splittable ? QString()
                        : r.problem
                            ? QStringLiteral("Fix the times above first: they are what gets split.")
                            : QStringLiteral("There is no time between the start and the end to split."));
    m_save->setEnabled(!r.problem);
}

// ---------------------------------------------------------------------------------------------

AddTimeSheet::AddTimeSheet(std::vector<Project> projects, List<Task> tasks, std::optional<PresetRange> range,
                           Millis openedAt, QWidget* host)
    : Sheet(range ? QStringLiteral("Fill this gap") : QStringLiteral("Add time"), host)
    , m_projects(std::move(projects))
    , m_tasks(std::move(tasks))
    , m_range(range)
    , m_form(addTimeFormFor(m_projects, range, openedAt))
    , m_cancel(new Button(ButtonKind::Quiet, QStringLiteral("Cancel")))
    , m_add(new Button(ButtonKind::Primary, QStringLiteral("Add"))) {
    m_add->setObjectName(QStringLiteral("addButton"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    const Tokens& t = tokens();
    auto* body = new Box;
    QVBoxLayout* items = column(body, t);
    // The footer is set up before the early return below, so the sheet can be cancelled even when
    // there are no projects.
    addFooterButton(m_cancel);
    addFooterButton(m_add);
    connect(m_cancel, &QAbstractButton::clicked, this,
            [this] { emit closeRequested(CloseReason::CloseMark); });
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // The draft is optional here, and a form that doesn't amount to an entry emits nothing.
        if (const auto draft = reading().draft)
            emit addRequested(*draft);
    });

    // An entry needs a project to go on, so only the note is shown. The field pointers keep their
    // null defaults from here on, and fillTasks() must not be called in this state.
    if (m_projects.empty()) {
        items->addWidget(new EmptyNote(qs(std::string(NO_PROJECT_LINE))));
        setBody(body);
        m_add->setEnabled(false);
        return;
    }

    m_project = new DropDown;
    m_project->setObjectName(QStringLiteral("projectField"));
    m_task = new DropDown;
    m_task->setObjectName(QStringLiteral("taskField"));
    m_date = dateInput(qs(m_form.date));
    m_date->setObjectName(QStringLiteral("dateField"));
    m_start = timeField(qs(m_form.start));
    m_start->setObjectName(QStringLiteral("startField"));
    m_end = timeField(qs(m_form.end));
    m_end->setObjectName(QStringLiteral("endField"));
    m_note = new TextField;
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("What was this?"));
    m_duration = new DurationBox;

    fillProjects(m_project, m_projects, m_form.projectId);
    m_project->setValue(qs(m_form.projectId));
    fillTasks();
    items->addWidget(new Field(QStringLiteral("Project"), m_project));
    items->addWidget(new Field(QStringLiteral("Task"), m_task));
    items->addWidget(new Field(QStringLiteral("Date"), m_date));
    items->addWidget(
        pair(new Field(QStringLiteral("Start"), m_start), new Field(QStringLiteral("End"), m_end), t));
    items->addWidget(m_duration);
    items->addWidget(new Field(QStringLiteral("Note"), m_note));
    setBody(body);

    // The task is cleared before fillTasks() so that the refilled box selects none. The refill
    // emits no signal, hence the direct refresh().
    connect(m_project, &QComboBox::currentIndexChanged, this, [this] {
        const Id chosen = ss(m_project->value());
        if (chosen == m_form.projectId)
            return;
        m_form.projectId = chosen;
        m_form.taskId = std::nullopt; // a new project never keeps the task
        fillTasks();
        refresh();
    });
    bindFields(this, m_form, m_task, m_date, m_start, m_end, m_note, [this] { refresh(); });
    refresh();
}

// Null when the sheet opened without projects, so callers must check it.
Label* AddTimeSheet::durationFigure() const {
    return m_duration ? m_duration->figure() : nullptr;
}

void AddTimeSheet::fillTasks() {
    // Keeps the refill from reaching the handler in bindFields(), which would overwrite the task
    // id still needed for the selection at the end.
    const QSignalBlocker quiet(m_task);
    m_task->clear();
    m_task->addChoice(QString::fromUtf8(NO_TASK), QString());
    for (const Task* task : offeredTasks(m_form.projectId, m_tasks))
        m_task->addChoice(qs(task->name), qs(task->id));
    m_task->setValue(m_form.taskId ? qs(*m_form.taskId) : QString());
}

void AddTimeSheet::refresh() {
    // Whether a draft exists decides if Add can be pressed. The duration text is made from the
    // whole reading, so it can be set without a draft too.
    const AddTimeReading r = reading();
    if (m_duration)
        m_duration->figure()->setText(qs(addTimeDurationText(r)));
    m_add->setEnabled(r.draft.has_value());
}

} // namespace hourglen::ui
