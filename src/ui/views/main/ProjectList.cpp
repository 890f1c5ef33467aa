/*
 * Shows the projects as a numbered list, each with its tasks folded under it, and turns presses
 * and typed names into signals of `ProjectList`. The rows do not change the catalogue themselves:
 * they ask, and the result comes back through `setInputs`, which keeps rows by id, removes those
 * gone and lays the rest out in order. `ProjectRow::set` does the same for the tasks of one
 * project. Times arrive separately through `setTimes` and are held, so that a row made later can
 * show its figure at once.
 */
#include "ProjectList.h"
#include "ui/look/QtStrings.h"

#include "ListRows.h"
#include "ui/kit/RenameField.h"

#include "ui/kit/Focus.h"
#include "ui/kit/HoverRow.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Primitives.h"
#include "ui/look/Icons.h"
#include "ui/look/Paint.h"
#include "ui/look/Text.h"

#include "domain/time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

QString human(Millis ms) {
    return qs(fmtHuman(ms));
}

/// The round start button of a task row: a thin warm ring around an indigo play icon.
class StartButton : public QAbstractButton {
public:
    StartButton() {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const Tokens& t = tokensOf(this);
        // In a narrow window the button grows to at least `TAP_MIN`. The ring is painted at its
        // own size in the middle, so only the area that takes the press gets larger.
        int side = qRound(t.px(1.6));
        if (window() && window()->width() < Tokens::NARROW_BELOW)
            side = std::max(side, int(Tokens::TAP_MIN));
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tokens& t = tokensOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = t.px(1.5);
        // The half pixel puts the one-pixel pen on whole pixels. With a width of 26 and a side of
        // 24 the circle runs from 1.5 to 24.5, and the line covers 1 to 25.
        const QRectF circle((width() - side) / 2 + 0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.color(ColorRole::Indigo, 0.08));
            painter.drawEllipse(circle);
        }
        painter.setPen(QPen(t.color(ColorRole::RuleWarm), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        // The icon is half the ring's size and sits 6% of its own width right of the exact centre:
        // 0.72 of a pixel for an icon of 12.
        const qreal icon = side * 0.5;
        paintIcon(
            painter, Icon::Play,
            QRectF(circle.center().x() - icon / 2 + icon * 0.06, circle.center().y() - icon / 2, icon, icon),
            t.color(ColorRole::Indigo));
    }
    // The fill depends on `underMouse()`, so entering and leaving need a repaint. The size hint is
    // worked out from the tokens, so a change of tokens has to reach the layout too.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        if (isTokensChange(e))
            updateGeometry();
        return QAbstractButton::event(e);
    }
    // `pressesOnEnter` gets the key first; what it does not take goes to the base class, which
    // presses on Space.
    void keyPressEvent(QKeyEvent* e) override {
        if (!pressesOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
};

/// A label that reports a click, but not the second click of a double-click (that one
/// renames): starting a task twice would leave a moment's entry behind.
class SingleClickLabel : public Label {
public:
    using Label::Label;
    // Both callbacks may be left unset; each is tested before it is called.
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

    /// Holds a click back until it can no longer become a double-click, so that a
    /// double-click does only what it does: a project's name renames without opening or
    /// closing the row as well.
    void setClickWaitsForDouble() {
        // Having this timer is what switches the waiting on: while `m_held` is null, a click is
        // reported on release. Call it once per label, as each call makes another timer.
        m_held = new QTimer(this);
        m_held->setSingleShot(true);
        connect(m_held, &QTimer::timeout, this, [this] {
            if (onClick)
                onClick();
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            // Qt delivers a double-click as press, release, double-click, release. This drops the
            // last release, which would otherwise count as one more click, and clears the mark so
            // that the next click counts again.
            if (m_sinceDouble.isValid() && m_sinceDouble.elapsed() < QApplication::doubleClickInterval()) {
                m_sinceDouble.invalidate();
                return;
            }
            // With an interval of 400 ms the click is reported 400 ms after the release, unless a
            // double-click stops the timer first. Without the timer, the first click of a
            // double-click is reported at once.
            if (m_held)
                m_held->start(QApplication::doubleClickInterval());
            else if (onClick)
                onClick();
            return;
        }
        Label::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            // The mark carries a time and is not a plain flag because the closing release may
            // never arrive: the callback can hide this label. A mark left over then runs out and
            // does not swallow a later click.
            m_sinceDouble.start();
            // The first release of the pair has started the timer; stopping it is what keeps that
            // click from being reported.
            if (m_held)
                m_held->stop();
            if (onDoubleClick)
                onDoubleClick();
            return;
        }
        Label::mouseDoubleClickEvent(event);
    }

private:
    QElapsedTimer m_sinceDouble;
    QTimer* m_held = nullptr;
};

} // namespace

/// One project of the list: its row, and under it, while open, its tasks and new-task box.
class ProjectRow : public Box {
public:
    ProjectRow(ProjectList* list, const Id& id);

