/*
 * Asks what an absence was while a timer kept running, and reports one answer. The bodies and
 * footer buttons of all four steps are built up front, and showStep() decides which are visible.
 * "Ask" leads to "Break" or "Reassign", and "Reassign" leads on to "Carry" once a project is
 * chosen. Each way out, closing the card included, goes through report(), which emits resolved()
 * at most once. The card changes no entries itself; it only describes the choice.
 */
#include "IdlePrompt.h"
#include "ui/look/QtStrings.h"

#include "ui/viewmodels/EntryForm.h"

#include <QVBoxLayout>

namespace hourglen::ui {

namespace {

// An answer: the term in full ink and medium weight, then its explanation in muted ink.
RichLabel* answer(const QString& term, const QString& explanation) {
    auto* label = new RichLabel(TextStyle::body(TextSize::Small, ColorRole::InkMute));
    label->setSpans(
        {TextSpan{term, false, false, TextStyle::body(TextSize::Small, ColorRole::Ink).withWeight(500)},
         TextSpan{QStringLiteral(" ") + explanation}});
    return label;
}

// Each step has a container of its own, so one setVisible() call hides the whole step and the
// fields keep what was typed.
Box* stepBody(const Tokens& t) {
    auto* box = new Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(t.px(0.6)));
    return box;
}

using Kind = IdleResolutionChoice::Kind;

// Sets only the kind and leaves the other members at their defaults; callers fill in those that
// their kind needs.
IdleResolutionChoice choiceOf(Kind kind) {
    IdleResolutionChoice choice;
    choice.kind = kind;
    return choice;
}

constexpr int BREAK_LABEL_LENGTH = 60;
constexpr qreal CARRY_BUTTON_MAX_REM = 13;

} // namespace

