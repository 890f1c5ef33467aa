/*
 * Shows projects with their tasks, today's entries, a table of totals and the question asked
 * before a deletion. The project and entry lists keep one row widget per id: each new set of data
 * updates the rows in place, creates missing ones, hands the focus on from those that go, and lays
 * the rows out again if the order changed. User actions leave as signals carrying ids, and the
 * rows change when the new data comes back through the setters. The totals work the other way,
 * discarding their widgets and building them afresh, with the focus and the open rows carried
 * across.
 */
#include "ProjectList.h"

#include "Focus.h"
#include "Icons.h"
#include "Layouts.h"
#include "Paint.h"
#include "Primitives.h"
#include "Text.h"

#include "domain/time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString human(Millis ms) {
    return qs(fmtHuman(ms));
}

// The button has no parent until a layout takes it. Callers pass an empty text when the name is
// not known yet, and ProjectRow::set fills in both the spoken name and the tooltip later.
Button* fadeControl(Icon icon, const QString& spoken) {
    auto* b = new Button(ButtonKind::Fade);
    b->setGlyph(icon);
    b->setAccessibleName(spoken);
    b->setToolTip(spoken);
    return b;
}

// takeAt hands the item to the caller, hence the delete at the end of each turn. A widget is not
// owned by its item: it is hidden at once and deleted later, so it does not linger on screen until
// the event loop runs, and a widget whose own signal led here outlives that signal. A nested
// layout is emptied first and then deleted as the item itself.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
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
        int side = qRound(t.px(1.6));
        // In a narrow window the clickable square grows to at least TAP_MIN, while paintEvent goes
        // on drawing the ring at its usual size in the middle.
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
        // Centres the ring and insets it by half a pixel for the 1-pixel pen. In a widget 44 wide
        // with a side of 24, it starts at 10.5 and is 23 across, so the line covers 10 to 34.
        const QRectF circle((width() - side) / 2 + 0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.color(ColorRole::Indigo, 0.08));
            painter.drawEllipse(circle);
        }
        painter.setPen(QPen(t.color(ColorRole::RuleWarm), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        // The icon takes half the ring's side and is moved right by 6 % of its own width, as a
        // play triangle centred by its box looks too far left. For a side of 24 that is 12 pixels,
        // moved by 0.72.
        const qreal icon = side * 0.5;
        paintIcon(
            painter, Icon::Play,
            QRectF(circle.center().x() - icon / 2 + icon * 0.06, circle.center().y() - icon / 2, icon, icon),
            t.color(ColorRole::Indigo));
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        // The size hint is computed from the tokens, so the layout has to ask for it again when
        // they change.
        if (isTokensChange(e))
            updateGeometry();
        return QAbstractButton::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!pressesOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
};

/// The field a name is edited in. Enter commits text that is not blank; Escape cancels;
/// leaving commits text that is not blank and cancels otherwise.
class RenameField : public TextField {
public:
    std::function<void(std::optional<QString>)> onDone; // the trimmed name, or none to cancel

    RenameField() {
        setAccessibleName(QStringLiteral("New name"));
        setMaxLength(int(NAME_MAX));
        connect(this, &QLineEdit::returnPressed, this, [this] {
            // Enter on a blank text does nothing: the field stays open and keeps the focus.
            const QString name = text().trimmed();
            if (!name.isEmpty())
                finish(name);
        });
    }
    // Arms the field for one answer. Until this runs m_done is true, so finish reports nothing; it
    // must therefore be called each time the field is opened.
    void begin(const QString& current) {
        m_done = false;
        setText(current);
        selectAll();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            finish(std::nullopt);
            // The page's own Escape rules still apply.
            event->ignore();
            return;
        }
        TextField::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        TextField::focusOutEvent(event);
        // Hiding the focused field also takes its focus away. By then it is no longer visible or
        // has already answered, so neither a finished rename nor a field hidden from outside is
        // committed here.
        if (isVisible() && !m_done) {
            const QString name = text().trimmed();
            finish(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
        }
    }

private:
    void finish(std::optional<QString> name) {
        if (m_done)
            return;
        // Set before the callback runs, because the callback hides the field and the focus loss
        // that follows comes back into this class. This way one opening gives at most one answer.
        m_done = true;
        if (onDone)
            onDone(std::move(name));
    }
    // True means there is nothing left to report, which is also the state before the first begin.
    bool m_done = true;
};

/// The row that takes the place of `gone` in `before` once only `after` is left: the next
/// one that stays, else the one before it; none when nothing stays.
template <class Row>
const Row* rowInPlaceOf(const Id& gone, const std::vector<Id>& before, const std::vector<Id>& after,
                        const std::map<Id, Row>& rows) {
    // An id that is new in `after` is not considered, since both searches walk `before`. The row
    // count check beside each use of this test also passes over ids whose row has already been
    // erased from the map.
    const auto stays = [&](const Id& id) { return std::find(after.begin(), after.end(), id) != after.end(); };
    // With `before` A, B, C, D and `after` A, D, the place of B goes to D, as C does not stay.
    // With `after` holding just A, the place of D goes to A, found by walking back. If `gone` is
    // not in `before`, the forward search is skipped and the last staying row is taken. The result
    // points into `rows`, so it holds until that element is erased.
    const auto at = std::find(before.begin(), before.end(), gone);
    for (auto it = at == before.end() ? at : std::next(at); it != before.end(); ++it)
        if (stays(*it) && rows.count(*it))
            return &rows.at(*it);
    for (auto it = at; it != before.begin();)
        if (--it; stays(*it) && rows.count(*it))
            return &rows.at(*it);
    return nullptr;
}

/// A label that reports a click, but not the second click of a double-click (that one
/// renames): starting a task twice would leave a moment's entry behind.
class SingleClickLabel : public Label {
public:
    using Label::Label;
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            // Qt sends a double-click as press, release, double-click, release. The first release
            // has already run onClick; this one is the last of the four and is swallowed, and
            // clearing the timer lets the next click count again.
            if (m_sinceDouble.isValid() && m_sinceDouble.elapsed() < QApplication::doubleClickInterval()) {
                m_sinceDouble.invalidate();
                return;
            }
            if (onClick)
                onClick();
            return;
        }
        Label::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            // Started before the callback, so that the release that follows is recognised even if
            // the callback takes a while or hides this label.
            m_sinceDouble.start();
            if (onDoubleClick)
                onDoubleClick();
            return;
        }
        Label::mouseDoubleClickEvent(event);
    }

