#include "App.h"
#include "ui/look/QtStrings.h"

#include "Transfer.h"
#include "ui/views/guidance/Walkthrough.h"
#include "ui/views/settings/UpdateBanner.h"

#include "ui/kit/Keys.h"
#include "ui/look/Appearance.h"
#include "ui/views/away/IdlePrompt.h"
#include "ui/views/main/MainView.h"

#include "domain/answers.h"
#include "domain/catalogue.h"
#include "domain/editing.h"
#include "domain/plans.h"
#include "domain/time.h"
#include "domain/timer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <limits>

namespace hourglen::ui {

namespace {

/// The result `applyWith` wants from an operation that only returns a document.
struct Applied {
    Db db;
};

} // namespace

App::App(Services services, QObject* parent)
    : QObject(parent)
    , m_clock(*services.clock)
    , m_timers(*services.timers)
    , m_bridge(services.shell)
    , m_items(services.repository->items())
    , m_holder(std::make_unique<DatabaseHandle>(services.repository, *services.clock, *services.timers,
                                                services.mailbox))
    , m_appearance(services.appearance)
    , m_view(new MainView(*services.timers)) {
    m_intents = std::make_unique<Intents>();
    m_coarse = m_fast = m_clock.now();
    m_idle = std::make_unique<IdleWatch>(m_clock, m_timers, *m_items, m_bridge);
    m_idle->setOnChange([this] {
        showAway();
        emit awayChanged();
    });
    if (services.updates) {
        m_updater = std::make_unique<Updater>(m_clock, m_timers, *services.updates);
        m_updater->setOnChange([this] { emit updateChanged(); });
    }
    m_transfer = std::make_unique<Transfer>(*m_holder, m_bridge, m_clock, m_timers);
    m_transfer->onOfferChanged([this] { showUndo(); });
    m_sheets = std::make_unique<SheetRouter>(SheetRouter::Services{
        .page = m_view.data(),
        .holder = m_holder.get(),
        .clock = &m_clock,
        .timers = &m_timers,
        .bridge = &m_bridge,
        .transfer = m_transfer.get(),
        .updater = m_updater.get(),
        .loginStart = services.loginStart,
        .version = services.version,
        .now = [this] { return now(); },
        .reach = [this] { return m_page.reach(); },
        .checks = [this] { return nudgeStatus(); },
    });
    // The update banner, the settings sheet and the walkthrough follow what they show.
    connect(this, &App::updateChanged, this, [this] {
        showUpdate();
        m_sheets->followSettings();
    });
    connect(this, &App::nudgeChanged, m_sheets.get(), &SheetRouter::followSettings);
    connect(this, &App::documentChanged, this, [this] {
        showUpdate();
        m_sheets->followSettings();
    });
    m_unsubscribeHolder = m_holder->subscribe([this](unsigned changes) { onHolder(changes); });
    m_unsubscribeCommands = m_bridge.onNativeCommand(
        [this](const std::string& action, const std::string& id) { onCommand(action, id); });
    connectIntents();
    connectSheets();
    connectView();
    connectPlanAndWidget();
    // The checks are on in the settings in force before the document loads.
    askNotificationPermission();
    m_coarseTimer = m_timers.every(30'000, [this] { onCoarseTick(); });
    qApp->installEventFilter(this);
}

App::~App() {
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    // The note in the box is written even when the window is going away.
    if (m_view)
        m_view->commitNote();
    if (m_unsubscribeCommands)
        m_unsubscribeCommands();
    if (m_unsubscribeHolder)
        m_unsubscribeHolder();
    m_holder->flush();
    m_fastTimer.reset();
    m_coarseTimer.reset();
    m_loadTimer.reset();
    m_sheets.reset();
    if (m_view) {
        // Nothing the views raise while they are taken down reaches the controller.
        QObject::disconnect(m_view.data(), nullptr, this, nullptr);
        for (QObject* child : m_view->findChildren<QObject*>())
            QObject::disconnect(child, nullptr, this, nullptr);
        delete m_view.data();
    }
}

void App::start() {
    if (QWidget* window = m_view->window(); window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }
    if (!m_loadTimer && !loaded())
        m_loadTimer = m_timers.after(0, [this] { load(); });
}

void App::load() {
    m_holder->load();
}

Millis App::now() const {
    return m_page.running() ? m_fast : m_coarse;
}

bool App::compact() const {
    return loaded() && db()->settings.compact;
}

// ---- Wiring the views ---------------------------------------------------------------

void App::connectIntents() {
    const auto on = [this](Intent intent, auto&& fn) {
        connect(m_intents->action(intent), &QAction::triggered, this, std::forward<decltype(fn)>(fn));
    };
    on(Intent::PauseOrResume, [this] { pauseOrResume(); });
    on(Intent::Pause, [this] { pause(); });
    on(Intent::Resume, [this] { resume(); });
    on(Intent::Stop, [this] { stop(); });
    on(Intent::Compact, [this] { toggleCompact(); });
    on(Intent::Settings, [this] { openSettings(); });
    on(Intent::CheckForUpdates, [this] {
        m_sheets->openSettingsAtUpdates();
        if (m_updater)
            m_updater->check(true);
    });
    on(Intent::CloseSheets, [this] { m_sheets->closeOnEscape(); });
    on(Intent::AddTime, [this] { openAddTime(); });
    on(Intent::Analyse, [this] { openAnalysis(); });
    on(Intent::Export, [this] { exportCsv(); });
    on(Intent::Import, [this] { importFile(); });
    on(Intent::Theme, [this] { toggleTheme(); });
}

void App::connectSheets() {
    SheetRouter* sheets = m_sheets.get();
    connect(sheets, &SheetRouter::changed, this, &App::viewStateChanged);
    connect(sheets, &SheetRouter::noticeRaised, this, [this](const QString& notice) { setNotice(notice); });
    connect(sheets, &SheetRouter::deleteEntryRequested, this, &App::deleteEntry);
    connect(sheets, &SheetRouter::testCheckRequested, this, [this] {
        if (m_nudge)
            m_nudge->trigger();
    });
    connect(sheets, &SheetRouter::startedAgain, this, [this] { m_state.expanded.clear(); });
    connect(this, &App::documentChanged, sheets, [sheets] { sheets->follow(true); });
    connect(this, &App::ticked, sheets, [sheets] { sheets->follow(false); });
}

ViewState App::viewState() const {
    ViewState state;
    static_cast<PageState&>(state) = m_state;
    state.editingEntry = m_sheets->editingEntry();
    state.addingTime = m_sheets->addingTime();
    state.confirmDelete = m_sheets->deleteTarget();
    state.importReport = m_sheets->importReport();
    return state;
}

void App::connectView() {
    MainView* v = m_view.data();
    const auto trigger = [this](Intent intent) { return m_intents->action(intent); };
    connect(v, &MainView::addTimeRequested, trigger(Intent::AddTime), &QAction::trigger);
    connect(v, &MainView::analyseRequested, trigger(Intent::Analyse), &QAction::trigger);
    connect(v, &MainView::exportRequested, trigger(Intent::Export), &QAction::trigger);
    connect(v, &MainView::importRequested, trigger(Intent::Import), &QAction::trigger);
    connect(v, &MainView::compactRequested, trigger(Intent::Compact), &QAction::trigger);
    connect(v, &MainView::themeRequested, trigger(Intent::Theme), &QAction::trigger);
    connect(v, &MainView::settingsRequested, trigger(Intent::Settings), &QAction::trigger);
    connect(v, &MainView::periodChosen, this, &App::setPeriod);

    connect(v, &MainView::errorDismissed, this, [this] { m_holder->dismissError(); });
    connect(v, &MainView::noticeDismissed, this, [this] { setNotice(std::nullopt); });
    connect(v, &MainView::undoRequested, this, [this] {
        if (const auto& offer = m_holder->undoState(); offer && offer->undo) {
            auto undo = offer->undo;
            undo();
        } else if (m_transfer->restoreOffer()) {
            m_transfer->undoRestore();
        }
    });
    connect(v, &MainView::undoDismissed, this, [this] {
        m_transfer->dropRestoreOffer();
        m_holder->clearUndo();
        showUndo();
    });

    connect(v, &MainView::keepGoingRequested, this, &App::keepGoing);
    connect(v, &MainView::pickRequested, this, &App::answerPick);
    connect(v, &MainView::nothingRequested, this, &App::answerNothing);
    connect(v, &MainView::snoozeRequested, this, [this](int minutes) { snooze(minutes); });
    connect(v, &MainView::checkDismissed, this, &App::dismissCheck);

    connect(v, &MainView::pauseRequested, trigger(Intent::Pause), &QAction::trigger);
    connect(v, &MainView::resumeRequested, trigger(Intent::Resume), &QAction::trigger);
    connect(v, &MainView::stopRequested, trigger(Intent::Stop), &QAction::trigger);
    connect(v, &MainView::editRunningRequested, this, [this] {
        if (m_page.running())
            openEntryEditor(*m_page.running());
    });
    connect(v, &MainView::noteChanged, this, [this](const QString& id, const QString& text) {
        const Id entryId = id.toStdString();
        const std::string note = text.toStdString();
        // A note raised while the window redraws is written once the redraw is done.
        if (m_redrawing)
            later([this, entryId, note] { setNote(entryId, note); });
        else
            setNote(entryId, note);
    });
    connect(v, &MainView::fillGapRequested, this, [this](Millis from, Millis to) {
        openAddTime(CoverageGap{from, to});
    });

    connect(v, &MainView::toggleProjectRequested, this,
            [this](const QString& id) { toggleExpanded(id.toStdString()); });
    connect(v, &MainView::startRequested, this, [this](const QString& project, const QString& task) {
        startWork(project.toStdString(), task.isEmpty() ? Nullable<Id>() : Nullable<Id>(task.toStdString()));
    });
    connect(v, &MainView::addProjectRequested, this,
            [this](const QString& name) { addProject(name.toStdString()); });
    connect(v, &MainView::addTaskRequested, this, [this](const QString& project, const QString& name) {
        addTask(project.toStdString(), name.toStdString());
    });
    connect(v, &MainView::renameProjectRequested, this, [this](const QString& id, const QString& name) {
        renameProject(id.toStdString(), name.toStdString());
    });
    connect(v, &MainView::renameTaskRequested, this, [this](const QString& id, const QString& name) {
        renameTask(id.toStdString(), name.toStdString());
    });
    connect(v, &MainView::deleteProjectRequested, this,
            [this](const QString& id) { openDeleteProject(id.toStdString()); });
    connect(v, &MainView::deleteTaskRequested, this,
            [this](const QString& id) { openDeleteTask(id.toStdString()); });

    connect(v, &MainView::editEntryRequested, this, [this](const QString& id) {
        const Id entryId = id.toStdString();
        if (const Entry* e = db()->entries.findWhere([&](const Entry& x) { return x.id == entryId; }))
            openEntryEditor(*e);
    });
    connect(v, &MainView::deleteEntryRequested, this,
            [this](const QString& id) { deleteEntry(id.toStdString()); });
}

void App::connectPlanAndWidget() {
    m_shapes = std::make_unique<WindowShapes>(*m_holder, m_bridge, m_timers);

    m_plan = new PlanList;
    connect(m_plan, &PlanList::addRequested, this, [this](const PlanLineDraftUI& line) {
        const Millis week = m_page.planWeek();
        const PlanLineDraft draft{line.text, line.projectId,
                                  line.targetMs ? Nullable<double>(double(*line.targetMs))
                                                : Nullable<double>()};
        apply([week, draft](const Db& db, Millis now) { return addPlanLine(db, week, draft, now); });
    });
    connect(m_plan, &PlanList::editRequested, this, [this](const QString& id, const PlanLineDraftUI& line) {
        PlanLinePatch patch;
        patch.text = line.text;
        patch.projectId = line.projectId;
        // Hours that do not read take the target away.
        patch.targetMs = line.targetMs ? Nullable<double>(double(*line.targetMs)) : Nullable<double>();
        const Id lineId = id.toStdString();
        apply([lineId, patch](const Db& db, Millis now) { return editPlanLine(db, lineId, patch, now); });
    });
    connect(m_plan, &PlanList::deleteRequested, this, [this](const QString& id) {
        const Id lineId = id.toStdString();
        m_holder->applyUndoable(
            "Line deleted.", [lineId](const Db& db, Millis now) { return deletePlanLine(db, lineId, now); });
    });
    connect(m_plan, &PlanList::carryOverRequested, this, [this] {
        if (!m_page.carryWeek())
            return;
        const Millis from = *m_page.carryWeek();
        const Millis to = m_page.planWeek();
        apply([from, to](const Db& db, Millis now) { return copyPlanToWeek(db, from, to, now); });
    });

    m_compact = new Compact;
    m_view->setPlanAndCompact(m_plan, m_compact);
    connect(m_compact, &Compact::pauseRequested, m_intents->action(Intent::Pause), &QAction::trigger);
    connect(m_compact, &Compact::resumeRequested, m_intents->action(Intent::Resume), &QAction::trigger);
    connect(m_compact, &Compact::stopRequested, m_intents->action(Intent::Stop), &QAction::trigger);
    connect(m_compact, &Compact::keepGoingRequested, this, &App::keepGoing);
    connect(m_compact, &Compact::pickRequested, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < m_page.picks().size())
            answerPick(m_page.picks()[std::size_t(index)]);
    });
    connect(m_compact, &Compact::nothingRequested, this, &App::answerNothing);
    connect(m_compact, &Compact::expandRequested, this, [this] { m_shapes->switchTo(false); });
    // Closing the widget puts the window away; the program stays in the menu bar.
    connect(m_compact, &Compact::closeRequested, this, [this] { m_bridge.hideWindow(); });
    connect(m_compact, &Compact::heightMeasured, this, [this](int height) { m_shapes->measured(height); });
}