    /// Redraws the row when the project, its tasks, its number or its state differ from last time.
    void set(const List<Project>::Ref& project, int number, const std::vector<List<Task>::Ref>& tasks,
             bool open);
    void setFigure(Millis ms);
    QString figure() const { return m_figure->text(); }
    AddBox* taskBox() const { return m_taskBox; }
    // Goes by `m_taskOrder`, because the map is sorted by id and not as shown. Null when the
    // project has no tasks.
    QWidget* firstTaskRow() const {
        return m_taskOrder.empty() ? nullptr : m_taskRows.at(m_taskOrder.front()).row;
    }

private:
    // The widgets of one task. The pointers do not own them: they belong to their Qt parents, so
    // erasing the map entry deletes nothing, and `set` has to dispose of `row`, which takes the
    // others with it.
    struct TaskRow {
        HoverRow* row = nullptr;
        StartButton* start = nullptr;
        SingleClickLabel* name = nullptr;
        Leader* leader = nullptr;
        RenameField* rename = nullptr;
        Button* renameButton = nullptr;
        Button* remove = nullptr;
        QString text;
    };
    TaskRow makeTaskRow(const Id& taskId);
    // Serves the project's name and the task names alike; `isProject` decides which rename signal
    // is sent.
    void startRename(Label* label, Leader* leader, RenameField* field, bool isProject, const Id& id);
    void tokensChanged() override;