private:
    // Invalid except between a double-click and the release that is swallowed for it.
    QElapsedTimer m_sinceDouble;
};

} // namespace

// ---------------------------------------------------------------------------------------

AddBox::AddBox(bool dashed, QWidget* parent)
    : Box(parent)
    , m_dashed(dashed)
    , m_field(new TextField)
    , m_breath(new LoopingMotion(this, LoopingMotion::BREATHE_MS)) {
    // Without this attribute Qt sends no HoverEnter or HoverLeave, and event() would not learn
    // that the pointer came or went.
    setAttribute(Qt::WA_Hover);
    m_field->setFrameless(true);
    m_field->setMaxLength(int(NAME_MAX));
    // Focus events go to the field rather than to this box, so the box watches them through
    // eventFilter.
    m_field->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    auto* plus = new IconView(Icon::Plus, ColorRole::InkMute);
    plus->setSizeRem(0.9);
    row->addWidget(plus);
    row->addWidget(m_field, 1);
    // Needs the layout, the field and the breathing motion to exist already, as it sets margins
    // and refreshes the breath. Called from a constructor, it runs this class's version even for a
    // derived object.
    tokensChanged();
}

// The link is made on the first call and appended after the field; later calls return the same
// button. A box that nobody asks for a link shows none.
Button* AddBox::addLink() {
    if (!m_add) {
        m_add = new Button(ButtonKind::Link, QStringLiteral("Add"));
        m_add->setLinkStyle(TextStyle::display(TextSize::Small, ColorRole::InkSoft)
                                .withItalic()
                                .withUnderline(ColorRole::RuleWarm));
        m_add->setDisabledStrength(0.3);
        layout()->addWidget(m_add);
    }
    return m_add;
}

void AddBox::tokensChanged() {
    const Tokens& t = tokens();
    layout()->setContentsMargins(qRound(t.px(0.7)), 2, qRound(t.px(0.7)), 2);
    layout()->setSpacing(qRound(t.px(0.5)));
    refreshBreath();
    Box::tokensChanged();
}

bool AddBox::hot() const {
    return m_hovered || m_field->hasFocus();
}

void AddBox::setEmphasised(bool on) {
    if (on == m_emphasised)
        return;
    m_emphasised = on;
    refreshBreath();
    update();
}

bool AddBox::breathing() const {
    return m_breath->running();
}

// Brings the breathing in line with the current state: it runs while the box is emphasised and its
// field lacks the focus. It is called when the emphasis, the focus or the tokens change, and does
// nothing to a motion that is already as wanted.
void AddBox::refreshBreath() {
    const bool want = m_emphasised && !m_field->hasFocus();
    // Reduced motion asked for after the breathing began: it stops where it is.
    if (m_breath->looping() && tokens().reducedMotion)
        m_breath->stop();
    else if (want && !m_breath->running())
        m_breath->start(tokens().reducedMotion);
    else if (!want && m_breath->running())
        m_breath->stop();
    // The ring lies outside this widget's rectangle, so it is the parent that has to repaint when
    // the breathing starts or stops.
    updateCastShadow(this);
}

int AddBox::castShadowReach() const {
    // Room for what paintCastShadow draws around the box. The same 6 pixels appear in event and
    // eventFilter, where the parent's area is repainted; change them together, or part of a ring
    // may be left on screen.
    return 6;
}

void AddBox::paintCastShadow(QPainter& painter, const QRectF& box) const {
    const Tokens& t = tokens();
    const qreal r = t.radiusControl;
    // The painter belongs to the parent and goes on to serve other children, so the pen, brush and
    // render hint changed below must be put back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (t.glass)
        paintOuterShadows(painter, box, r, glassShadows(GlassFill::Frosted, t));
    if (hot()) {
        // A faint amber ring around the warm box.
        painter.setPen(QPen(t.color(ColorRole::Amber, 0.14), 3));
        // The path runs 1.5 pixels outside the box with a pen 3 wide, so the ring covers 0 to 3
        // pixels beyond the edge. The corner radius grows by the same 1.5.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(box.adjusted(-1.5, -1.5, 1.5, 1.5), r + 1.5));
    } else if (m_breath->running()) {
        const qreal w = LoopingMotion::breatheWidth(m_breath->phase());
        // A ring thinner than this would hardly show, so that part of the cycle draws nothing.
        if (w > 0.2) {
            painter.setPen(
                QPen(t.color(ColorRole::Amber, LoopingMotion::breatheAlpha(m_breath->phase())), w));
            painter.setBrush(Qt::NoBrush);
            // Moving the path out by half the pen's width keeps the ring's inner edge on the box
            // while it swells outwards: a width of 4 covers 0 to 4 pixels beyond the edge.
            painter.drawPath(roundedPath(box.adjusted(-w / 2, -w / 2, w / 2, w / 2), r + w / 2));
        }
    }
    painter.restore();
}

void AddBox::paintEvent(QPaintEvent*) {
    const Tokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = t.radiusControl;
    if (t.glass) {
        paintGlass(painter, this, rect(), r, GlassFill::Frosted, t);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.color(hot() ? ColorRole::Paper3 : ColorRole::Paper2));
        painter.drawPath(roundedPath(box, r));
    }
    // Emphasis wins over hover and focus for the border's colour. The dashes depend on hover and
    // focus alone, so an emphasised dashed box turns solid once it is hot.
    ColorRole border = hot() ? ColorRole::RuleAmber : ColorRole::RuleWarm;
    if (m_emphasised)
        border = ColorRole::Amber;
    QPen pen(t.color(border), 1);
    if (m_dashed && !hot())
        pen.setStyle(Qt::DashLine);
    // In the glass style the frosted fill stands without this border, except when the box is
    // emphasised and must stand out.
    if (!t.glass || m_emphasised) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(box, r));
    }
    // The breathing ring is painted outside, by the page; keep it moving.
    if (m_breath->running())
        updateCastShadow(this);
}