// The facts are worked out once from the absence, and the wording below draws on them, so the card
// does not change while it is open. The absence itself is kept for the decision made when the card
// is closed without a button.
IdlePrompt::IdlePrompt(const AwayPeriod& absence, std::optional<std::string> runningLabel,
                       std::vector<Project> projects, List<Task> tasks, QWidget* host)
    : Sheet(QStringLiteral("You were away"), host)
    , m_absence(absence)
    , m_facts(awayFacts(absence.from, absence.to, runningLabel))
    , m_projects(std::move(projects))
    , m_tasks(std::move(tasks))
    , m_intro(new RichLabel(TextStyle::body(TextSize::Small, ColorRole::InkSoft)))
    , m_long(new Label(QString(), TextStyle::body(TextSize::Small, ColorRole::AmberDeep)))
    , m_breakLabel(new TextField)
    , m_breakHint(new RichLabel(TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_project(new DropDown)
    , m_task(new DropDown)
    , m_note(new TextField)
    , m_carryQuestion(new RichLabel(TextStyle::body(TextSize::Small, ColorRole::InkSoft))) {
    m_carryQuestion->setObjectName(QStringLiteral("carryQuestion"));
    m_note->setObjectName(QStringLiteral("noteField"));
    m_task->setObjectName(QStringLiteral("taskField"));
    m_project->setObjectName(QStringLiteral("projectField"));
    m_breakHint->setObjectName(QStringLiteral("breakHint"));
    m_breakLabel->setObjectName(QStringLiteral("breakField"));
    m_long->setObjectName(QStringLiteral("longLine"));
    m_intro->setObjectName(QStringLiteral("introLine"));
    // Escape is no way out of this card; the backdrop and the close mark are, with an answer.
    setEscapeCloses(false);
    const Tokens& t = tokens();
    const QString what = qs(m_facts.what);
    const QString away = qs(m_facts.away);
    const QString from = qs(m_facts.from);
    const QString to = qs(m_facts.to);
    const bool isLong = m_facts.longAbsence;

    auto* body = new Box;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(t.px(0.85)));
    m_intro->setSpans({TextSpan{QStringLiteral("The timer for ")}, TextSpan{what, true},
                       TextSpan{QStringLiteral(" kept running for ")}, TextSpan{away, true},
                       TextSpan{QStringLiteral(", %1 to %2, with no activity on this %3. What was that time?")
                                    .arg(from, to, QLatin1String(kMachineWord))}});
    column->addWidget(m_intro);
    m_long->setWordWrap(true);
    if (const auto text = longAbsenceText(m_facts))
        m_long->setText(qs(*text));
    m_long->setVisible(isLong);
    column->addWidget(m_long);

    // Step "ask".
    m_askBody = stepBody(t);
    m_askAnswers = {
        answer(QStringLiteral("I was working."),
               QStringLiteral("A meeting, a call, reading on paper. The time stays on %1.").arg(what)),
        answer(QStringLiteral("It was a break."),
               QStringLiteral(
                   "Lunch, a walk, the school run. Recorded as a pause in %1, by name, so the day shows "
                   "it and it is not counted as work.")
                   .arg(what)),
        answer(QStringLiteral("I was on something else."),
               QStringLiteral("Work on another project or task. It is logged there instead.")),
    };
    // Passing both values to a single arg() call fills the places in one pass. Chained calls would
    // look again at text already filled in, so a label containing "%2" would be mangled.
    if (isLong)
        m_askAnswers.append(
            answer(QStringLiteral("I had finished."),
                   QStringLiteral("%1 ends at %2, where you left it. Nothing from the absence is "
                                  "recorded, and nothing is running now.")
                       .arg(what, from)));
    for (RichLabel* a : m_askAnswers)
        m_askBody->layout()->addWidget(a);
    column->addWidget(m_askBody);

    // Step "break".
    m_breakBody = stepBody(t);
    // Limits typing as well as pasting, counted in characters.
    m_breakLabel->setMaxLength(BREAK_LABEL_LENGTH);
    m_breakLabel->setPlaceholderText(QStringLiteral("Lunch"));
    m_breakBody->layout()->addWidget(new Field(QStringLiteral("What was the break? Optional"), m_breakLabel));
    // The hint names the two buttons of this step, so its words have to change along with theirs.
    // Recording the pause speaks of the end of the absence, stopping of its start.
    m_breakHint->setSpans(
        {TextSpan{QStringLiteral("Record the pause"), false, true},
         TextSpan{QStringLiteral(" keeps %1 running from %2. ").arg(what, to)},
         TextSpan{QStringLiteral("Record it and stop"), false, true},
         TextSpan{
             QStringLiteral(" ends it at %1 \u2014 for when the break was the end of the day.").arg(from)}});
    m_breakBody->layout()->addWidget(m_breakHint);
    column->addWidget(m_breakBody);

    // Step "reassign".
    m_reassignBody = stepBody(t);
    // The first choice carries an empty value, which the handler below turns into "no project".
    // The list is filled before that handler is connected, so filling it triggers nothing.
    m_project->addChoice(QStringLiteral("Choose a project"), QString());
    for (const Project& p : m_projects)
        m_project->addChoice(qs(p.name), qs(p.id));
    // The field is kept, and not only its drop-down, so that fillTasks() can hide the label
    // together with the list.
    m_taskBox = new Field(QStringLiteral("Task"), m_task);
    m_taskBox->setObjectName(QStringLiteral("taskBox"));
    m_note->setPlaceholderText(QStringLiteral("What it was for"));
    m_reassignBody->layout()->addWidget(new Field(QStringLiteral("Which project?"), m_project));
    m_reassignBody->layout()->addWidget(m_taskBox);
    m_reassignBody->layout()->addWidget(new Field(QStringLiteral("Note, optional"), m_note));
    column->addWidget(m_reassignBody);

    // Step "carry".
    m_carryBody = stepBody(t);
    m_carryBody->layout()->addWidget(m_carryQuestion);
    column->addWidget(m_carryBody);
    setBody(body);

    // The footer holds every step's buttons; each step shows its own.
    m_elsewhere = new Button(ButtonKind::Quiet, QStringLiteral("I was on something else"));
    m_elsewhere->setObjectName(QStringLiteral("elsewhereButton"));
    // Without projects the "Reassign" step could never be completed, so the way into it is shut.
    m_elsewhere->setEnabled(!m_projects.empty());
    m_back = new Button(ButtonKind::Quiet, QStringLiteral("Back"));
    m_back->setObjectName(QStringLiteral("backButton"));
    m_takeBreak = new Button(ButtonKind::Quiet, QStringLiteral("It was a break"));
    m_takeBreak->setObjectName(QStringLiteral("breakButton"));
    m_working = new Button(isLong ? ButtonKind::Quiet : ButtonKind::Primary, QStringLiteral("I was working"));
    m_working->setObjectName(QStringLiteral("workingButton"));
    m_finished = new Button(ButtonKind::Primary, QStringLiteral("I had finished"));
    m_finished->setObjectName(QStringLiteral("finishedButton"));
    m_recordPause =
        new Button(isLong ? ButtonKind::Quiet : ButtonKind::Primary, QStringLiteral("Record the pause"));
    m_recordPause->setObjectName(QStringLiteral("recordPauseButton"));
    m_recordStop =
        new Button(isLong ? ButtonKind::Primary : ButtonKind::Quiet, QStringLiteral("Record it and stop"));
    m_recordStop->setObjectName(QStringLiteral("recordStopButton"));
    m_recordStop->setToolTip(QStringLiteral("%1 ends at %2").arg(what, from));
    m_next = new Button(ButtonKind::Primary, QStringLiteral("Next"));
    m_next->setObjectName(QStringLiteral("nextButton"));
    // Named from the start: it is listed to screen readers before the step that words it.
    m_movedTo = new Button(ButtonKind::Quiet, QStringLiteral("Carry on with the new choice"));
    m_movedTo->setObjectName(QStringLiteral("movedToButton"));
    m_original = new Button(ButtonKind::Primary, what);
    m_original->setObjectName(QStringLiteral("originalButton"));
    // The label may be too wide for the capped button, so the tooltip carries it in full.
    m_original->setToolTip(what);
    for (Button* b : {m_movedTo, m_original})
        b->setMaximumWidth(qRound(t.px(CARRY_BUTTON_MAX_REM)));
    // All the buttons go into the footer at once, and showStep() at the end of the constructor
    // hides those of the other steps.
    addFooterButton(m_elsewhere, FooterSide::Left);
    addFooterButton(m_back, FooterSide::Left);
    for (Button* b :
         {m_takeBreak, m_working, m_finished, m_recordPause, m_recordStop, m_next, m_movedTo, m_original})
        addFooterButton(b);

    connect(m_elsewhere, &QAbstractButton::clicked, this, [this] { showStep(AwayStep::Reassign); });
    connect(m_takeBreak, &QAbstractButton::clicked, this, [this] { showStep(AwayStep::Break); });
    // Goes back one step: from "Carry" to "Reassign", from anywhere else to "Ask". Nothing is
    // cleared, so the project, task and note are still there.
    connect(m_back, &QAbstractButton::clicked, this,
            [this] { showStep(m_step == AwayStep::Carry ? AwayStep::Reassign : AwayStep::Ask); });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        // The button is disabled without a project; the test also keeps "Carry" from being worded
        // with nothing chosen.
        if (m_projectId)
            showStep(AwayStep::Carry);
    });
    connect(m_working, &QAbstractButton::clicked, this, [this] { report(choiceOf(Kind::Keep)); });
    connect(m_finished, &QAbstractButton::clicked, this, [this] { report(choiceOf(Kind::Stop)); });
    connect(m_recordStop, &QAbstractButton::clicked, this, [this] { report(choiceOf(Kind::Stop)); });
    // Shared by the button and by Return in the label field, so both record the same thing. The
    // text is passed on as typed, empty included.
    const auto discard = [this] {
        IdleResolutionChoice choice = choiceOf(Kind::Discard);
        choice.label = m_breakLabel->text().toStdString();
        report(choice);
    };
    connect(m_recordPause, &QAbstractButton::clicked, this, discard);
    connect(m_breakLabel, &QLineEdit::returnPressed, this, discard);
    connect(m_movedTo, &QAbstractButton::clicked, this, [this] { reassign(CarryOn::Reassigned); });
    connect(m_original, &QAbstractButton::clicked, this, [this] { reassign(CarryOn::Original); });
    // A task belongs to a project, so the old one is dropped when the project changes. Both
    // members must be up to date before fillTasks(), which reads them to build and select its
    // list.
    connect(m_project, &QComboBox::currentIndexChanged, this, [this] {
        const QString chosen = m_project->value();
        m_projectId = chosen.isEmpty() ? std::nullopt : std::optional<Id>(chosen.toStdString());
        m_taskId.reset();
        fillTasks();
        m_next->setEnabled(m_projectId.has_value());
    });
    connect(m_task, &QComboBox::currentIndexChanged, this, [this] {
        const QString chosen = m_task->value();
        m_taskId = chosen.isEmpty() ? std::nullopt : std::optional<Id>(chosen.toStdString());
    });
    // Closing counts as an answer, since the timer is still running and something has to be
    // decided. closingStops() chooses between stopping and keeping from the two ends of the
    // absence. Escape is left out and gives no answer.
    connect(this, &Sheet::closeRequested, this, [this](CloseReason reason) {
        if (reason != CloseReason::Escape)
            report(choiceOf(closingStops(m_absence.from, m_absence.to) ? Kind::Stop : Kind::Keep));
    });

    // No change signal has run yet, so the state for "no project" is set by hand: a task list with
    // only its neutral entry, hidden, and "Next" disabled.
    fillTasks();
    m_next->setEnabled(false);
    showStep(AwayStep::Ask);
}