void App::showPlan() {
    if (!m_plan || !loaded())
        return;
    m_page.followWeek(db(), m_coarse);
    WeekPlanInputs week = m_page.weekInputs(now());
    PlanInputs inputs;
    inputs.plan = std::move(week.plan);
    inputs.projects = std::move(week.projects);
    inputs.weekTime = std::move(week.weekTime);
    inputs.weekLabel = qs(week.weekLabel);
    if (week.carryFrom)
        inputs.carryFrom = qs(*week.carryFrom);
    m_plan->setInputs(inputs);
}

void App::showCompact() {
    if (!m_compact || !loaded())
        return;
    CompactInputs inputs;
    if (m_page.running()) {
        inputs.running = *m_page.running();
        if (const Project* p = projectOf(*db(), m_page.running()->projectId))
            inputs.project = *p;
        if (const Task* t = taskOf(*db(), m_page.running()->taskId))
            inputs.task = *t;
        inputs.paused = isPaused(*m_page.running());
    }
    inputs.now = now();
    inputs.todayMs = m_page.figures().todayTotal;
    inputs.mode = checkForCompact();
    inputs.picks = m_page.picks();
    m_compact->setInputs(inputs);
    // The widget is taller while it asks: its place is not remembered then.
    m_shapes->setCheckShowing(
        !std::holds_alternative<NudgeNone>(compact() ? checkForCompact() : checkShowing()));
}