    ProjectList* m_list;
    Id m_id;
    QString m_name;
    HoverRow* m_head;
    BaselineLayout* m_headRow;
    Button* m_chevron;
    Label* m_number;
    SingleClickLabel* m_nameLabel;
    Leader* m_leader;
    RenameField* m_rename;
    Label* m_figure;
    Button* m_renameButton;
    Button* m_delete;
    Box* m_tasksBox;
    QVBoxLayout* m_tasks;
    EmptyNote* m_noTasks;
    AddBox* m_taskBox;
    std::map<Id, TaskRow> m_taskRows;
    // The ids in the order last laid out. Each has its entry in `m_taskRows`, which `firstTaskRow`
    // relies on.
    std::vector<Id> m_taskOrder;
    // The state last given to `set`, not what the chevron shows in the middle of a press.
    bool m_open = false;
    // What the row last drew, held so that an unchanged row costs nothing to redraw.
    List<Project>::Ref m_shownProject;
    std::vector<List<Task>::Ref> m_shownTasks;
    // The list numbers its rows from 1, so 0 makes the first `set` differ and draw, even for a
    // closed project with no tasks.
    int m_shownNumber = 0;
};

// Members are initialised in the order they are declared, so `m_head` has to stay declared before
// `m_headRow`, which is built on it.
ProjectRow::ProjectRow(ProjectList* list, const Id& id)
    : m_list(list)
    , m_id(id)
    , m_head(new HoverRow)
    , m_headRow(new BaselineLayout(m_head))
    , m_chevron(new Button(ButtonKind::Fade))
    , m_number(new Label({}, TextStyle::display(TextSize::Small, ColorRole::InkFaint).withItalic()))
    , m_nameLabel(new SingleClickLabel({}, TextStyle::display(TextSize::Medium)))
    , m_leader(new Leader)
    , m_rename(new RenameField)
    , m_figure(new Label({}, TextStyle::display(TextSize::Medium, ColorRole::InkMute).withTabular()))
    , m_renameButton(fadeControl(Icon::Pencil, {}))
    , m_delete(fadeControl(Icon::Trash, {}))
    , m_tasksBox(new Box)
    , m_tasks(new QVBoxLayout)
    , m_noTasks(new EmptyNote(QStringLiteral("No tasks yet.")))
    , m_taskBox(new AddBox(true)) {
    const QString qid = qs(id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_chevron->setCheckable(true);
    // A checkable button has already flipped itself when `clicked` arrives, hence the step back to
    // `m_open`: if the request changes nothing, the chevron still agrees with the row.
    connect(m_chevron, &QAbstractButton::clicked, m_list, [this, qid] {
        m_chevron->setChecked(m_open); // the list redraws it from the controller's state
        emit m_list->toggle(qid);
    });
    m_number->setAlignment(Qt::AlignRight);
    m_number->setSpokenAs(QString());
    m_nameLabel->setClickable(true);
    m_nameLabel->setToolTip(QStringLiteral("Click to expand · double-click to rename"));
    m_nameLabel->onClick = [this, qid] { emit m_list->toggle(qid); };
    m_nameLabel->setClickWaitsForDouble();
    m_nameLabel->onDoubleClick = [this] { startRename(m_nameLabel, m_leader, m_rename, true, m_id); };
    m_rename->hide();
    connect(m_renameButton, &QAbstractButton::clicked, this,
            [this] { startRename(m_nameLabel, m_leader, m_rename, true, m_id); });
    connect(m_delete, &QAbstractButton::clicked, m_list, [this, qid] { emit m_list->deleteProject(qid); });

    m_headRow->addWidget(m_chevron);
    m_headRow->addWidget(m_number);
    m_headRow->addWidget(m_nameLabel);
    // The rename field and the leader both stretch, but only one of them is shown at a time, and
    // that one takes the free width.
    m_headRow->addWidget(m_rename, 1);
    m_headRow->addWidget(m_leader, 1);
    m_headRow->addWidget(m_figure);
    m_headRow->addWidget(m_renameButton);
    m_headRow->addWidget(m_delete);
    column->addWidget(m_head);

    auto* tasksColumn = new QVBoxLayout(m_tasksBox);
    tasksColumn->setSpacing(0);
    // The rows have a layout of their own ahead of the note and the box, so a task added at any
    // time still lands above both.
    tasksColumn->addLayout(m_tasks);
    m_tasks->setContentsMargins(0, 0, 0, 0);
    m_tasks->setSpacing(0);
    tasksColumn->addWidget(m_noTasks);
    tasksColumn->addWidget(m_taskBox);
    m_taskBox->field()->setAccessibleName({});
    connect(m_taskBox->field(), &QLineEdit::returnPressed, m_list, [this, qid] {
        const QString name = m_taskBox->field()->text().trimmed();
        if (name.isEmpty())
            return;
        // `name` is a copy, so the box can be emptied first; it is already clear if the list is
        // redrawn while the signal is handled. A blank name has returned before this and leaves
        // the text alone.
        m_taskBox->field()->clear();
        emit m_list->addTask(qid, name);
    });
    m_tasksBox->hide();
    column->addWidget(m_tasksBox);
    column->addWidget(new Rule);
    tokensChanged();
}

void ProjectRow::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.spacing.rowPadY);
    m_headRow->setContentsMargins(0, pad, 0, pad);
    m_headRow->setSpacing(qRound(t.px(0.35)));
    m_number->setFixedWidth(qRound(t.px(1.5)));
    // Tasks sit under the name, clear of the chevron and the number.
    const int indent = m_chevron->sizeHint().width() + qRound(t.px(1.5)) + 2 * qRound(t.px(0.35));
    m_tasksBox->layout()->setContentsMargins(indent, 0, 0, qRound(t.px(0.75)));
    m_tasksBox->layout()->setSpacing(qRound(t.px(0.35)));
    // Reaches the rows that exist now; `makeTaskRow` sets the same margins and spacing for later
    // ones, so change both together. The cast holds because each task row is given a
    // `BaselineLayout` there.
    for (auto& [id, row] : m_taskRows)
        if (auto* l = static_cast<BaselineLayout*>(row.row->layout())) {
            l->setContentsMargins(0, qRound(t.px(0.2)), 0, qRound(t.px(0.2)));
            l->setSpacing(qRound(t.px(0.5)));
        }
    Box::tokensChanged();
}