// Null when nothing is chosen or the id is not in the list. The pointer leads into m_projects, so
// it must not outlive a change to that vector.
const Project* IdlePrompt::project() const {
    if (m_projectId)
        for (const Project& p : m_projects)
            if (p.id == *m_projectId)
                return &p;
    return nullptr;
}

// Looks the id up in the full list, on the same terms as project(): null for no choice, otherwise
// a pointer into m_tasks.
const Task* IdlePrompt::task() const {
    if (m_taskId)
        for (const Task& t : m_tasks)
            if (t.id == *m_taskId)
                return &t;
    return nullptr;
}

void IdlePrompt::fillTasks() {
    // Clearing and refilling moves the current index, and the change handler would then overwrite
    // m_taskId. The blocker lasts to the end of the method, so it covers setValue() as well.
    const QSignalBlocker quiet(m_task);
    m_task->clear();
    m_task->addChoice(QStringLiteral("No particular task"), QString());
    // Without a project there is nothing to offer. The pointers lead into m_tasks and are used
    // only within this call.
    const auto offered = m_projectId ? offeredTasks(*m_projectId, m_tasks) : std::vector<const Task*>{};
    for (const Task* task : offered)
        m_task->addChoice(qs(task->name), qs(task->id));
    m_task->setValue(m_taskId ? qs(*m_taskId) : QString());
    // With no tasks to offer, the list would hold only "No particular task", so the whole field
    // goes.
    m_taskBox->setVisible(!offered.empty());
}