// ---- The holder and the redraw ----------------------------------------------------------

void App::onHolder(unsigned changes) {
    if (changes & DatabaseHandle::ErrorChanged)
        showError();
    if (changes & DatabaseHandle::UndoChanged)
        showUndo();
    if (changes & DatabaseHandle::NoticeChanged)
        if (std::optional<std::string> notice = m_holder->takeNotice())
            setNotice(qs(*notice));
    if (changes & (DatabaseHandle::DocumentChanged | DatabaseHandle::ReadyChanged))
        redraw();
}

void App::later(std::function<void()> fn) {
    m_afterRedraw.push_back(std::move(fn));
}

void App::redraw() {
    // A change made while drawing (a note handed over mid-way) draws again afterwards.
    if (m_redrawing) {
        m_redrawAgain = true;
        return;
    }
    m_redrawing = true;
    {
        const LayoutOnce once = m_view->layOutOnce();
        do {
            m_redrawAgain = false;
            redrawOnce();
        } while (m_redrawAgain);
    }
    m_redrawing = false;
    // Changes handed over while drawing (a note typed for the entry that just stopped).
    auto pending = std::move(m_afterRedraw);
    m_afterRedraw.clear();
    for (auto& fn : pending)
        fn();
    emit documentChanged();
}

void App::redrawOnce() {
    if (!loaded()) {
        m_view->setShows(MainView::Shows::Loading);
        return;
    }
    const Db& current = db();
    const bool firstDraw = !m_nudge;
    if (firstDraw) {
        // The time checks start from the loaded document, never from the placeholder.
        m_nudge = std::make_unique<NudgeWatch>(m_clock, m_timers, *m_items, m_bridge, current);
        m_nudge->setOnChange([this] {
            showCheck();
            emit nudgeChanged();
        });
    } else {
        m_nudge->update(current);
    }

    // Aggregates follow the coarse clock, re-read with each change so that what was just
    // started already counts as today's.
    m_coarse = m_clock.now();
    m_fast = m_coarse;
    deriveFromDocument();
    m_intents->setRunning(m_page.running() != nullptr);
    // After the running label is re-read: an absence cut short by an edit is asked about
    // again at once, naming the work as it now stands.
    m_idle->update(current);
    deriveFromCoarse();
    deriveEachSecond();
    showFigures();
    sendTray();
    runFastClock();
    askNotificationPermission();
    if (m_appearance)
        m_appearance->setChoice(AppearanceChoice::of(current->settings));

    const bool isCompact = current->settings.compact;
    m_view->setShows(isCompact ? MainView::Shows::Compact : MainView::Shows::Full);
    m_sheets->host().setSuspended(isCompact);
    m_view->setUndoAllowed(!isCompact);
    showCompact();
    if (!m_shapes->restored())
        m_shapes->restore();
    showCheck();
    showAway();

    if (!m_walkthroughChecked) {
        // First run: only at the moment the document has loaded.
        m_walkthroughChecked = true;
        if (shouldOfferWalkthrough(*current))
            openWalkthrough();
    }
}