void ProjectRow::set(const List<Project>::Ref& projectRef, int number,
                     const std::vector<List<Task>::Ref>& tasks, bool open) {
    // The time figure takes no part in this test; it is written by `setFigure`, whatever the
    // outcome here.
    if (projectRef == m_shownProject && tasks == m_shownTasks && number == m_shownNumber && open == m_open)
        return;
    m_shownProject = projectRef;
    m_shownTasks = tasks;
    m_shownNumber = number;
    const Project& project = *projectRef;
    m_name = qs(project.name);
    m_number->setText(QString::number(number) + u'.');
    m_nameLabel->setText(m_name);
    m_renameButton->setAccessibleName(QStringLiteral("Rename ") + m_name);
    m_renameButton->setToolTip(QStringLiteral("Rename ") + m_name);
    m_delete->setAccessibleName(QStringLiteral("Delete ") + m_name);
    m_delete->setToolTip(QStringLiteral("Delete ") + m_name);
    m_open = open;
    m_chevron->setGlyph(open ? Icon::ChevronDown : Icon::ChevronRight);
    m_chevron->setChecked(open);
    m_chevron->setAccessibleName((open ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + m_name);
    m_chevron->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    m_taskBox->field()->setPlaceholderText(QStringLiteral("Add a task to ") + m_name);
    m_taskBox->field()->setAccessibleName(QStringLiteral("New task in ") + m_name);
    m_tasksBox->setVisible(open);

    // Tasks, kept by id so a row being renamed or focused survives the redraw.
    std::vector<Id> order;
    for (const auto& task : tasks) {
        order.push_back(task->id);
        // A known task keeps its widgets and only gets its texts again. A new row is not in the
        // layout yet: its id makes `order` differ from `m_taskOrder`, so the reordering below adds
        // it.
        auto it = m_taskRows.find(task->id);
        if (it == m_taskRows.end())
            it = m_taskRows.emplace(task->id, makeTaskRow(task->id)).first;
        TaskRow& row = it->second;
        row.text = qs(task->name);
        row.name->setText(row.text);
        row.start->setAccessibleName(QStringLiteral("Start ") + row.text);
        row.start->setToolTip(QStringLiteral("Start tracking ") + row.text);
        row.renameButton->setAccessibleName(QStringLiteral("Rename ") + row.text);
        row.renameButton->setToolTip(QStringLiteral("Rename ") + row.text);
        row.remove->setAccessibleName(QStringLiteral("Delete ") + row.text);
        row.remove->setToolTip(QStringLiteral("Delete ") + row.text);
    }
    // Has to run while `m_taskOrder` still holds the previous order, since the heir is looked up
    // from the old place and the new order together. With no heir, the focus goes to the new-task
    // box. The handover precedes `hide()`, which would move the focus by itself.
    for (auto it = m_taskRows.begin(); it != m_taskRows.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // The focus, and a sheet's promise to give it back, pass to the task in its place.
            const TaskRow* heir = rowInPlaceOf(it->first, m_taskOrder, order, m_taskRows);
            handFocusOn(it->second.row, heir ? static_cast<QWidget*>(heir->row) : m_taskBox->field());
            m_tasks->removeWidget(it->second.row);
            it->second.row->hide();
            // Put off until control is back in the event loop, because the removal may have been
            // set off by this row's own delete button.
            it->second.row->deleteLater();
            it = m_taskRows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_taskOrder) {
        // Takes out the rows that remain and adds them again in the new order. From a, b, c to a,
        // c: b has already been erased, so the lookup skips it, and a and c are put back. Leaving
        // a layout neither hides nor deletes a widget, so an open rename field keeps its text.
        for (const Id& id : m_taskOrder)
            if (auto it = m_taskRows.find(id); it != m_taskRows.end())
                m_tasks->removeWidget(it->second.row);
        for (const Id& id : order)
            addShown(m_tasks, m_taskRows.at(id).row);
        m_taskOrder = order;
    }
    m_noTasks->setVisible(order.empty());
}

ProjectRow::TaskRow ProjectRow::makeTaskRow(const Id& taskId) {
    TaskRow row;
    const QString projectId = qs(m_id);
    const QString qid = qs(taskId);
    row.row = new HoverRow;
    auto* line = new BaselineLayout(row.row);
    row.start = new StartButton;
    row.name = new SingleClickLabel({}, TextStyle::body(TextSize::Base, ColorRole::InkSoft));
    row.name->setClickable(true);
    row.name->setToolTip(QStringLiteral("Click to start · double-click to rename"));
    row.leader = new Leader;
    row.rename = new RenameField;
    row.rename->hide();
    row.renameButton = fadeControl(Icon::Pencil, {});
    row.remove = fadeControl(Icon::Trash, {});
    line->addWidget(row.start);
    line->addWidget(row.name);
    line->addWidget(row.rename, 1);
    line->addWidget(row.leader, 1);
    line->addWidget(row.renameButton);
    line->addWidget(row.remove);
    // Shared by the round button and the name. The ids are held as copies, so it does not depend
    // on the argument passed in.
    const auto start = [this, projectId, qid] { emit m_list->start(projectId, qid); };
    connect(row.start, &QAbstractButton::clicked, m_list, start);
    row.name->onClick = start;
    // The callbacks copy these pointers because `row` is a local that is returned by value; a
    // reference to it would dangle once this function ends.
    auto* name = row.name;
    auto* leader = row.leader;
    auto* field = row.rename;
    row.name->onDoubleClick = [=, this] { startRename(name, leader, field, false, taskId); };
    connect(row.renameButton, &QAbstractButton::clicked, this,
            [=, this] { startRename(name, leader, field, false, taskId); });
    connect(row.remove, &QAbstractButton::clicked, m_list, [this, qid] { emit m_list->deleteTask(qid); });
    const Tokens& t = tokens();
    line->setContentsMargins(0, qRound(t.px(0.2)), 0, qRound(t.px(0.2)));
    line->setSpacing(qRound(t.px(0.5)));
    return row;
}

void ProjectRow::startRename(Label* label, Leader* leader, RenameField* field, bool isProject, const Id& id) {
    // A second double-click or a press on the pencil during a rename must not overwrite what has
    // been typed.
    if (field->isVisible())
        return;
    const QString qid = qs(id);
    // Runs after `startRename` has returned, so it keeps its own copy of the id. The label goes on
    // showing the old name until `set` brings the new one.
    field->onDone = [this, label, leader, field, isProject, qid](std::optional<QString> name) {
        // Read before the field is hidden, because hiding takes the focus away from it. When the
        // focus had already gone elsewhere, it is left there.
        const bool keyboard = field->hasFocus();
        field->hide();
        label->show();
        leader->show();
        if (keyboard) {
            // Back to the row's own rename control, where the keyboard left off.
            for (Button* b : label->parentWidget()->findChildren<Button*>())
                if (b->accessibleName().startsWith(QStringLiteral("Rename "))) {
                    // The button is recognised by the start of the accessible name that `set`
                    // gives it, so the two wordings have to agree. The search covers the label's
                    // own parent only: for a project that is the head, so the pencils of its tasks
                    // are not found.
                    b->setFocus(Qt::OtherFocusReason);
                    break;
                }
        }
        // No name means there is nothing to ask for; the label and the focus have been put back
        // all the same.
        if (!name)
            return;
        if (isProject)
            emit m_list->renameProject(qid, *name);
        else
            emit m_list->renameTask(qid, *name);
    };
    label->hide();
    leader->hide();
    field->begin(label->text());
    field->show();
    field->setFocus(Qt::OtherFocusReason);
}

// A project with no time is drawn in the muted ink, one with any time in the full ink.
void ProjectRow::setFigure(Millis ms) {
    m_figure->setText(human(ms));
    m_figure->setTextStyle(
        TextStyle::display(TextSize::Medium, ms > 0 ? ColorRole::Ink : ColorRole::InkMute).withTabular());
}

// ---------------------------------------------------------------------------------------

ProjectList::ProjectList(QWidget* parent)
    : Box(parent)
    , m_newProject(new AddBox(false))
    , m_add(m_newProject->addLink())
    , m_empty(new EmptyNote(QStringLiteral(
          "Start in the box above. A project is the broad thing your time goes on, such as a client or the "
          "business. Type its name and press Enter; tasks go under it next.")))
    , m_rowsBox(new Box)
    , m_rows(new QVBoxLayout(m_rowsBox)) {
    m_newProject->setObjectName(QStringLiteral("newProjectBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setTarget(m_newProject, QStringLiteral("add-project"));
    TextField* field = m_newProject->field();
    field->setAccessibleName(QStringLiteral("New project name"));
    field->setPlaceholderText(QStringLiteral("Add a new project"));
    // The link starts disabled because the box starts empty, and `textChanged` comes only with a
    // change. Text made of spaces alone leaves it disabled.
    m_add->setEnabled(false);
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(!text.trimmed().isEmpty()); });
    connect(field, &QLineEdit::returnPressed, this, &ProjectList::submitNewProject);
    connect(m_add, &QAbstractButton::clicked, this, &ProjectList::submitNewProject);
    column->addWidget(m_newProject);
    column->addSpacing(8);
    column->addWidget(m_empty);
    m_empty->hide();
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(m_rowsBox);
}

ProjectList::~ProjectList() = default;

// Reached by Enter as well as by the link, so it tests for a blank name itself. Clearing the box
// also raises `textChanged`, which disables the link again.
void ProjectList::submitNewProject() {
    const QString name = m_newProject->field()->text().trimmed();
    if (name.isEmpty())
        return;
    m_newProject->field()->clear();
    emit addProject(name);
}

void ProjectList::setInputs(const ProjectListInputs& inputs) {
    const Names& catalogue = inputs.catalogue;
    const std::map<Id, bool>& expanded = inputs.expanded;
    // Most changes touch entries only: the same projects and tasks, shown as they are.
    if (m_shown && catalogue.sameAs(m_shownCatalogue) && expanded == m_shownExpanded)
        return;
    // Tells the first call from a repeat. A first catalogue with nothing in it may equal the
    // default one held here, yet it has to be drawn for the empty note and the caret.
    m_shown = true;
    m_shownCatalogue = catalogue;
    m_shownExpanded = expanded;
    // Groups the tasks by project in one pass, leaving archived ones out. A project without tasks
    // gets an empty vector when it is looked up below.
    std::map<Id, std::vector<List<Task>::Ref>> tasksOf;
    for (const auto& t : catalogue.tasks.refs())
        if (!t->archived)
            tasksOf[t->projectId].push_back(t);

    std::vector<Id> order;
    int number = 0;
    for (const auto& ref : catalogue.projects.refs()) {
        const Project& p = *ref;
        // A project whose id has already been placed is skipped, as one id can have only one row.
        // The number counts shown projects alone: with the second of three archived, the others
        // are 1 and 2.
        if (p.archived || std::find(order.begin(), order.end(), p.id) != order.end())
            continue;
        order.push_back(p.id);
        auto it = m_rowOf.find(p.id);
        if (it == m_rowOf.end())
            it = m_rowOf.emplace(p.id, new ProjectRow(this, p.id)).first;
        // A project that is absent from `expanded` counts as closed.
        const auto open = expanded.find(p.id);
        it->second->set(ref, ++number, tasksOf[p.id], open != expanded.end() && open->second);
        // Taken from the last `setTimes`, so a row made just now does not have to wait for the
        // next one; no entry means 0.
        const auto ms = m_times.find(p.id);
        it->second->setFigure(ms == m_times.end() ? 0 : ms->second);
    }
    for (auto it = m_rowOf.begin(); it != m_rowOf.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // Needs the previous `m_order`, which is replaced only further down. When no row can
            // take over, the new-project box gets the focus.
            ProjectRow* const* heir = rowInPlaceOf(it->first, m_order, order, m_rowOf);
            handFocusOn(it->second, heir ? static_cast<QWidget*>(*heir) : m_newProject->field());
            m_rows->removeWidget(it->second);
            it->second->hide();
            it->second->deleteLater();
            it = m_rowOf.erase(it);
        } else {
            ++it;
        }
    }
    // The rows are laid out again only when the order has changed. From 1, 2 to 2, 1 both are
    // taken out and put back, keeping their widgets, open tasks and focus.
    if (order != m_order) {
        for (const Id& id : m_order)
            if (auto it = m_rowOf.find(id); it != m_rowOf.end())
                m_rows->removeWidget(it->second);
        for (const Id& id : order)
            addShown(m_rows, m_rowOf.at(id));
        m_order = order;
    }

    const bool any = !order.empty();
    m_empty->setVisible(!any);
    m_rowsBox->setVisible(any);
    m_newProject->field()->setPlaceholderText(
        any ? QStringLiteral("Add a new project")
            : QStringLiteral("Type your first project here, then press Enter"));
    m_newProject->setEmphasised(!any);
    // The caret goes to the box whenever the list becomes empty, never while there is a list.
    if (!any && m_hadProjects.value_or(true))
        m_newProject->field()->setFocus(Qt::OtherFocusReason);
    // Unset before the first draw, which `value_or(true)` reads as having had projects, so a list
    // that is empty from the start gets the caret. After that it is false, and drawing a still
    // empty list again does not pull the focus away from elsewhere.
    m_hadProjects = any;
    // Comes last, because the targets follow `m_order` and the task rows as they now stand.
    placeTargets();
}