// Words the last step from the present choice. It runs each time the step is entered, because the
// user can go back and choose another project or task.
void IdlePrompt::refreshCarry() {
    const QString what = qs(m_facts.what);
    const QString away = qs(m_facts.away);
    const QString moved = qs(movedTo(project(), task()));
    m_carryQuestion->setSpans(
        {TextSpan{QStringLiteral("That ")}, TextSpan{away, true}, TextSpan{QStringLiteral(" goes to ")},
         TextSpan{qs(movedToFull(project(), task())), true}, TextSpan{QStringLiteral(". Which are you on ")},
         TextSpan{QStringLiteral("now"), false, true}, TextSpan{QStringLiteral("?")}});
    // Answers from an earlier visit are removed and deleted first, otherwise each return to this
    // step would add two more. On the first visit the list is empty.
    for (RichLabel* a : m_carryAnswers) {
        m_carryBody->layout()->removeWidget(a);
        delete a;
    }
    // The two answers use different ends of the absence. Away from 12:00 to 13:00, the first says
    // that the old timer carries on from 13:00, the second that it ended at 12:00.
    m_carryAnswers = {
        answer(what,
               QStringLiteral("Back to what was running before. It carries on from %1, with the %2 sitting "
                              "inside it as a pause.")
                   .arg(qs(m_facts.to), away)),
        answer(moved,
               QStringLiteral("You carried on with it. %1 ends at %2, where you walked away, and this keeps "
                              "running.")
                   .arg(what, qs(m_facts.from))),
    };
    for (RichLabel* a : m_carryAnswers)
        m_carryBody->layout()->addWidget(a);
    // Replaces the general wording given at construction. The accessible name has to be set along
    // with the text, and the tooltip shows what the width limit may cut off.
    m_movedTo->setText(moved);
    m_movedTo->setAccessibleName(moved);
    m_movedTo->setToolTip(moved);
}