void App::deriveFromDocument() {
    if (m_page.followDocument(db()))
        m_view->setDocument(m_page.documentInputs(m_state.expanded, m_fast));
}

void App::deriveFromCoarse() {
    if (m_page.followDay(db(), m_coarse, now(), m_state.view))
        m_view->setDay(m_page.dayInputs());
}

void App::deriveEachSecond() {
    m_page.followMoment(m_coarse, now());
}

void App::showFigures() {
    m_view->setFigures(m_page.figures());
    showPlan();
    showCompact();
}

void App::sendTray() {
    const std::string key = trayKey(m_page.running().get());
    const auto facts = std::make_pair(key, m_page.runningLabel());
    if (!m_sentTray || *m_sentTray != facts) {
        m_sentTray = facts;
        if (!m_page.running()) {
            m_bridge.clearTrayTimer();
        } else {
            // Facts, not ticks: the shell keeps the clock from here.
            const Millis at = m_clock.now();
            m_bridge.setTrayTimer(m_page.runningLabel().value_or("Tracking"),
                                  double(entryDuration(*m_page.running(), at)), !isPaused(*m_page.running()));
        }
    }
    if (!m_sentPicks || *m_sentPicks != m_page.picks()) {
        m_sentPicks = m_page.picks();
        m_bridge.setTrayPicks(trayPicks(m_page.picks()));
    }
}

