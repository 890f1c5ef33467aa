/*
 * Shows a week's plan as a list of lines that can be added, edited in place, deleted or carried
 * over. Inputs reach PlanList through setInputs(), which rebuilds the rows when their words may
 * differ and otherwise just passes on new times. What the user does leaves as signals, and the
 * list goes on drawing from m_inputs until new inputs arrive. At most one line is being edited,
 * held as m_editingId and m_editForm, and its form takes the place of its row. Forms and rows each
 * measure and place their parts in a single arrange().
 */
#include "Plan.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Focus.h"
#include "ui/kit/Layouts.h"

#include "domain/time.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

const QString TEXT_PROMPT = QStringLiteral("What do you mean to do this week?");
const QString NO_PROJECT = QStringLiteral("No project");

// Null both for a line without a project and for an id that is not in the list.
const Project* findProject(const std::vector<Project>& projects, const Nullable<Id>& id) {
    if (!id)
        return nullptr;
    for (const Project& p : projects)
        if (p.id == *id)
            return &p;
    return nullptr;
}

// Names are compared ignoring case and surrounding spaces.
bool sameWords(const QString& a, const QString& b) {
    return a.trimmed().toCaseFolded() == b.trimmed().toCaseFolded();
}

} // namespace

// ---------------------------------------------------------------------------------------------