bool AddBox::event(QEvent* e) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        m_hovered = e->type() == QEvent::HoverEnter;
        update();
        updateCastShadow(this);
        // update() above covers this widget alone; the amber ring of the hot state lies in the
        // parent's area and would otherwise appear or vanish late.
        if (QWidget* host = parentWidget())
            host->update(geometry().adjusted(-6, -6, 6, 6));
    }
    return Box::event(e);
}

bool AddBox::eventFilter(QObject* watched, QEvent* e) {
    // Qt moves the focus before it sends these events, so hasFocus already gives the new answer
    // when refreshBreath asks. The event is not consumed here and goes on through the base class.
    if (watched == m_field && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        refreshBreath();
        update();
        if (QWidget* host = parentWidget())
            host->update(geometry().adjusted(-6, -6, 6, 6));
    }
    return Box::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------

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
    QWidget* firstTaskRow() const {
        // Relies on the ids in m_taskOrder having a row in m_taskRows, which set() ensures before
        // it stores a new order.
        return m_taskOrder.empty() ? nullptr : m_taskRows.at(m_taskOrder.front()).row;
    }

private:
    // The widgets of one task line, held as plain pointers. Once laid out, the others are children
    // of `row`, so deleting `row` deletes them all, and the map entry must be erased at the same
    // time.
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
    // Keyed by task id, so a line keeps its widgets when tasks are added, removed or reordered
    // around it.
    std::map<Id, TaskRow> m_taskRows;
    // The order the lines were last laid out in. While set() runs it still holds the previous
    // order, which is what finding a removed line's neighbour needs.
    std::vector<Id> m_taskOrder;
    // The state last given by set(), not the last click: a click merely asks for a change.
    bool m_open = false;
    // What the row last drew, held so that an unchanged row costs nothing to redraw.
    List<Project>::Ref m_shownProject;
    std::vector<List<Task>::Ref> m_shownTasks;
    int m_shownNumber = 0;
};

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
    // A checkable button flips its own mark before `clicked` is sent. The handler puts the known
    // state back and asks for the toggle, so the chevron cannot disagree with the row if the
    // request is not followed.
    connect(m_chevron, &QAbstractButton::clicked, m_list, [this, qid] {
        m_chevron->setChecked(m_open); // the list redraws it from the controller's state
        emit m_list->toggle(qid);
    });
    m_number->setAlignment(Qt::AlignRight);
    m_number->setSpokenAs(QString());
    m_nameLabel->setClickable(true);
    m_nameLabel->setToolTip(QStringLiteral("Click to expand · double-click to rename"));
    m_nameLabel->onClick = [this, qid] { emit m_list->toggle(qid); };
    // The first click of the pair has already sent `toggle` by the time this runs, so a
    // double-click both toggles the project once and opens the rename field.
    m_nameLabel->onDoubleClick = [this] { startRename(m_nameLabel, m_leader, m_rename, true, m_id); };
    m_rename->hide();
    connect(m_renameButton, &QAbstractButton::clicked, this,
            [this] { startRename(m_nameLabel, m_leader, m_rename, true, m_id); });
    connect(m_delete, &QAbstractButton::clicked, m_list, [this, qid] { emit m_list->deleteProject(qid); });

    m_headRow->addWidget(m_chevron);
    m_headRow->addWidget(m_number);
    m_headRow->addWidget(m_nameLabel);
    // The rename field and the leader both stretch, but startRename shows one and hides the other,
    // so the field takes up the room the dots leave.
    m_headRow->addWidget(m_rename, 1);
    m_headRow->addWidget(m_leader, 1);
    m_headRow->addWidget(m_figure);
    m_headRow->addWidget(m_renameButton);
    m_headRow->addWidget(m_delete);
    column->addWidget(m_head);

    auto* tasksColumn = new QVBoxLayout(m_tasksBox);
    tasksColumn->setSpacing(0);
    tasksColumn->addLayout(m_tasks);
    m_tasks->setContentsMargins(0, 0, 0, 0);
    m_tasks->setSpacing(0);
    tasksColumn->addWidget(m_noTasks);
    tasksColumn->addWidget(m_taskBox);
    m_taskBox->field()->setAccessibleName({});
    // Blank text is ignored. The name is copied and the field cleared before the signal goes out,
    // so the box is ready for the next task and whatever handles the signal finds it empty.
    connect(m_taskBox->field(), &QLineEdit::returnPressed, m_list, [this, qid] {
        const QString name = m_taskBox->field()->text().trimmed();
        if (name.isEmpty())
            return;
        m_taskBox->field()->clear();
        emit m_list->addTask(qid, name);
    });
    // Matches m_open, which starts as false; set() shows the box when the project is open.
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
    // The indent adds the chevron, the number's column and the two gaps between them. With a
    // chevron 20 wide, px(1.5) giving 24 and px(0.35) giving 5.6, that is 20 + 24 + 2 × 6 = 56
    // pixels. It has to follow the widths used for the head row above.
    m_tasksBox->layout()->setContentsMargins(indent, 0, 0, qRound(t.px(0.75)));
    m_tasksBox->layout()->setSpacing(qRound(t.px(0.35)));
    for (auto& [id, row] : m_taskRows)
        if (auto* l = static_cast<BaselineLayout*>(row.row->layout())) {
            // The cast above is unchecked and holds because makeTaskRow gives its rows a
            // BaselineLayout. These margins and the spacing repeat the ones set there for new
            // lines, so change both places together.
            l->setContentsMargins(0, qRound(t.px(0.2)), 0, qRound(t.px(0.2)));
            l->setSpacing(qRound(t.px(0.5)));
        }
    Box::tokensChanged();
}