// ---- The clocks -------------------------------------------------------------------------

void App::runFastClock() {
    if (m_page.running() && !m_fastTimer)
        m_fastTimer = m_timers.every(1000, [this] { onFastTick(); });
    else if (!m_page.running() && m_fastTimer)
        m_fastTimer.reset();
}

void App::onFastTick() {
    m_fast = m_clock.now();
    if (!loaded())
        return;
    deriveEachSecond();
    showFigures();
    emit ticked();
}

void App::onCoarseTick() {
    m_coarse = m_clock.now();
    m_fast = std::max(m_fast, m_coarse);
    if (!loaded())
        return;
    deriveFromCoarse();
    deriveEachSecond();
    showFigures();
    emit ticked();
}

void App::refreshClock() {
    onCoarseTick();
    if (m_nudge)
        m_nudge->onVisibilityChanged();
}

void App::woke() {
    m_idle->pollNow([this] {
        refreshClock();
        if (m_updater)
            m_updater->woke();
    });
}

void App::screenUnlocked() {
    m_idle->pollNow({});
}

void App::timeZoneChanged() {
    reloadTimeZone();
    // The same moment falls on another day now: what was derived from it is derived again.
    m_page.forgetDay();
    m_page.forgetWeek();
    m_view->redrawTimesOfDay();
    if (m_compact)
        m_compact->redrawTimesOfDay();
    onCoarseTick();
    if (m_nudge)
        m_nudge->onClockChanged();
}