LineForm::LineForm(const std::vector<Project>& projects, const PlanLine* editing, QWidget* parent)
    : TokenWidget(parent)
    , m_editing(editing != nullptr)
    , m_text(new TextField(this))
    , m_project(new DropDown(this))
    , m_hours(new TextField(this))
    , m_submit(
          new Button(ButtonKind::Primary, m_editing ? QStringLiteral("Save") : QStringLiteral("Add"), this))
    , m_hoursProblem(new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::AmberDeep), this)) {
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_hours->setObjectName(QStringLiteral("hoursField"));
    m_project->setObjectName(QStringLiteral("projectField"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The controls wrap on a narrow form, so the height follows the width. Without this flag the
    // parent layout would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_text->setPlaceholderText(TEXT_PROMPT);
    m_text->setAccessibleName(TEXT_PROMPT);
    m_text->setMaxLength(static_cast<int>(PLAN_LINE_MAX));
    m_project->setAccessibleName(QStringLiteral("Project this line refers to, if any"));
    m_hours->setPlaceholderText(QStringLiteral("hrs"));
    m_hours->setAccessibleName(QStringLiteral("Hours intended this week, optional"));
    m_hours->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_hours->setMaxLength(PLAN_HOURS_MAX);
    m_submit->setDisabledStrength(0.3);
    m_hoursProblem->setObjectName(QStringLiteral("hoursProblem"));
    m_hoursProblem->setWordWrap(true);
    m_hoursProblem->setAlignment(Qt::AlignRight);
    m_hoursProblem->hide();
    if (m_editing) {
        m_cancel = new Button(ButtonKind::Fade, QString(), this);
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_cancel->setGlyph(Icon::X);
        m_cancel->setAccessibleName(QStringLiteral("Cancel"));
        m_cancel->setToolTip(QStringLiteral("Cancel"));
        connect(m_cancel, &QAbstractButton::clicked, this, &LineForm::cancelled);
        m_text->setText(qs(editing->text));
        m_hours->setText(qs(hoursText(editing->targetMs)));
    }
    // The empty value stands for no project; submit() turns it back into a null id.
    m_project->addChoice(NO_PROJECT, QString());
    setProjects(projects);
    if (editing && editing->projectId) {
        if (!m_project->setValue(qs(*editing->projectId))) {
            // A project archived or deleted since stays the line's until changed here.
            m_project->addChoice(QStringLiteral("(archived or deleted project)"), qs(*editing->projectId));
            m_project->setValue(qs(*editing->projectId));
        }
    }

    // Connected after the fields were filled, so that filling them triggers nothing;
    // refreshSubmit() is therefore called once by hand at the end.
    connect(m_text, &QLineEdit::textChanged, this, &LineForm::refreshSubmit);
    connect(m_text, &QLineEdit::returnPressed, this, &LineForm::submit);
    connect(m_hours, &QLineEdit::returnPressed, this, &LineForm::submit);
    // textEdited comes from the user's typing and not from clear() or setText(). A complaint goes
    // away at the first keystroke, and the hours are checked again on the next submit.
    connect(m_hours, &QLineEdit::textEdited, this, [this] { showHoursProblem(QString()); });
    connect(m_submit, &QAbstractButton::clicked, this, &LineForm::submit);
    // Escape is caught in eventFilter(), as the text fields receive the key and not the form.
    m_text->installEventFilter(this);
    m_hours->installEventFilter(this);
    refreshSubmit();
}

// Refills the choices while the form is in use. The chosen value is read first and set again
// afterwards, and the box's signals are blocked so the refill doesn't look like a choice by the
// user.
void LineForm::setProjects(const std::vector<Project>& projects) {
    const QString chosen = m_project->value();
    const QSignalBlocker quiet(m_project);
    // Keep "No project" and a stray project of the line being edited; replace the rest.
    QString strayName;
    QString strayValue;
    for (int i = 0; i < m_project->count(); ++i)
        if (m_project->itemText(i) == QStringLiteral("(archived or deleted project)")) {
            strayName = m_project->itemText(i);
            strayValue = m_project->itemData(i).toString();
        }
    m_project->clear();
    m_project->addChoice(NO_PROJECT, QString());
    for (const Project& p : projects)
        m_project->addChoice(qs(p.name), qs(p.id));
    // If the stray project is in the list again, its real entry is used and the placeholder is
    // dropped.
    if (!strayValue.isEmpty() && m_project->indexOfValue(strayValue) < 0)
        m_project->addChoice(strayName, strayValue);
    m_project->setValue(chosen);
    updateGeometry();
}

// Reached from the button and from Return in either field. The button is disabled while the text
// is blank but Return is not, so a blank text gets here too; it skips the check of the hours and
// is left to submittedLine().
void LineForm::submit() {
    if (!m_text->text().trimmed().isEmpty()) {
        const QString problem = qs(hoursProblem(m_hours->text().toStdString()));
        showHoursProblem(problem);
        if (!problem.isEmpty()) {
            // The focus moves to the hours just when it is already in this form, so it isn't
            // pulled away from elsewhere.
            if (isAncestorOf(QApplication::focusWidget()))
                m_hours->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const QString projectId = m_project->value();
    const auto draft =
        submittedLine(m_text->text().toStdString(),
                      projectId.isEmpty() ? Nullable<Id>() : Nullable<Id>(projectId.toStdString()),
                      m_hours->text().toStdString());
    if (!draft)
        return;
    // Read before the signal, because whoever receives it may hide this form and so move the
    // focus.
    const bool focusHere = isAncestorOf(QApplication::focusWidget());
    // PlanList closes an edit form during this call. It uses deleteLater(), which is why the
    // members can still be read below.
    emit submitted(*draft);
    if (!m_editing) {
        m_text->clear();
        // The first choice is "No project", which setProjects() adds ahead of the others.
        m_project->setCurrentIndex(0);
        m_hours->clear();
        // Ready for the next line.
        if (focusHere)
            m_text->setFocus(Qt::OtherFocusReason);
    }
}

void LineForm::showHoursProblem(const QString& problem) {
    // The same complaint twice in a row is neither announced nor laid out again.
    if (problem == m_hoursProblem->text())
        return;
    m_hoursProblem->setText(problem);
    m_hoursProblem->setVisible(!problem.isEmpty());
    m_hours->setAccessibleDescription(problem);
    if (!problem.isEmpty())
        announce(m_hoursProblem);
    // The label changes the height the form needs. The parent is told so, and the parts are placed
    // right away because no resize event comes if the size happens to stay the same.
    updateGeometry();
    arrange(width(), true);
}

void LineForm::refreshSubmit() {
    // The hours and the project are optional, so the text alone decides.
    m_submit->setEnabled(!m_text->text().trimmed().isEmpty());
}

bool LineForm::eventFilter(QObject* watched, QEvent* event) {
    // Only an edit form takes Escape, and it swallows the key so that nothing further out reacts
    // as well. In the form for new lines the key passes on.
    if (m_editing && (watched == m_text || watched == m_hours) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit cancelled();
        return true;
    }
    return TokenWidget::eventFilter(watched, event);
}

void LineForm::tokensChanged() {
    TokenWidget::tokensChanged();
    arrange(width(), true);
}

// Returns the height needed at this width and moves the widgets only if apply is set. Using one
// path for both keeps heightForWidth() in step with what is drawn, so any new control has to go
// through here.
int LineForm::arrange(int width, bool apply) const {
    const Tokens& t = tokens();
    const int gap = qRound(t.px(0.5));
    const int textMin = qRound(t.px(12));
    const QSize projectHint(std::min(m_project->sizeHint().width(), qRound(t.px(11))),
                            m_project->sizeHint().height());
    const QSize hoursHint(qRound(t.px(4)), m_hours->sizeHint().height());
    QList<std::pair<QWidget*, QSize>> rest = {
        {m_project, projectHint}, {m_hours, hoursHint}, {m_submit, m_submit->sizeHint()}};
    if (m_cancel)
        rest.append({m_cancel, m_cancel->sizeHint()});
    int restWidth = 0;
    int lineHeight = m_text->sizeHint().height();
    for (const auto& [w, hint] : rest) {
        // One gap is counted per control, including the one between the text and the first
        // control.
        restWidth += hint.width() + gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const auto place = [&](QWidget* w, int x, int y, int wide, int lineH, int h) {
        if (apply)
            w->setGeometry(x, y + (lineH - h) / 2, wide, h);
    };
    int hoursRight = 0;
    // The word on the hours ends under them, with room to the left to say it in.
    const auto problemBelow = [&](int top) {
        // isHidden() tells whether the label itself was hidden. isVisible() would also be false
        // while the window isn't shown yet, and the height would come out too small.
        if (m_hoursProblem->isHidden())
            return top;
        // With the hours wrapped to the left edge and ending at 64, a form 240 wide and a textMin
        // of 192, the label gets 192 and not 64.
        const int wide = std::max(hoursRight, std::min(width, textMin));
        const int h = m_hoursProblem->heightForWidth(wide);
        if (apply)
            m_hoursProblem->setGeometry(0, top + gap, wide, h);
        return top + gap + h;
    };
    // One row when the text keeps its 12 rem; otherwise the text has a line of its own.
    if (width - restWidth >= textMin) {
        place(m_text, 0, 0, width - restWidth, lineHeight, m_text->sizeHint().height());
        int x = width - restWidth + gap;
        for (const auto& [w, hint] : rest) {
            if (w == m_hours)
                hoursRight = x + hint.width();
            place(w, x, 0, hint.width(), lineHeight, hint.height());
            x += hint.width() + gap;
        }
        return problemBelow(lineHeight);
    }
    place(m_text, 0, 0, width, m_text->sizeHint().height(), m_text->sizeHint().height());
    int y = m_text->sizeHint().height() + gap;
    int x = 0;
    int rowHeight = 0;
    for (const auto& [w, hint] : rest) {
        const int wide = std::min(hint.width(), width);
        // With the same controls and a width of 300, project and hours take up 256 with their
        // gaps; the button would end at 316 and moves to the next row. A control is never wider
        // than the form, so it fits on a row of its own.
        if (x > 0 && x + wide > width) {
            y += rowHeight + gap;
            x = 0;
            rowHeight = 0;
        }
        if (w == m_hours)
            hoursRight = x + wide;
        place(w, x, y, wide, lineHeight, hint.height());
        x += wide + gap;
        rowHeight = std::max(rowHeight, lineHeight);
    }
    return problemBelow(y + rowHeight);
}

int LineForm::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize LineForm::sizeHint() const {
    const int width = qRound(tokens().px(36));
    return {width, heightForWidth(width)};
}

QSize LineForm::minimumSizeHint() const {
    return {qRound(tokens().px(10)), m_text->sizeHint().height()};
}

void LineForm::resizeEvent(QResizeEvent* event) {
    TokenWidget::resizeEvent(event);
    arrange(width(), true);
}

// ---------------------------------------------------------------------------------------------

PlanRow::PlanRow(int number, const PlanLine& line, const std::vector<Project>& projects, const WeekTime& time,
                 QWidget* parent)
    : HoverRow(parent)
    , m_lineId(line.id)
    , m_projectId(line.projectId)
    , m_targetMs(line.targetMs)
    , m_number(new Label(QStringLiteral("%1.").arg(number),
                         TextStyle::display(TextSize::Small, ColorRole::InkFaint).withItalic(), this))
    , m_words(new RichLabel(TextStyle::display(TextSize::Medium), this))
    , m_leader(new Leader(this))
    , m_note(new Label(QString(), TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withTabular(), this))
    , m_delete(new Button(ButtonKind::Fade, QString(), this)) {
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_note->setObjectName(QStringLiteral("note"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The number is for the eye; the words say which line it is.
    m_number->setSpokenAs(QString());
    m_number->setAlignment(Qt::AlignRight);

    const QString text = qs(line.text);
    QList<TextSpan> spans{TextSpan{text}};
    // The project's name is left out if it would repeat the line: "Thesis" under a project called
    // "thesis" shows one name. It is also left out when the project isn't in the list.
    if (const Project* project = findProject(projects, line.projectId);
        project && !sameWords(qs(project->name), text))
        // The dot is held to the name, so a wrapped name never leaves it dangling.
        spans.append(TextSpan{QStringLiteral(" \u00b7\u00a0") + qs(project->name), false, false,
                              TextStyle::body(TextSize::Small, ColorRole::InkMute)});
    m_words->setSpans(spans);
    m_words->setToolTip(QStringLiteral("Edit this line"));
    m_words->setCursor(Qt::PointingHandCursor);
    // The words act as a button: Tab reaches them, and eventFilter() turns clicks and keys into
    // editClicked().
    m_words->setFocusPolicy(Qt::TabFocus);
    m_words->setProperty("hourglenFocusRing", "outline");
    // The prefix keeps the two controls of a line apart, and the id lets the focus find the same
    // line after a rebuild has replaced its widgets.
    setFocusKey(m_words, QStringLiteral("words|") + qs(line.id));
    setFocusKey(m_delete, QStringLiteral("delete|") + qs(line.id));
    m_words->installEventFilter(this);

    // The id decides here, not whether the project was found, so a line of an archived project
    // still gets its figure. m_actual must exist before setTime() writes to it.
    if (line.projectId) {
        m_actual = new Label(QString(), TextStyle::display(TextSize::Medium).withTabular(), this);
        m_actual->setObjectName(QStringLiteral("actual"));
        m_actual->setAlignment(Qt::AlignRight);
        m_note->setAlignment(Qt::AlignRight);
        setTime(time);
    } else {
        // Nothing measures it, and a zero would read as a failure.
        m_note->setText(qs(untrackedNote(line.targetMs)));
        m_note->setTextStyle(TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withItalic());
        m_note->setAlignment(Qt::AlignRight);
    }

    m_delete->setGlyph(Icon::Trash);
    m_delete->setAccessibleName(QStringLiteral("Delete \"%1\"").arg(text));
    m_delete->setToolTip(QStringLiteral("Delete this line"));
    connect(m_delete, &QAbstractButton::clicked, this, &PlanRow::deleteClicked);
}

void PlanRow::setTime(const WeekTime& time) {
    // A line without a project has no m_actual and keeps the note set by the constructor.
    if (!m_projectId)
        return;
    const Millis actual = weekTimeOf(time, *m_projectId);
    m_actual->setText(qs(fmtHuman(actual)));
    m_note->setText(qs(targetNote(m_targetMs, actual)));
    // A longer figure or note can widen the right column and wrap the words, so both the height
    // and the places are worked out again.
    updateGeometry();
    arrange(width(), true);
}

bool PlanRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_words) {
        // Acts on the release of the left button, and on Return, Enter or Space. These events are
        // consumed; all others go on to the base class.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit editClicked();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                emit editClicked();
                return true;
            }
        }
    }
    return HoverRow::eventFilter(watched, event);
}

int PlanRow::figureWidth() const {
    const int fixed = qRound(tokens().px(5.5));
    // Short figures share the fixed width, so they line up from row to row; a longer figure or
    // note widens the column of its own row.
    return std::max({fixed, m_actual ? m_actual->sizeHint().width() : 0, m_note->sizeHint().width()});
}

// Measures with apply unset and places with it set, as LineForm::arrange() does. The right column
// and the delete button are reserved first, and the words get what is left.
int PlanRow::arrange(int width, bool apply) const {
    const Tokens& t = tokens();
    const int pad = qRound(std::max(t.spacing.rowPadY, t.px(0.45)));
    const int gap = qRound(t.px(0.5));
    const int numberW = qRound(t.px(1.6));
    const QSize deleteHint = m_delete->sizeHint();
    const int figureW = figureWidth();
    const int rightEdge = width - deleteHint.width() - gap - figureW;
    const int textX = numberW + gap;
    const int leaderMin = m_leader->minimumSizeHint().width();
    // With a width of 600, a button of 24, a gap of 8 and figures of 88, rightEdge is 480. If the
    // text starts at 34 and the leader needs 20, the words may take 426 before they wrap.
    const int room = std::max(qRound(t.px(4)), rightEdge - textX - leaderMin);
    // Short words take no more than their own width, so the leader starts right after them and
    // fills the rest up to the figures.
    const int textW = std::min(m_words->idealWidth(), room);
    const int textH = m_words->heightForWidth(textW);
    const int baseline = pad + m_words->baselineForHeight(textH);

    int bottom = pad + textH;
    // Puts a widget's own baseline on the common one and returns its lower edge. With the baseline
    // at 30, a widget 20 high whose baseline is at 15 starts at 15 and ends at 35. The same object
    // is passed twice, once for its geometry and once for its baseline.
    const auto atBaseline = [&](QWidget* w, HasBaseline* text, int x, int wide) {
        const int h = w->sizeHint().height();
        const int y = baseline - text->baselineForHeight(h);
        if (apply)
            w->setGeometry(x, y, wide, h);
        bottom = std::max(bottom, y + h);
        return y + h;
    };
    atBaseline(m_number, m_number, 0, numberW);
    if (apply) {
        m_words->setGeometry(textX, pad, textW, textH);
        const int leaderX = textX + textW;
        m_leader->setGeometry(leaderX, pad, std::max(0, rightEdge - leaderX), textH);
        m_leader->followBaseline(baseline - pad);
    }
    const int figureX = rightEdge;
    // The note stands under the measured time. Without a measured time it moves up to the baseline
    // in its place.
    if (m_actual) {
        const int below = atBaseline(m_actual, m_actual, figureX, figureW);
        const int h = m_note->sizeHint().height();
        if (apply)
            m_note->setGeometry(figureX, below, figureW, h);
        bottom = std::max(bottom, below + h);
    } else {
        atBaseline(m_note, m_note, figureX, figureW);
    }
    const qreal middle = m_words->middleAboveBaseline();
    // Centres the button on the letters and not on the row, so it stays level with the text when
    // the words wrap. With the baseline at 30, the middle 5 above it and a button 24 high, it
    // starts at 13.
    const int deleteY = qRound(baseline - middle - deleteHint.height() / 2.0);
    if (apply)
        m_delete->setGeometry(width - deleteHint.width(), deleteY, deleteHint.width(), deleteHint.height());
    bottom = std::max(bottom, deleteY + deleteHint.height());
    return bottom + pad;
}

int PlanRow::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize PlanRow::sizeHint() const {
    const int width = qRound(tokens().px(36));
    return {width, heightForWidth(width)};
}

QSize PlanRow::minimumSizeHint() const {
    return {qRound(tokens().px(16)), heightForWidth(qRound(tokens().px(16)))};
}

void PlanRow::resizeEvent(QResizeEvent* event) {
    HoverRow::resizeEvent(event);
    arrange(width(), true);
}

// ---------------------------------------------------------------------------------------------

PlanInputs PlanInputs::of(WeekPlanInputs week) {
    // Takes its argument by value and moves the large parts out of it; only the labels are
    // converted to QString.
    PlanInputs inputs;
    inputs.plan = std::move(week.plan);
    inputs.projects = std::move(week.projects);
    inputs.weekTime = std::move(week.weekTime);
    inputs.weekLabel = qs(week.weekLabel);
    if (week.carryFrom)
        inputs.carryFrom = qs(*week.carryFrom);
    return inputs;
}

// The blocks made here last as long as the list; rebuildLines() shows or hides them and replaces
// just the contents of m_lines.
PlanList::PlanList(QWidget* parent)
    : TokenWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_empty(new EmptyNote(QString()))
    , m_carryRow(new Box)
    , m_carry(new Button(ButtonKind::Link, QString()))
    , m_lines(new Box)
    , m_linesColumn(new QVBoxLayout(m_lines))
    , m_addForm(new LineForm({}))
    , m_summary(new Label(QString(), TextStyle::smallCaps(ColorRole::InkMute))) {
    m_summary->setObjectName(QStringLiteral("summaryLine"));
    m_carry->setObjectName(QStringLiteral("carryLink"));
    m_empty->setObjectName(QStringLiteral("emptyNote"));
    m_addForm->setObjectName(QStringLiteral("addForm"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_linesColumn->setContentsMargins(0, 0, 0, 0);
    m_linesColumn->setSpacing(0);

    auto* carryRow = new QHBoxLayout(m_carryRow);
    carryRow->setContentsMargins(0, 0, 0, 0);
    m_carry->setGlyph(Icon::Plus);
    m_carry->setInk(ColorRole::InkSoft);
    carryRow->addWidget(m_carry);
    carryRow->addStretch();
    connect(m_carry, &QAbstractButton::clicked, this, &PlanList::carryOverRequested);

    m_summary->setWordWrap(true);
    m_column->addWidget(m_empty);
    m_column->addWidget(m_carryRow);
    m_column->addWidget(m_lines);
    m_column->addWidget(m_addForm);
    m_column->addWidget(m_summary);
    connect(m_addForm, &LineForm::submitted, this, &PlanList::addRequested);
    tokensChanged();
    // Builds once from empty inputs, so the blocks that don't apply are hidden before the first
    // setInputs().
    rebuild();
}

void PlanList::tokensChanged() {
    const Tokens& t = tokens();
    m_column->setSpacing(qRound(t.px(0.9)));
    TokenWidget::tokensChanged();
}

void PlanList::setInputs(const PlanInputs& inputs) {
    // Projects are compared by id, name and order only, since that is all the rows and the project
    // boxes show of them. A field that a row comes to display has to be added here, or its changes
    // will not appear.
    const bool sameShape =
        inputs.plan == m_inputs.plan && inputs.weekLabel == m_inputs.weekLabel &&
        inputs.carryFrom == m_inputs.carryFrom && inputs.projects.size() == m_inputs.projects.size() &&
        std::equal(inputs.projects.begin(), inputs.projects.end(), m_inputs.projects.begin(),
                   [](const Project& a, const Project& b) { return a.id == b.id && a.name == b.name; });
    // Both comparisons must come before m_inputs is overwritten.
    const bool timeMoved = inputs.weekTime != m_inputs.weekTime;
    m_inputs = inputs;
    if (!sameShape) {
        rebuild();
        return;
    }
    // A running timer moves the figures every second; the rows stay as they are.
    if (timeMoved && m_inputs.plan) {
        for (PlanRow* row : m_rows)
            row->setTime(m_inputs.weekTime);
        m_summary->setText(qs(summaryText(planSummary(*m_inputs.plan, m_inputs.weekTime))));
    }
}

void PlanList::editLine(const Id& lineId) {
    if (!m_inputs.plan)
        return;
    for (const PlanLine& line : m_inputs.plan->lines)
        if (line.id == lineId) {
            // Any form open for another line goes first, along with what was typed in it.
            // rebuildLines() would otherwise take that form over for this line. An id not in the
            // plan leaves the open form alone.
            closeEditor();
            m_editingId = lineId;
            rebuild();
            if (m_editForm)
                m_editForm->textField()->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Does nothing harmful when no form is open. deleteLater() is needed because this also runs inside
// the form's own submitted and cancelled signals.
void PlanList::closeEditor() {
    m_editingId.reset();
    if (m_editForm) {
        m_editForm->hide();
        m_editForm->deleteLater();
        m_editForm = nullptr;
    }
}

void PlanList::rebuild() {
    // A line's control holding the focus keeps it (or hands it to the line in its place).
    FocusKeeper keep(m_lines);
    // Asked before the rebuild, while the old widgets still have the focus.
    const bool held = keep.held();
    rebuildLines();
    keep.restore();
    // The last line gone: the caret waits in the form for a new one.
    if (held && m_lines->isHidden())
        m_addForm->textField()->setFocus(Qt::OtherFocusReason);
}

// Finds nothing for a line that has gone or is being edited, as neither has a row in m_rows; the
// focus then stays where it is.
void PlanList::focusLine(const Id& lineId) {
    for (PlanRow* row : m_rows)
        if (row->lineId() == lineId) {
            row->words()->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void PlanList::rebuildLines() {
    const bool hasLines = m_inputs.plan && !m_inputs.plan->lines.empty();
    // The form being edited survives the rebuild, with whatever has been typed in it.
    if (m_editForm)
        m_linesColumn->removeWidget(m_editForm);
    // Points into m_inputs, which this method doesn't change, so it stays valid and can be
    // compared by address below.
    const PlanLine* edited = nullptr;
    if (m_editingId && hasLines)
        for (const PlanLine& line : m_inputs.plan->lines)
            if (line.id == *m_editingId)
                edited = &line;
    // The edited line is no longer in the plan, or nothing is being edited.
    if (!edited)
        closeEditor();

    while (QLayoutItem* item = m_linesColumn->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != m_editForm) {
            w->hide();
            // This may run from a click inside the very row being removed, so the row has to
            // outlive the current event.
            w->deleteLater();
        }
        delete item;
    }
    m_rows.clear();

    m_empty->setVisible(!hasLines);
    m_empty->setText(
        QStringLiteral("Nothing written down for %1. A line or two is enough \u2014 it is the other half "
                       "of the comparison at the end of the week.")
            .arg(m_inputs.weekLabel));
    // Carrying over is offered just for a week with no lines and with an earlier plan to take them
    // from.
    m_carryRow->setVisible(!hasLines && m_inputs.carryFrom.has_value());
    if (m_inputs.carryFrom)
        m_carry->setText(QStringLiteral("Carry over the plan from %1").arg(*m_inputs.carryFrom));
    else
        m_carry->setText(QStringLiteral("Carry over the plan")); // hidden, but still listed
    m_carry->setAccessibleName(m_carry->text());
    m_lines->setVisible(hasLines);
    m_summary->setVisible(hasLines);
    // Replaces the choices alone, so a half-typed new line survives.
    m_addForm->setProjects(m_inputs.projects);
    if (!hasLines)
        return;

    int number = 0;
    for (const PlanLine& line : m_inputs.plan->lines) {
        ++number;
        if (&line == edited) {
            if (!m_editForm) {
                m_editForm = new LineForm(m_inputs.projects, &line);
                m_editForm->setObjectName(QStringLiteral("editForm"));
                // A copy for the handlers, which run when the plan this line belongs to may have
                // been replaced.
                const Id id = line.id;
                // Done with the form, the focus goes back to the line's words.
                connect(m_editForm, &LineForm::submitted, this, [this, id](const PlanLineDraftUI& draft) {
                    // closeEditor() sets m_editForm to null, so the focus has to be looked up
                    // before it.
                    const bool focusHere =
                        m_editForm && m_editForm->isAncestorOf(QApplication::focusWidget());
                    // Sent before the form closes, so inputs set during the signal are already in
                    // m_inputs when rebuild() draws the row. If they come later, the old words
                    // show until then.
                    emit editRequested(qs(id), draft);
                    closeEditor();
                    rebuild();
                    if (focusHere)
                        focusLine(id);
                });
                connect(m_editForm, &LineForm::cancelled, this, [this, id] {
                    const bool focusHere =
                        m_editForm && m_editForm->isAncestorOf(QApplication::focusWidget());
                    // Nothing is sent: the row comes back from m_inputs as it was.
                    closeEditor();
                    rebuild();
                    if (focusHere)
                        focusLine(id);
                });
            } else {
                // The form is kept with its typed text and gets the current projects only.
                m_editForm->setProjects(m_inputs.projects);
            }
            m_linesColumn->addWidget(m_editForm);
            m_editForm->show();
            m_linesColumn->addSpacing(qRound(tokens().px(0.4)));
            addShown(m_linesColumn, new Rule);
            // The line has used up its number, so the rows after it keep theirs. It isn't in
            // m_rows, so new times pass it by.
            continue;
        }
        auto* row = new PlanRow(number, line, m_inputs.projects, m_inputs.weekTime);
        const Id id = line.id;
        // The id is captured by value because the loop's line is a reference into m_inputs, which
        // the next setInputs() overwrites.
        connect(row, &PlanRow::editClicked, this, [this, id] { editLine(id); });
        connect(row, &PlanRow::deleteClicked, this, [this, id] { emit deleteRequested(qs(id)); });
        m_rows.append(row);
        addShown(m_linesColumn, row);
        addShown(m_linesColumn, new Rule);
    }
    // setInputs() refreshes the same text when just the times have moved, so the two must be
    // changed together.
    m_summary->setText(qs(summaryText(planSummary(*m_inputs.plan, m_inputs.weekTime))));
}

} // namespace hourglen::ui