void ProjectList::placeTargets() {
    // Goes over all the rows before naming the first one's widgets, so a project that has lost
    // first place does not keep "add-task" on its box.
    for (auto& [id, row] : m_rowOf) {
        setTarget(row->taskBox(), {});
        if (QWidget* first = row->firstTaskRow())
            setTarget(first, {});
    }
    if (m_order.empty())
        return;
    ProjectRow* first = m_rowOf.at(m_order.front());
    setTarget(first->taskBox(), QStringLiteral("add-task"));
    if (QWidget* task = first->firstTaskRow())
        setTarget(task, QStringLiteral("start-task"));
}

void ProjectList::setTimes(const std::map<Id, Millis>& todayMs) {
    // Kept for rows that `setInputs` makes later. A project absent from the new map goes back to 0
    // and does not keep its former figure.
    m_times = todayMs;
    for (auto& [id, row] : m_rowOf) {
        const auto ms = m_times.find(id);
        row->setFigure(ms == m_times.end() ? 0 : ms->second);
    }
}

QStringList ProjectList::rowIds() const {
    QStringList out;
    // Follows the order on the page; `m_rowOf` is sorted by id.
    for (const Id& id : m_order)
        out << qs(id);
    return out;
}

QString ProjectList::figureOf(const Id& projectId) const {
    const auto it = m_rowOf.find(projectId);
    // An empty string stands for a project with no row, which is different from a row whose time
    // is 0.
    return it == m_rowOf.end() ? QString() : it->second->figure();
}

} // namespace hourglen::ui