// Refreshes the texts, then brings the task lines in line with `tasks` in three steps: update or
// create, remove, reorder. The order matters, since a removed line looks for its heir among rows
// that already include the new ones, using the old order. `projectRef` must not be null, as it is
// dereferenced.
void ProjectRow::set(const List<Project>::Ref& projectRef, int number,
                     const std::vector<List<Task>::Ref>& tasks, bool open) {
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
        auto it = m_taskRows.find(task->id);
        // emplace returns the new element's position, so the code below treats new and known tasks
        // alike. Inserting into a std::map leaves the other elements where they are.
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
    for (auto it = m_taskRows.begin(); it != m_taskRows.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // The focus, and a sheet's promise to give it back, pass to the task in its place.
            const TaskRow* heir = rowInPlaceOf(it->first, m_taskOrder, order, m_taskRows);
            // Done before the row is hidden, because Qt moves the focus by its own rules when a
            // focused widget is hidden. With no task left, the new-task field takes it.
            handFocusOn(it->second.row, heir ? static_cast<QWidget*>(heir->row) : m_taskBox->field());
            m_tasks->removeWidget(it->second.row);
            it->second.row->hide();
            it->second.row->deleteLater();
            // erase gives the next position; advancing the erased iterator instead would be
            // invalid.
            it = m_taskRows.erase(it);
        } else {
            ++it;
        }
    }
    // addWidget appends, so a task inserted between two others cannot simply be added. The old
    // lines are taken out and all are put back in the new order; removeWidget neither deletes nor
    // hides them, so text being typed in a rename field is kept.
    if (order != m_taskOrder) {
        for (const Id& id : m_taskOrder)
            if (auto it = m_taskRows.find(id); it != m_taskRows.end())
                m_tasks->removeWidget(it->second.row);
        for (const Id& id : order)
            m_tasks->addWidget(m_taskRows.at(id).row);
        m_taskOrder = order;
    }
    m_noTasks->setVisible(order.empty());
}

// Builds the widgets and connections of one task line. Its texts stay empty until set() fills
// them, and the caller stores the returned pointers in m_taskRows.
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
    // Shared by the round button and a click on the name. The ids are captured as copies, so the
    // handler does not depend on the arguments of this call.
    const auto start = [this, projectId, qid] { emit m_list->start(projectId, qid); };
    connect(row.start, &QAbstractButton::clicked, m_list, start);
    row.name->onClick = start;
    // `row` is a local that is gone once this returns, so the rename handlers capture copies of
    // the three pointers instead of a reference to it.
    auto* name = row.name;
    auto* leader = row.leader;
    auto* field = row.rename;
    row.name->onDoubleClick = [=, this] { startRename(name, leader, field, false, taskId); };
    connect(row.renameButton, &QAbstractButton::clicked, this,
            [=, this] { startRename(name, leader, field, false, taskId); });
    connect(row.remove, &QAbstractButton::clicked, m_list, [this, qid] { emit m_list->deleteTask(qid); });
    const Tokens& t = tokens();
    // Set here because tokensChanged goes through the lines existing at the time of a change; one
    // made afterwards would otherwise have no margins of its own until the next change.
    line->setContentsMargins(0, qRound(t.px(0.2)), 0, qRound(t.px(0.2)));
    line->setSpacing(qRound(t.px(0.5)));
    return row;
}

void ProjectRow::startRename(Label* label, Leader* leader, RenameField* field, bool isProject, const Id& id) {
    // A second request while the field is open is ignored; it would otherwise replace what has
    // been typed with the old name.
    if (field->isVisible())
        return;
    const QString qid = qs(id);
    field->onDone = [this, label, leader, field, isProject, qid](std::optional<QString> name) {
        // Read before hide(), which takes the focus away. After Enter or Escape the field still
        // has the focus, so it goes back to the row; after a click elsewhere it has already moved
        // and is left where the user put it.
        const bool keyboard = field->hasFocus();
        field->hide();
        label->show();
        leader->show();
        if (keyboard) {
            // Back to the row's own rename control, where the keyboard left off.
            for (Button* b : label->parentWidget()->findChildren<Button*>())
                if (b->accessibleName().startsWith(QStringLiteral("Rename "))) {
                    // The button is found by the start of its accessible name, which set() writes.
                    // A change to that wording there must be made here too, or the focus does not
                    // come back.
                    b->setFocus(Qt::OtherFocusReason);
                    break;
                }
        }
        // No name means the rename was cancelled. When there is one, the label still shows the old
        // text until the changed data arrives through set().
        if (!name)
            return;
        if (isProject)
            emit m_list->renameProject(qid, *name);
        else
            emit m_list->renameTask(qid, *name);
    };
    label->hide();
    leader->hide();
    // begin comes first so that the text is in place, selected and ready to answer before the
    // field appears and takes the focus.
    field->begin(label->text());
    field->show();
    field->setFocus(Qt::OtherFocusReason);
}

// Time above zero is drawn in full ink and zero in the muted one, so projects worked on today
// stand out.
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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setTarget(m_newProject, QStringLiteral("add-project"));
    TextField* field = m_newProject->field();
    field->setAccessibleName(QStringLiteral("New project name"));
    field->setPlaceholderText(QStringLiteral("Add a new project"));
    // textChanged is not sent for a field that is empty from the start, so the button's first
    // state is set by hand.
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

// Serves both Enter and the Add button. The blank check is needed here because Enter reaches it
// while the button is disabled. Clearing the field also disables the button again, through
// textChanged, before the signal goes out.
void ProjectList::submitNewProject() {
    const QString name = m_newProject->field()->text().trimmed();
    if (name.isEmpty())
        return;
    m_newProject->field()->clear();
    emit addProject(name);
}