// ---- Changes ----------------------------------------------------------------------------

void App::apply(const DatabaseHandle::Operation& op) {
    m_holder->apply(op);
}

void App::pause() {
    apply([](const Db& db, Millis now) { return pauseTimer(db, now); });
}

void App::resume() {
    apply([](const Db& db, Millis now) { return resumeTimer(db, now); });
}

void App::pauseOrResume() {
    if (!m_page.running())
        return;
    if (isPaused(*m_page.running()))
        resume();
    else
        pause();
}

void App::stop() {
    apply([](const Db& db, Millis now) { return stopTimer(db, now); });
}

void App::startWork(const Id& projectId, const Nullable<Id>& taskId) {
    if (projectId.empty())
        return;
    m_state.expanded[projectId] = true;
    const Db before = db();
    apply([&](const Db& db, Millis now) {
        return hourglen::startTimer(db, StartArgs{projectId, taskId, {}, {}, {}}, now);
    });
    // A change has redrawn the list already, open row included.
    if (db() == before)
        m_view->setProjects(m_page.projectListInputs(m_state.expanded));
    emit viewStateChanged();
}

void App::setNote(const Id& entryId, const std::string& note) {
    if (!loaded())
        return;
    if (!db()->entries.findWhere([&](const Entry& e) { return e.id == entryId; }))
        return;
    (void)m_holder->applyWith(
        [&](const Db& db, Millis now) { return editEntry(db, entryId, EntryPatch{.note = note}, now); });
}

CommandReply App::carryOut(const Command& command) {
    CommandReply reply = hourglen::carryOut(*m_holder, command, m_clock);
    if (!reply.ok && m_holder->unsaved())
        reply.message += " The window keeps the change and tries again.";
    // A ledger replaced from outside says so where the person looks.
    if (reply.ok && command.kind == CommandKind::RestoreBackup)
        setNotice(qs(reply.message));
    return reply;
}

void App::toggleExpanded(const Id& projectId) {
    bool& open = m_state.expanded[projectId];
    open = !open;
    m_view->setProjects(m_page.projectListInputs(m_state.expanded));
    emit viewStateChanged();
}

void App::addProject(const std::string& name) {
    if (!loaded())
        return;
    const auto result = m_holder->applyWith([&](const Db& db, Millis now) {
        return Applied{hourglen::addProject(db, NewProject{name, {}, {}}, now)};
    });
    if (result.db->projects.empty())
        return;
    // The new project opens at once, so its task box shows.
    m_state.expanded[result.db->projects.back().id] = true;
    m_view->setProjects(m_page.projectListInputs(m_state.expanded));
    emit viewStateChanged();
}

void App::addTask(const Id& projectId, const std::string& name) {
    apply([&](const Db& db, Millis now) { return hourglen::addTask(db, projectId, name, now); });
}

void App::renameProject(const Id& id, const std::string& name) {
    apply([&](const Db& db, Millis now) { return hourglen::renameProject(db, id, name, now); });
}

void App::renameTask(const Id& id, const std::string& name) {
    apply([&](const Db& db, Millis now) { return hourglen::renameTask(db, id, name, now); });
}

void App::deleteEntry(const Id& id) {
    m_holder->applyUndoable("Entry deleted.",
                            [&](const Db& db, Millis now) { return hourglen::deleteEntry(db, id, now); });
}

void App::setPeriod(Period period) {
    if (period == m_state.view) {
        m_view->checkPeriod(period);
        return;
    }
    m_state.view = period;
    if (loaded()) {
        deriveFromCoarse();
    }
    emit viewStateChanged();
}

void App::toggleTheme() {
    if (!loaded())
        return;
    const ThemeChoice next =
        db()->settings.theme == ThemeChoice::Dark ? ThemeChoice::Light : ThemeChoice::Dark;
    apply([next](const Db& db, Millis now) { return updateSettings(db, SettingsPatch{.theme = next}, now); });
}

// ---- The time check and the away card ---------------------------------------------------

NudgeMode App::checkForCompact() const {
    return m_nudge ? m_nudge->mode() : NudgeMode(NudgeNone{});
}

NudgeMode App::checkShowing() const {
    // The away card and the time check would answer for the same stretch: the card wins.
    if (m_idle->pending() && m_page.running())
        return NudgeNone{};
    return checkForCompact();
}

