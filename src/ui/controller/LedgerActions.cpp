/*
 * Turns presses on the page, the plan list and the compact widget into changes of the ledger.
 * `listen` wires the signals to the methods, and a method that changes the ledger wraps a domain
 * function, which takes the document and the moment and returns the outcome, in a lambda for the
 * holder to run. Which project rows stand open is kept apart from the ledger, in the shared page
 * state, so a change to that alone needs `showProjects`. An answer to a time check is applied
 * first and the check acknowledged after it.
 */
#include "LedgerActions.h"

#include "ui/look/QtStrings.h"
#include "ui/views/compact/Compact.h"
#include "ui/views/main/MainView.h"
#include "ui/views/plan/Plan.h"

#include "core/IdleWatch.h"
#include "core/NudgeWatch.h"
#include "domain/answers.h"
#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/plans.h"
#include "domain/timer.h"

namespace hourglen::ui {

namespace {

/// The result `applyWith` wants from an operation that only returns a document.
struct Applied {
    Db db;
};

// A draft without a target gives an empty `Nullable`, not a target of zero; 3600000 becomes
// 3600000.0.
Nullable<double> targetOf(const PlanLineDraftUI& line) {
    return line.targetMs ? Nullable<double>(double(*line.targetMs)) : Nullable<double>();
}

} // namespace

LedgerActions::LedgerActions(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {
}

LedgerActions::~LedgerActions() = default;

// Call it once: a second call would connect the signals again, and a press would then act twice.
// This object is the context of the connections, so they end with it.
void LedgerActions::listen(PlanList* plan, Compact* compact) {
    MainView* v = m_services.page;
    const auto id = [](const QString& text) { return text.toStdString(); };
    connect(v, &MainView::keepGoingRequested, this, &LedgerActions::keepGoing);
    connect(v, &MainView::pickRequested, this, &LedgerActions::answerPick);
    connect(v, &MainView::nothingRequested, this, &LedgerActions::answerNothing);
    connect(v, &MainView::snoozeRequested, this, [this](int minutes) { snooze(minutes); });
    connect(v, &MainView::checkDismissed, this, &LedgerActions::dismissCheck);
    connect(v, &MainView::toggleProjectRequested, this,
            [this, id](const QString& p) { toggleExpanded(id(p)); });
    connect(v, &MainView::startRequested, this, [this, id](const QString& project, const QString& task) {
        // An empty task text means the project alone, so it becomes an empty `Nullable` and not an
        // id with no characters.
        startWork(id(project), task.isEmpty() ? Nullable<Id>() : Nullable<Id>(id(task)));
    });
    connect(v, &MainView::addProjectRequested, this,
            [this, id](const QString& name) { addProject(id(name)); });
    connect(v, &MainView::addTaskRequested, this,
            [this, id](const QString& project, const QString& name) { addTask(id(project), id(name)); });
    connect(
        v, &MainView::renameProjectRequested, this,
        [this, id](const QString& project, const QString& name) { renameProject(id(project), id(name)); });
    connect(v, &MainView::renameTaskRequested, this,
            [this, id](const QString& task, const QString& name) { renameTask(id(task), id(name)); });
    connect(v, &MainView::deleteEntryRequested, this,
            [this, id](const QString& entry) { deleteEntry(id(entry)); });

    connect(plan, &PlanList::addRequested, this, &LedgerActions::addPlanLine);
    connect(plan, &PlanList::editRequested, this, &LedgerActions::editPlanLine);
    connect(plan, &PlanList::deleteRequested, this, &LedgerActions::deletePlanLine);
    connect(plan, &PlanList::carryOverRequested, this, &LedgerActions::carryPlanOver);

    connect(compact, &Compact::keepGoingRequested, this, &LedgerActions::keepGoing);
    // The compact widget sends a place in the list where the page sends the pick itself, hence the
    // separate slot.
    connect(compact, &Compact::pickRequested, this, &LedgerActions::answerPickAt);
    connect(compact, &Compact::nothingRequested, this, &LedgerActions::answerNothing);
}

// Draws the list from the model and the open rows. It is needed when only `expanded` has changed,
// since the holder has no change to tell its listeners about.
void LedgerActions::showProjects() {
    m_services.page->setProjects(m_services.model->projectListInputs(m_services.state->expanded));
}

// ---- The running timer ------------------------------------------------------------------

void LedgerActions::pause() {
    apply([](const Db& db, Millis now) { return pauseTimer(db, now); });
}

void LedgerActions::resume() {
    apply([](const Db& db, Millis now) { return resumeTimer(db, now); });
}

// Goes by the running entry as the model holds it at the press; a null one means there is nothing
// to pause or resume.
void LedgerActions::pauseOrResume() {
    const auto& running = m_services.model->running();
    if (!running)
        return;
    if (isPaused(*running))
        resume();
    else
        pause();
}

void LedgerActions::stop() {
    apply([](const Db& db, Millis now) { return stopTimer(db, now); });
}

void LedgerActions::startWork(const Id& projectId, const Nullable<Id>& taskId) {
    // Without this check the line below would add a row under an empty id to `expanded`.
    if (projectId.empty())
        return;
    // The row is opened before the change, so that the redraw the change brings about already
    // shows it open.
    m_services.state->expanded[projectId] = true;
    // Kept to tell whether the start changed anything. If the document comes out equal, no redraw
    // has followed, and the newly opened row has to be drawn by hand.
    const Db before = db();
    apply([&](const Db& db, Millis now) {
        // The namespace is spelled out because `QObject::startTimer` would otherwise be found
        // first and hide the domain function.
        return hourglen::startTimer(db, StartArgs{projectId, taskId, {}, {}, {}}, now);
    });
    // A change has redrawn the list already, open row included.
    if (db() == before)
        showProjects();
}

// An id that does not parse starts nothing. Unlike `startWork`, this leaves the project's row as
// it is.
void LedgerActions::startPicked(const std::string& pickId) {
    if (const auto pick = parsePickId(pickId))
        apply([&](const Db& db, Millis now) {
            return hourglen::startTimer(db, StartArgs{pick->first, pick->second, {}, {}, {}}, now);
        });
}

CommandReply LedgerActions::carryOut(const Command& command) {
    // The answer waits for the disk alone: the window follows the change once it is sent.
    m_services.holder->holdBack();
    // Queued before the command runs, yet it waits for the event loop, so the listeners are told
    // after the reply has been returned. Being queued this early, it follows `holdBack` whatever
    // the command's outcome.
    QMetaObject::invokeMethod(
        this, [this] { m_services.holder->tellHeld(); }, Qt::QueuedConnection);
    CommandReply reply = hourglen::carryOut(*m_services.holder, command, *m_services.clock);
    // Both halves matter: a command that failed with nothing left unsaved keeps its message as it
    // is.
    if (!reply.ok && m_services.holder->unsaved())
        reply.message += " The window keeps the change and tries again.";
    // A ledger replaced from outside says so where the person looks.
    if (reply.ok && command.kind == CommandKind::RestoreBackup)
        m_services.notice(qs(reply.message));
    return reply;
}

// Goes straight to the holder and drops the result, which is how the edit's notices stay unshown.
void LedgerActions::setNote(const Id& entryId, const std::string& note) {
    if (!loaded())
        return;
    // An entry that is no longer in the ledger is left alone, and no change is asked for.
    if (!entryById(*db(), entryId))
        return;
    (void)m_services.holder->applyWith(
        [&](const Db& db, Millis now) { return editEntry(db, entryId, EntryPatch{.note = note}, now); });
}

// ---- The catalogue and the lists --------------------------------------------------------

void LedgerActions::toggleExpanded(const Id& projectId) {
    // A project not yet in the map is added as closed, so its first toggle opens it.
    bool& open = m_services.state->expanded[projectId];
    open = !open;
    showProjects();
}

// Uses `applyWith` because the new project's id is needed afterwards. It is read from the last
// project of the returned document, so this counts on new projects going at the end of the list.
void LedgerActions::addProject(const std::string& name) {
    if (!loaded())
        return;
    const auto result = m_services.holder->applyWith([&](const Db& db, Millis now) {
        return Applied{hourglen::addProject(db, NewProject{name, {}, {}}, now)};
    });
    // `back()` on an empty list would be undefined.
    if (result.db->projects.empty())
        return;
    // The new project opens at once, so its task box shows.
    m_services.state->expanded[result.db->projects.back().id] = true;
    showProjects();
}

void LedgerActions::addTask(const Id& projectId, const std::string& name) {
    apply([&](const Db& db, Millis now) { return hourglen::addTask(db, projectId, name, now); });
}

void LedgerActions::renameProject(const Id& id, const std::string& name) {
    apply([&](const Db& db, Millis now) { return hourglen::renameProject(db, id, name, now); });
}

void LedgerActions::renameTask(const Id& id, const std::string& name) {
    apply([&](const Db& db, Millis now) { return hourglen::renameTask(db, id, name, now); });
}

// Passes through `applyUndoable` with the words for the undo line, where the renames above use the
// plain `apply`.
void LedgerActions::deleteEntry(const Id& id) {
    m_services.holder->applyUndoable(
        "Entry deleted.", [&](const Db& db, Millis now) { return hourglen::deleteEntry(db, id, now); });
}

void LedgerActions::toggleTheme() {
    // The theme is read through the document, so there has to be one first.
    if (!loaded())
        return;
    // Dark turns to Light, and whatever else is set turns to Dark.
    const ThemeChoice next =
        db()->settings.theme == ThemeChoice::Dark ? ThemeChoice::Light : ThemeChoice::Dark;
    apply([next](const Db& db, Millis now) { return updateSettings(db, SettingsPatch{.theme = next}, now); });
}

// ---- The week's plan --------------------------------------------------------------------

void LedgerActions::addPlanLine(const PlanLineDraftUI& line) {
    // The week is read at the press and captured by value, so the line goes into the week the
    // model held then.
    const Millis week = m_services.model->planWeek();
    const PlanLineDraft draft{line.text, line.projectId, targetOf(line)};
    apply([week, draft](const Db& db, Millis now) { return hourglen::addPlanLine(db, week, draft, now); });
}

// All three fields of the patch are set whether or not they differ, so the line takes on the whole
// draft.
void LedgerActions::editPlanLine(const QString& id, const PlanLineDraftUI& line) {
    PlanLinePatch patch;
    patch.text = line.text;
    patch.projectId = line.projectId;
    // Hours that do not read take the target away.
    patch.targetMs = targetOf(line);
    const Id lineId = id.toStdString();
    apply(
        [lineId, patch](const Db& db, Millis now) { return hourglen::editPlanLine(db, lineId, patch, now); });
}

void LedgerActions::deletePlanLine(const QString& id) {
    const Id lineId = id.toStdString();
    m_services.holder->applyUndoable("Line deleted.", [lineId](const Db& db, Millis now) {
        return hourglen::deletePlanLine(db, lineId, now);
    });
}

// Copies the plan of the model's carry week into its plan week; without a carry week there is
// nothing to copy and nothing happens.
void LedgerActions::carryPlanOver() {
    if (!m_services.model->carryWeek())
        return;
    // Both weeks are taken out as values first, so the operation does not consult the model while
    // the document is changing.
    const Millis from = *m_services.model->carryWeek();
    const Millis to = m_services.model->planWeek();
    apply([from, to](const Db& db, Millis now) { return copyPlanToWeek(db, from, to, now); });
}

// ---- The time check and the away card ---------------------------------------------------

void LedgerActions::acknowledgeCheck() {
    if (NudgeWatch* checks = m_services.checks())
        checks->acknowledge();
}

// Leaves the ledger untouched: the running entry simply goes on and the check is settled.
void LedgerActions::keepGoing() {
    acknowledgeCheck();
}

// Records the picked work from the start of the interval the check asks about. With no such start
// it returns early, and the check is not acknowledged.
void LedgerActions::answerPick(const QuickPick& pick) {
    const NudgeMode mode = m_services.asking();
    const auto since = intervalStartOf(mode);
    if (!since)
        return;
    // Worked out before the change, while the model still says what was running. `pick` may refer
    // into the model's own list, as it does from `answerPickAt`, so it is not read again once the
    // change is applied.
    const NudgeAnswer answer = answerForPick(mode, m_services.model->running() != nullptr,
                                             PickedWork{pick.projectId, pick.taskId, std::nullopt});
    apply([&](const Db& db, Millis now) { return answerNudge(db, answer, *since, now); });
    acknowledgeCheck();
}

void LedgerActions::answerPickAt(int index) {
    const std::vector<QuickPick>& picks = m_services.model->picks();
    // The sign is tested before the cast, which would turn -1 into a huge number. With three
    // picks, 0 to 2 are answered, while -1 and 3 are ignored.
    if (index >= 0 && std::size_t(index) < picks.size())
        answerPick(picks[std::size_t(index)]);
}

// With an interval to answer for, the answer counts from its start; without one, the timer is
// stopped as of now. The check is acknowledged either way.
void LedgerActions::answerNothing() {
    const NudgeMode mode = m_services.asking();
    if (const auto since = intervalStartOf(mode))
        apply([&](const Db& db, Millis now) { return answerNudge(db, AnswerNothing{}, *since, now); });
    else
        stop();
    acknowledgeCheck();
}

// The snooze is written into the document, and the check now showing is then settled as well.
void LedgerActions::snooze(double minutes) {
    apply([minutes](const Db& db, Millis now) { return snoozeNudges(db, minutes, now); });
    acknowledgeCheck();
}

void LedgerActions::dismissCheck() {
    acknowledgeCheck();
}

void LedgerActions::resolveAway(const IdleResolutionChoice& choice) {
    IdleWatch& idle = *m_services.idle;
    // A copy, so it stays usable whatever happens to the watch's own record.
    const std::optional<AwayPeriod> absence = idle.pending();
    // With no absence, or with no entry running any more, there is nothing to resolve; clearing
    // the watch drops the pending question.
    if (!absence || !m_services.model->running()) {
        idle.clear();
        return;
    }
    const IdleResolution resolution = resolutionOf(choice);
    apply([&](const Db& db, Millis now) { return resolveAbsence(db, *absence, resolution, now); });
    idle.clear();
    // The absence is accounted for; a check that came due during it would ask again.
    acknowledgeCheck();
}

} // namespace hourglen::ui