void ProjectList::setCatalogue(const Db& db, const std::map<Id, bool>& expanded) {
    // Tasks that are not archived, grouped by project in a single pass and in the catalogue's
    // order, so that the loop below need not search all tasks for each project.
    std::map<Id, std::vector<List<Task>::Ref>> tasksOf;
    for (const auto& t : db->tasks.refs())
        if (!t->archived)
            tasksOf[t->projectId].push_back(t);

    std::vector<Id> order;
    int number = 0;
    for (const auto& ref : db->projects.refs()) {
        const Project& p = *ref;
        // A repeated id is skipped: both would share one row widget, which would then be laid out
        // twice.
        if (p.archived || std::find(order.begin(), order.end(), p.id) != order.end())
            continue;
        order.push_back(p.id);
        auto it = m_rowOf.find(p.id);
        if (it == m_rowOf.end())
            it = m_rowOf.emplace(p.id, new ProjectRow(this, p.id)).first;
        const auto open = expanded.find(p.id);
        // The number counts the rows shown, so with B archived, A, B and C are numbered 1 for A
        // and 2 for C. A project missing from `expanded` is closed, and one without tasks gets an
        // empty list from the map.
        it->second->set(ref, ++number, tasksOf[p.id], open != expanded.end() && open->second);
        // A row made just now shows the times from the last setTimes at once instead of waiting
        // for the next one.
        const auto ms = m_times.find(p.id);
        it->second->setFigure(ms == m_times.end() ? 0 : ms->second);
    }
    for (auto it = m_rowOf.begin(); it != m_rowOf.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // The map holds pointers to rows, so the heir is a pointer to such a pointer and null
            // when no row stays. The old m_order is needed here, which is why it is replaced
            // further down.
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
    if (order != m_order) {
        // Rows removed above are no longer in the map and are passed over. The others leave the
        // layout without being deleted and return in the new order.
        for (const Id& id : m_order)
            if (auto it = m_rowOf.find(id); it != m_rowOf.end())
                m_rows->removeWidget(it->second);
        for (const Id& id : order)
            m_rows->addWidget(m_rowOf.at(id));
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
    // Unset before the first call, which counts as having had projects, so a list that starts out
    // empty also takes the caret. Further calls with an empty list find false here and leave the
    // focus alone.
    m_hadProjects = any;
    // Comes after m_order is replaced and the rows are updated, as it reads both to find the first
    // project and its first task.
    placeTargets();
}

// Takes the target names off the task boxes and the leading task rows, then gives them to the
// project now on top. Without the first pass, a project that has moved down would keep the name of
// the top one.
void ProjectList::placeTargets() {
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
    // Kept whole for rows that setCatalogue makes later. It replaces the earlier times, so a
    // project missing from the new map falls back to zero.
    m_times = todayMs;
    for (auto& [id, row] : m_rowOf) {
        const auto ms = m_times.find(id);
        row->setFigure(ms == m_times.end() ? 0 : ms->second);
    }
}

QStringList ProjectList::rowIds() const {
    QStringList out;
    for (const Id& id : m_order)
        out << qs(id);
    return out;
}

QString ProjectList::figureOf(const Id& projectId) const {
    const auto it = m_rowOf.find(projectId);
    return it == m_rowOf.end() ? QString() : it->second->figure();
}

// ---------------------------------------------------------------------------------------

/// One of today's entries.
class EntryRow : public HoverRow {
public:
    explicit EntryRow(EntryList* list, const Id& id);
    void set(const Entry& entry, const Database& db, Millis now);
    void setNow(Millis now);
    // An entry without an end is the running one. Before the first set() there is no entry, and
    // the answer is false.
    bool running() const { return m_entry && !m_entry->end; }
    QStringList texts() const;
    void setTimesWidth(int width);

private:
    void tokensChanged() override;

    // A copy, so that setNow can compute the duration again without the caller's data.
    std::optional<Entry> m_entry;
    QVBoxLayout* m_column;
    BaselineLayout* m_line;
    Row* m_times;
    Label* m_timesText;
    Label* m_now;
    Label* m_name;
    Label* m_project;
    ConfidenceMark* m_mark;
    Label* m_figure;
    Button* m_edit;
    Button* m_remove;
    Box* m_below;
    QVBoxLayout* m_belowColumn;
    Label* m_note;
    // One paragraph for each finished break, in the entry's order; set() reuses them and adjusts
    // their number.
    std::vector<Paragraph*> m_pauses;
};

EntryRow::EntryRow(EntryList* list, const Id& id)
    : m_column(new QVBoxLayout(this))
    , m_line(new BaselineLayout)
    , m_times(new Row)
    , m_timesText(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withTabular()))
    , m_now(new Label(QStringLiteral("now"), TextStyle::body(TextSize::XSmall, ColorRole::Indigo)))
    , m_name(new Label({}, TextStyle::display(TextSize::Medium)))
    , m_project(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_mark(new ConfidenceMark)
    , m_figure(new Label({}, TextStyle::display(TextSize::Medium).withTabular()))
    , m_edit(fadeControl(Icon::Pencil, QStringLiteral("Edit this entry")))
    , m_remove(fadeControl(Icon::Trash, QStringLiteral("Delete this entry")))
    , m_below(new Box)
    , m_belowColumn(new QVBoxLayout(m_below))
    , m_note(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withItalic())) {
    const QString qid = qs(id);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_times->row()->setSpacing(0);
    m_times->row()->addWidget(m_timesText);
    m_times->row()->addWidget(m_now);
    m_times->row()->addStretch();
    m_line->addWidget(m_times);
    m_line->addWidget(m_name);
    m_line->addWidget(m_project);
    m_line->addWidget(m_mark);
    m_line->addStretch(1);
    m_line->addWidget(m_figure);
    m_line->addWidget(m_edit);
    m_line->addWidget(m_remove);
    m_column->addLayout(m_line);
    // Short of room, the name wraps rather than shrink to a few letters; its project, after
    // it, gives up its room first.
    m_name->setWrapWhenShort();
    m_note->setWordWrap(true);
    m_belowColumn->setSpacing(2);
    // The times are spoken once, by their column, without the dash.
    m_timesText->setSpokenAs(QString());
    m_now->setSpokenAs(QString());
    m_belowColumn->addWidget(m_note);
    m_column->addWidget(m_below);
    // Both handlers capture the list and the id rather than the row, so they need nothing from the
    // row's own state.
    connect(m_edit, &QAbstractButton::clicked, list, [list, qid] { emit list->edit(qid); });
    connect(m_remove, &QAbstractButton::clicked, list, [list, qid] { emit list->remove(qid); });
    tokensChanged();
}

void EntryRow::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.spacing.rowPadY);
    m_column->setContentsMargins(0, pad, 0, pad);
    m_line->setSpacing(qRound(t.px(0.45)));
    HoverRow::tokensChanged();
}