void App::showCheck() {
    m_view->setCheck(checkShowing(), m_page.runningLabel(), m_page.picks());
    showCompact();
}

void App::keepGoing() {
    if (m_nudge)
        m_nudge->acknowledge();
}

void App::answerPick(const QuickPick& pick) {
    const NudgeMode mode = compact() ? checkForCompact() : checkShowing();
    const auto since = intervalStartOf(mode);
    if (!since)
        return;
    const PickedWork work{pick.projectId, pick.taskId, std::nullopt};
    NudgeAnswer answer;
    if (m_page.running())
        answer = AnswerSwitch{work};
    else if (std::holds_alternative<NudgeGap>(mode))
        answer = AnswerStartNow{work};
    else
        answer = AnswerCapture{work};
    apply([&](const Db& db, Millis now) { return answerNudge(db, answer, *since, now); });
    m_nudge->acknowledge();
}

void App::answerNothing() {
    const NudgeMode mode = compact() ? checkForCompact() : checkShowing();
    if (const auto since = intervalStartOf(mode))
        apply([&](const Db& db, Millis now) { return answerNudge(db, AnswerNothing{}, *since, now); });
    else
        stop();
    if (m_nudge)
        m_nudge->acknowledge();
}

void App::snooze(double minutes) {
    apply([minutes](const Db& db, Millis now) { return snoozeNudges(db, minutes, now); });
    if (m_nudge)
        m_nudge->acknowledge();
}

void App::dismissCheck() {
    if (m_nudge)
        m_nudge->acknowledge();
}

void App::resolveAway(const IdleResolutionChoice& choice) {
    const std::optional<AwayPeriod> absence = m_idle->pending();
    if (!absence || !m_page.running()) {
        m_idle->clear();
        return;
    }
    const IdleResolution resolution = resolutionOf(choice);
    apply([&](const Db& db, Millis now) { return resolveAbsence(db, *absence, resolution, now); });
    m_idle->clear();
    // The absence is accounted for; a check that came due during it would ask again.
    if (m_nudge)
        m_nudge->acknowledge();
}

void App::showAway() {
    const std::optional<AwayPeriod>& absence = m_idle->pending();
    const bool wanted = absence && m_page.running();
    if (!wanted) {
        if (m_awayShownFor) {
            m_awayShownFor.reset();
            m_sheets->host().close(Overlay::AwayCard);
        }
        showCheck();
        return;
    }
    const Id key = absence->entryId + "|" + std::to_string(absence->from) + "|" + std::to_string(absence->to);
    if (m_awayShownFor == key)
        return;
    m_awayShownFor = key;
    auto* card =
        new IdlePrompt(*absence, m_page.runningLabel(), unarchivedProjects(*db()), db()->tasks, m_view);
    connect(card, &IdlePrompt::resolved, this, &App::resolveAway);
    m_sheets->host().show(Overlay::AwayCard, card);
    showCheck();
}

// ---- Messages ---------------------------------------------------------------------------

void App::showUndo() {
    const auto& offer = m_holder->undoState();
    // A restore's offer gives way to any later one, as one deletion's does to the next.
    if (offer)
        m_transfer->dropRestoreOffer();
    m_view->showUndo(offer ? std::optional<QString>(qs(offer->label)) : m_transfer->restoreOffer());
}

void App::showError() {
    const auto& error = m_holder->error();
    m_view->showError(error ? std::optional<QString>(qs(*error)) : std::nullopt);
}

void App::setNotice(std::optional<QString> notice) {
    m_state.notice = std::move(notice);
    showNotice();
    emit viewStateChanged();
}

void App::showNotice() {
    m_view->showNotice(m_state.notice);
}

void App::askNotificationPermission() {
    if (m_askedPermission)
        return;
    const NudgeSettings& nudge = (loaded() ? db()->settings : DEFAULT_SETTINGS).nudge;
    if (!nudge.enabled.value_or(true))
        return;
    // Once per run, so that the first check is not what raises the system's question.
    m_askedPermission = true;
    m_bridge.ensureNotificationPermission();
}

// ---- Whole-window actions ---------------------------------------------------------------

void App::toggleCompact() {
    if (loaded())
        m_shapes->toggle();
}