void IdlePrompt::showStep(AwayStep step) {
    // Stored first, because the "Back" button reads it to decide where to go.
    m_step = step;
    // The question and its answers are brought up to date before their body is shown, so old
    // wording is never seen.
    if (step == AwayStep::Carry)
        refreshCarry();
    m_askBody->setVisible(step == AwayStep::Ask);
    m_breakBody->setVisible(step == AwayStep::Break);
    m_reassignBody->setVisible(step == AwayStep::Reassign);
    m_carryBody->setVisible(step == AwayStep::Carry);
    const bool isLong = m_facts.longAbsence;
    m_elsewhere->setVisible(step == AwayStep::Ask);
    m_takeBreak->setVisible(step == AwayStep::Ask);
    m_working->setVisible(step == AwayStep::Ask);
    // The one button that depends on the length of the absence as well as on the step.
    m_finished->setVisible(step == AwayStep::Ask && isLong);
    m_back->setVisible(step != AwayStep::Ask);
    m_recordPause->setVisible(step == AwayStep::Break);
    m_recordStop->setVisible(step == AwayStep::Break);
    m_next->setVisible(step == AwayStep::Reassign);
    m_movedTo->setVisible(step == AwayStep::Carry);
    m_original->setVisible(step == AwayStep::Carry);
    // The two steps with something to fill in put the focus into their first field. The others
    // move it only when the card is already visible, so the call from the constructor leaves the
    // focus alone.
    if (step == AwayStep::Break)
        m_breakLabel->setFocus(Qt::OtherFocusReason);
    else if (step == AwayStep::Reassign)
        m_project->setFocus(Qt::OtherFocusReason);
    else if (isVisible())
        // The button pressed has gone with its step: the step's own answer takes the focus,
        // never the close mark, where Enter would close the card.
        (step == AwayStep::Carry ? m_original
         : isLong                ? m_finished
                                 : m_working)
            ->setFocus(Qt::OtherFocusReason);
}

// Both "Carry" answers end here and differ only in which timer goes on. Without a project nothing
// is reported and the card stays open.
void IdlePrompt::reassign(CarryOn carryOn) {
    if (!m_projectId)
        return;
    IdleResolutionChoice choice = choiceOf(Kind::Reassign);
    choice.projectId = m_projectId;
    // No task is passed on as an explicit null, the counterpart of "No particular task" in the
    // list.
    choice.taskId = m_taskId ? Nullable<Id>(*m_taskId) : Nullable<Id>();
    choice.note = m_note->text().toStdString();
    choice.carryOn = carryOn;
    report(choice);
}

void IdlePrompt::report(const IdleResolutionChoice& choice) {
    // A receiver may close the card in response, and closing reports an answer too. The flag is
    // set before the signal is sent, so a report made from inside a receiver is dropped and the
    // first answer stands.
    if (m_reported)
        return;
    m_reported = true;
    emit resolved(choice);
}

} // namespace hourglen::ui