void EntryRow::setTimesWidth(int width) {
    // The width comes from the list, so the names line up from row to row. The note and pauses are
    // indented by that width plus the line's spacing, which puts them under the name.
    m_times->setFixedWidth(width);
    m_belowColumn->setContentsMargins(width + m_line->spacing(), 2, 0, 0);
}

void EntryRow::set(const Entry& entry, const Database& db, Millis now) {
    m_entry = entry;
    const bool isRunning = !entry.end;
    const QString start = qs(fmtTimeOfDay(entry.start));
    // For a running entry the text ends after the dash and the separate m_now label supplies the
    // coloured word: "09:00 – " followed by "now".
    m_timesText->setText(start + QStringLiteral(" – ") +
                         (isRunning ? QString() : qs(fmtTimeOfDay(*entry.end))));
    m_now->setVisible(isRunning);
    // The dash is not spoken.
    m_times->setAccessibleName(start + u' ' +
                               (isRunning ? QStringLiteral("now") : qs(fmtTimeOfDay(*entry.end))));
    m_name->setText(qs(titleOf(db, entry)));
    const Project* project = projectOf(db, entry.projectId);
    const Task* task = taskOf(db, entry.taskId);
    // The project is named only when both it and the task are found. If either lookup gives null,
    // the label is emptied and hidden.
    m_project->setText(project && task ? QStringLiteral("· ") + qs(project->name) : QString());
    m_project->setAccessibleName(project && task ? qs(project->name) : QString());
    m_project->setVisible(project && task);
    m_mark->setConfidence(entry.confidence);
    m_mark->setVisible(entry.confidence != Confidence::Logged);
    m_note->setText(qs(entry.note));
    m_note->setVisible(!entry.note.empty());

    std::vector<const Break*> finished;
    for (const Break& b : entry.breaks)
        if (b.to)
            finished.push_back(&b);
    // Brings the number of paragraphs to the number of finished breaks from the back: with 3
    // paragraphs and 1 break two go, with 1 and 3 two are added. The loop after that rewrites the
    // text of all that remain.
    while (m_pauses.size() > finished.size()) {
        m_belowColumn->removeWidget(m_pauses.back());
        m_pauses.back()->deleteLater();
        m_pauses.pop_back();
    }
    while (m_pauses.size() < finished.size()) {
        m_pauses.push_back(new Paragraph);
        m_belowColumn->addWidget(m_pauses.back());
    }
    const TextStyle small = TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withTabular();
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const Break& b = *finished[i];
        std::vector<TextRun> runs;
        runs.reserve(4);
        // A break from 12:00 to 12:30 labelled Lunch reads "Paused 12:00 – 12:30 · Lunch · " and
        // then its length, in four runs. Without a label, or with an empty one, it has two.
        runs.push_back({QStringLiteral("Paused ") + qs(fmtTimeOfDay(b.from)) + QStringLiteral(" – ") +
                            qs(fmtTimeOfDay(*b.to)),
                        small});
        if (b.label && !b.label->empty()) {
            runs.push_back({QStringLiteral(" · "), small});
            runs.push_back({qs(*b.label), TextStyle(small).withItalic()});
        }
        runs.push_back({QStringLiteral(" · ") + human(*b.to - b.from), small});
        m_pauses[i]->setRuns(std::move(runs));
    }
    // Hidden when it would be empty, so that a plain entry takes no extra height for the margin
    // above the note.
    m_below->setVisible(!entry.note.empty() || !finished.empty());
    // Fills in the figure for finished entries too; the list's own setNow passes over those, so
    // this is where they get it.
    setNow(now);
}

void EntryRow::setNow(Millis now) {
    if (m_entry)
        m_figure->setText(human(entryDuration(*m_entry, now)));
}

QStringList EntryRow::texts() const {
    // isVisibleTo asks whether the label would show once this row does, so the word "now" is
    // included even while the window is hidden.
    QStringList out{m_timesText->text() + (m_now->isVisibleTo(this) ? m_now->text() : QString()),
                    m_name->text(), m_project->text(), m_figure->text(), m_note->text()};
    for (const Paragraph* p : m_pauses)
        out << p->text();
    return out;
}

EntryList::EntryList(QWidget* parent)
    : Box(parent)
    , m_empty(new EmptyNote(QStringLiteral("No time logged today.")))
    , m_rowsBox(new Box)
    , m_rows(new QVBoxLayout(m_rowsBox)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_empty);
    column->addWidget(m_rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rowsBox->hide();
}

EntryList::~EntryList() = default;

void EntryList::tokensChanged() {
    // The times column is as wide as the widest pair of times in the system's form.
    const Tokens& t = tokens();
    // Both ends use the same sample time, formatted as the rows format theirs, so a form with a
    // longer text widens the column by itself.
    const QString widest = qs(fmtTimeOfDay(fromLocal(2000, 1, 1, 12, 58))) + QStringLiteral(" – ") +
                           qs(fmtTimeOfDay(fromLocal(2000, 1, 1, 12, 58)));
    // Rounded up so that a fraction does not cut the last digit, with 4 pixels to spare: a
    // measured 73.2 gives 78.
    const int w = qCeil(textWidth(t.font(TextStyle::body(TextSize::XSmall).withTabular()), widest, true)) + 4;
    for (auto& [id, row] : m_rowOf)
        row->setTimesWidth(w);
    // Remembered for rows made later, which setEntries reads back under the same property name.
    setProperty("timesWidth", w);
    Box::tokensChanged();
}