void App::exportCsv() {
    // A cancelled save leaves the notice as it was.
    if (const std::optional<QString> line = m_transfer->saveCsv())
        setNotice(*line);
}

void App::importFile() {
    const QString path = Transfer::chooseFile(m_window);
    if (!path.isEmpty())
        importFromPath(path);
}

void App::importFromPath(const QString& path) {
    ImportOutcome outcome = m_transfer->importFile(path);
    if (outcome.notice && !outcome.undoable)
        setNotice(*outcome.notice);
    if (outcome.report)
        openImportReport(*outcome.report);
}

NudgeStatus App::nudgeStatus() const {
    return m_nudge ? m_nudge->status() : NudgeStatus(StatusOff{});
}

UpdateState App::updateState() const {
    return m_updater ? m_updater->state() : UpdateState(UpdateIdle{});
}

void App::showUpdate() {
    const UpdateState state = updateState();
    const bool running = m_page.running() != nullptr;
    OverlayHost& overlays = m_sheets->host();
    auto* banner = overlays.as<UpdateBanner>(Overlay::UpdateBanner);
    if (bannerContent(state, running).kind == BannerContent::Kind::None) {
        if (banner)
            overlays.close(Overlay::UpdateBanner);
        return;
    }
    const bool fresh = banner == nullptr;
    if (fresh) {
        banner = new UpdateBanner(m_view);
        connect(banner, &UpdateBanner::installRequested, this, [this] {
            if (m_updater)
                m_updater->install();
        });
        connect(banner, &UpdateBanner::dismissRequested, this, [this] {
            if (m_updater)
                m_updater->dismiss();
        });
    }
    // The compact shape draws no banner; it waits for the full window.
    banner->setAllowed(!overlays.suspended());
    banner->setState(state, running);
    if (fresh)
        overlays.show(Overlay::UpdateBanner, banner);
}

void App::flush() {
    // The note in the box first, so that quitting with the caret in it loses nothing.
    if (m_view)
        m_view->commitNote();
    m_holder->flush();
}

// ---- Menu bar and keyboard --------------------------------------------------------------

void App::onCommand(const std::string& action, const std::string& id) {
    const auto trigger = [this](Intent intent) { m_intents->action(intent)->trigger(); };
    if (action == "stop") {
        trigger(Intent::Stop);
    } else if (action == "compact") {
        trigger(Intent::Compact);
    } else if (action == "check-updates") {
        trigger(Intent::CheckForUpdates);
    } else if (action == "pick") {
        if (const auto pick = parsePickId(id))
            apply([&](const Db& db, Millis now) {
                return hourglen::startTimer(db, StartArgs{pick->first, pick->second, {}, {}, {}}, now);
            });
    } else if (action == "toggle") {
        // With nothing running the person chooses: restarting the last task would invent time.
        if (m_intents->action(Intent::PauseOrResume)->isEnabled())
            trigger(Intent::PauseOrResume);
        else
            m_bridge.focusWindow();
    }
}

bool App::handleKey(QEvent::Type type, QKeyEvent* key) {
    const KeyFocus focus{focusIsInInput(QApplication::focusWidget()), overlayTakesKeys()};
    if (type == QEvent::KeyPress)
        return m_intents->press(key->key(), key->modifiers(), focus);
    // Keys taken here are not offered to shortcuts of the focused control either.
    if (m_intents->claims(key->key(), key->modifiers(), focus))
        key->accept();
    return false;
}

bool App::overlayTakesKeys() const {
    for (int kind = 0; kind < OVERLAY_COUNT; ++kind) {
        const auto overlay = static_cast<Overlay>(kind);
        if (overlay == Overlay::UpdateBanner)
            continue;
        if (QWidget* w = m_sheets->host().widget(overlay); w && w->isVisible())
            return true;
    }
    return false;
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && m_window &&
        isFirstKeyStop(watched, m_window.data()) && handleKey(event->type(), static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            refreshClock();
            break;
        case QEvent::Hide:
            flush();
            if (m_nudge)
                m_nudge->onVisibilityChanged();
            break;
        case QEvent::WindowActivate:
            refreshClock();
            if (m_nudge)
                m_nudge->onWindowFocused();
            break;
        case QEvent::WindowStateChange:
            flush();
            break;
        case QEvent::Close:
            flush();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace hourglen::ui