void EntryList::setEntries(const std::vector<List<Entry>::Ref>& entries, const Db& db, Millis now) {
    std::vector<Id> order;
    const int timesWidth = property("timesWidth").toInt();
    for (const auto& ref : entries) {
        const Entry& e = *ref;
        // An id that comes twice is shown once, as both would share one row widget.
        if (std::find(order.begin(), order.end(), e.id) != order.end())
            continue;
        order.push_back(e.id);
        auto it = m_rowOf.find(e.id);
        if (it == m_rowOf.end()) {
            it = m_rowOf.emplace(e.id, new EntryRow(this, e.id)).first;
            it->second->setTimesWidth(timesWidth);
        }
        it->second->set(e, *db, now);
    }
    for (auto it = m_rowOf.begin(); it != m_rowOf.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            QWidget* row = it->second;
            // The focus passes to the entry in its place, or to the list when none is left.
            EntryRow* const* heir = rowInPlaceOf(it->first, m_order, order, m_rowOf);
            // With no entry left there is no field to fall back on as in the project list, so the
            // list itself is named as the heir.
            if (heir)
                handFocusOn(row, *heir);
            else
                handFocusOn(row, this, HeirPlace::Itself);
            row->hide();
            // The row and the rule under it.
            const int at = m_rows->indexOf(row);
            // Rows and rules alternate in the layout, so the row at index 2 has its rule at 3.
            // Left behind, the rule would show as a stray line.
            if (at >= 0 && at + 1 < m_rows->count())
                if (QWidget* rule = m_rows->itemAt(at + 1)->widget()) {
                    m_rows->removeWidget(rule);
                    rule->deleteLater();
                }
            m_rows->removeWidget(row);
            row->deleteLater();
            it = m_rowOf.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_order) {
        // Re-lay the rows in order, each above a thin rule.
        std::vector<QWidget*> rules;
        // Deleting an item leaves its widget alive: the rows are still held by m_rowOf, and the
        // rules are collected for reuse.
        while (QLayoutItem* item = m_rows->takeAt(0)) {
            if (QWidget* w = item->widget(); w && dynamic_cast<Rule*>(w))
                rules.push_back(w);
            delete item;
        }
        for (const Id& id : order) {
            m_rows->addWidget(m_rowOf.at(id));
            // Rules are used up before new ones are made. Going from two rows to three reuses two
            // and creates one.
            QWidget* rule = rules.empty() ? new Rule : rules.back();
            if (!rules.empty())
                rules.pop_back();
            m_rows->addWidget(rule);
        }
        for (QWidget* spare : rules)
            spare->deleteLater();
        m_order = order;
    }
    m_empty->setVisible(order.empty());
    m_rowsBox->setVisible(!order.empty());
}

void EntryList::setNow(Millis now) {
    // A finished entry's duration no longer depends on the clock, so only running rows are
    // refreshed.
    for (auto& [id, row] : m_rowOf)
        if (row->running())
            row->setNow(now);
}

QStringList EntryList::rowTexts(int index) const {
    // An index outside the list gives an empty answer; without this check the access below would
    // be out of range.
    if (index < 0 || index >= int(m_order.size()))
        return {};
    return m_rowOf.at(m_order[std::size_t(index)])->texts();
}

// ---------------------------------------------------------------------------------------

Totals::Totals(QWidget* parent)
    : Box(parent)
    , m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void Totals::tokensChanged() {
    Box::tokensChanged();
    // Fonts, widths and margins are fixed when the rows are built, so new tokens need a rebuild.
    // Before the first table there is nothing to redo.
    if (m_built)
        rebuild();
}

void Totals::setTable(const TotalsTable& table) {
    // m_built lets the first table through even when it equals the empty default, so the note
    // about no time logged still appears.
    if (m_built && table == m_table)
        return;
    m_table = table;
    rebuild();
}

void Totals::setOpen(const std::string& rowId, bool open) {
    // The ids are kept apart from the table, so an opened row is still open after a new table
    // arrives, even if it was missing from one in between.
    if (open)
        m_open.insert(rowId);
    else
        m_open.erase(rowId);
    rebuild();
}

void Totals::rebuild() {
    m_built = true;
    // A chevron holding the focus comes back as its row's new chevron.
    FocusKeeper keep(this);
    rebuildRows();
    keep.restore();
}

void Totals::rebuildRows() {
    clearLayout(m_column);
    // A plain-text copy of the rows is built along with the widgets and has to be emptied with
    // them.
    m_lines.clear();
    const Tokens& t = tokens();
    const int pad = qRound(t.spacing.rowPadY);
    // One width for the figures of rows and children, measured on a text with three hour digits
    // and rounded up, so that they align on the right.
    const int figureWidth = qCeil(textWidth(t.font(TextStyle::display(TextSize::Medium).withTabular()),
                                            QStringLiteral("000h 00m"), true));
    if (m_table.rows.empty()) {
        m_column->addWidget(new EmptyNote(QStringLiteral("No time logged in this period.")));
        m_total.clear();
        // Returns before the total row is built; the stored total was cleared so that totalText
        // does not give the previous table's.
        return;
    }
    int n = 0;
    for (const TotalRow& row : m_table.rows) {
        ++n;
        const QString name = qs(row.name);
        // A row without children counts as closed even if its id is in m_open, and its chevron is
        // disabled below.
        const bool open = m_open.count(row.id) > 0 && !row.children.empty();
        auto* line = new HoverRow;
        auto* layout = new BaselineLayout(line);
        layout->setContentsMargins(0, pad, 0, pad);
        layout->setSpacing(qRound(t.px(0.35)));
        auto* chevron = new Button(ButtonKind::Fade);
        chevron->setGlyph(open ? Icon::ChevronDown : Icon::ChevronRight);
        chevron->setCheckable(true);
        chevron->setChecked(open);
        chevron->setAccessibleName((open ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + name);
        chevron->setEnabled(!row.children.empty());
        setFocusKey(chevron, qs(row.id));
        // A copy, since the handler runs after this loop and `row` refers into m_table, which a
        // new table replaces.
        const std::string id = row.id;
        connect(chevron, &QAbstractButton::clicked, this, [this, id, open] {
            // Rebuilt later: the button is inside what the rebuild removes.
            QMetaObject::invokeMethod(
                this, [this, id, open] { setOpen(id, !open); }, Qt::QueuedConnection);
        });
        layout->addWidget(chevron);
        auto* number = new Label(QString::number(n) + u'.',
                                 TextStyle::display(TextSize::Small, ColorRole::InkFaint).withItalic());
        number->setAlignment(Qt::AlignRight);
        number->setFixedWidth(qRound(t.px(1.5)));
        number->setSpokenAs(QString());
        layout->addWidget(number);
        layout->addWidget(new Label(name, TextStyle::display(TextSize::Medium)));
        layout->addWidget(new Leader, 1);
        // Rounded to whole percent: 1 hour out of 3 gives 33 %. Three equal rows therefore add up
        // to 99, not 100. A total of zero gives 0 instead of a division by zero.
        const int share =
            m_table.total > 0 ? int(roundHalfUp(double(row.ms) / double(m_table.total) * 100)) : 0;
        const QString shareText = QString::number(share) + u'%';
        layout->addWidget(
            new Label(shareText, TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withTabular()));
        auto* figure = new Label(human(row.ms), TextStyle::display(TextSize::Medium).withTabular());
        figure->setAlignment(Qt::AlignRight);
        figure->setFixedWidth(figureWidth);
        layout->addWidget(figure);
        m_column->addWidget(line);
        m_lines << name + u'|' + shareText + u'|' + human(row.ms);
        if (open) {
            auto* children = new Box;
            auto* column = new QVBoxLayout(children);
            // The same sum as in ProjectRow::tokensChanged: the chevron, the number's column and
            // two gaps, so children start under the name.
            const int indent = chevron->sizeHint().width() + qRound(t.px(1.5)) + 2 * qRound(t.px(0.35));
            column->setContentsMargins(indent, 0, 0, pad);
            column->setSpacing(0);
            for (const TotalChild& child : row.children) {
                auto* childLine = new Box;
                auto* childLayout = new BaselineLayout(childLine);
                childLayout->setContentsMargins(0, qRound(t.px(0.15)), 0, qRound(t.px(0.15)));
                childLayout->setSpacing(qRound(t.px(0.35)));
                childLayout->addWidget(
                    new Label(qs(child.name), TextStyle::body(TextSize::Small, ColorRole::InkSoft)));
                childLayout->addWidget(new Leader, 1);
                auto* childFigure = new Label(
                    human(child.ms), TextStyle::display(TextSize::Small, ColorRole::InkSoft).withTabular());
                childFigure->setAlignment(Qt::AlignRight);
                childFigure->setFixedWidth(figureWidth);
                childLayout->addWidget(childFigure);
                column->addWidget(childLine);
                // Children are marked by two leading spaces and carry no share, so their lines
                // have two parts where a row's have three.
                m_lines << QStringLiteral("  ") + qs(child.name) + u'|' + human(child.ms);
            }
            m_column->addWidget(children);
        }
        m_column->addWidget(new Rule);
    }
    auto* total = new Box;
    auto* totalRow = new BaselineLayout(total);
    totalRow->setContentsMargins(0, qRound(t.px(0.6)), 0, 0);
    totalRow->setSpacing(qRound(t.px(0.35)));
    totalRow->addWidget(new Label(QStringLiteral("Total"), TextStyle::smallCapsLarge()));
    totalRow->addWidget(new Leader, 1);
    // Kept as text for totalText, so it matches the figure on screen exactly.
    m_total = human(m_table.total);
    totalRow->addWidget(
        new Label(m_total, TextStyle::display(TextSize::XLarge).withWeight(500).withTabular()));
    m_column->addWidget(total);
}

QStringList Totals::lines() const {
    return m_lines;
}

QString Totals::totalText() const {
    return m_total;
}

// ---------------------------------------------------------------------------------------

std::vector<TextRun> DeleteConfirm::bodyFor(const DeleteTarget& target) {
    const TextStyle plain = TextStyle::body(TextSize::Small, ColorRole::InkSoft);
    const TextStyle bold = TextStyle(plain).inInk(ColorRole::Ink).withWeight(600);
    // Checked before the impact, which is not read for a task, since its entries stay.
    if (target.kind == DeleteTarget::Kind::Task)
        return {{QStringLiteral(
                     "Any time tracked against this task is kept — those entries simply lose their task "
                     "label."),
                 plain}};
    // Without entries there is no time to lose, so neither the count nor the offer to undo is
    // mentioned.
    if (target.impact.entries == 0)
        return {
            {QStringLiteral("Nothing has been tracked against this project, so nothing else is affected."),
             plain}};
    // The ending follows the count: "1 entry", "2 entries". The cast picks one overload of
    // QString::number whatever integer type the count has.
    const QString count =
        QString::number(qulonglong(target.impact.entries)) +
        (target.impact.entries == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
    return {{QStringLiteral("This will also delete "), plain},
            {count, bold},
            {QStringLiteral(" and "), plain},
            {human(target.impact.ms), bold},
            {QStringLiteral(" of tracked time. You can undo this for a few seconds afterwards."), plain}};
}

// The name is put in by a single arg call, which does not look at the inserted text again, so a
// name containing "%1" appears as it is.
DeleteConfirm::DeleteConfirm(const DeleteTarget& target, QWidget* host)
    : Sheet(QStringLiteral("Delete “%1”?").arg(qs(target.name)), host)
    , m_body(new Paragraph(bodyFor(target)))
    , m_keep(new Button(ButtonKind::Quiet, QStringLiteral("Keep it")))
    , m_delete(new Button(ButtonKind::Danger, QStringLiteral("Delete"))) {
    setBody(m_body);
    addFooterButton(m_keep);
    addFooterButton(m_delete);
    // The buttons only report the choice through `kept` and `confirmed`; the deletion is up to
    // whoever listens.
    connect(m_keep, &QAbstractButton::clicked, this, &DeleteConfirm::kept);
    connect(m_delete, &QAbstractButton::clicked, this, &DeleteConfirm::confirmed);
}

QString DeleteConfirm::bodyText() const {
    return m_body->text();
}

} // namespace hourglen::ui
