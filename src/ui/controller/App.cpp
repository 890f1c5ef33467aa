#include "App.h"
#include "ui/look/QtStrings.h"

#include "Transfer.h"
#include "ui/views/guidance/Walkthrough.h"

#include "ui/look/Appearance.h"
#include "ui/views/main/MainView.h"

#include "core/SyncCommand.h"
#include "domain/catalogue.h"
#include "domain/time.h"

#include <QAction>
#include <QApplication>

namespace hourglen::ui {

App::App(Services services, QObject* parent)
    : QObject(parent)
    , m_clock(*services.clock)
    , m_timers(*services.timers)
    , m_bridge(services.shell)
    , m_items(services.repository->items())
    , m_holder(std::make_unique<DatabaseHandle>(services.repository, *services.clock, *services.timers,
                                                services.mailbox))
    , m_appearance(services.appearance)
    , m_view(new MainView(*services.timers))
    , m_clocks(*services.clock, *services.timers)
    , m_tray(m_bridge, *services.clock) {
    m_intents = std::make_unique<Intents>();
    m_idle = std::make_unique<IdleWatch>(m_clock, m_timers, *m_items, m_bridge);
    m_idle->setOnChange([this] { showAway(); });
    if (services.updates) {
        m_updater = std::make_unique<Updater>(m_clock, m_timers, *services.updates);
        // The update banner and the settings sheet follow the updater.
        m_updater->setOnChange([this] { m_sheets->followUpdates(m_page.running() != nullptr); });
    }
    m_transfer = std::make_unique<Transfer>(*m_holder, m_bridge, m_clock, m_timers);
    m_messages = std::make_unique<PageMessages>(*m_holder, *m_transfer, *m_view, m_state);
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
    m_actions = std::make_unique<LedgerActions>(LedgerActions::Services{
        .holder = m_holder.get(),
        .clock = &m_clock,
        .page = m_view.data(),
        .model = &m_page,
        .state = &m_state,
        .idle = m_idle.get(),
        .checks = [this] { return m_nudge.get(); },
        .asking = [this] { return compact() ? checkForCompact() : checkShowing(); },
        .notice = [this](const QString& notice) { setNotice(notice); },
    });
    if (m_items) {
        m_sync = std::make_unique<SyncEngine>(m_items, hostName(), [this] { return now(); });
        m_syncWatch = std::make_unique<SyncWatch>(*m_holder, *m_sync);
        connect(m_syncWatch.get(), &SyncWatch::notice, this,
                [this](const QString& text) { setNotice(text); });
    }
    m_unsubscribeHolder = m_holder->subscribe([this](unsigned changes) { onHolder(changes); });
    m_unsubscribeCommands = m_bridge.onTrayCommand([this](TrayCommand command, const std::string& id) {
        if (!m_intents->command(command) && command == TrayCommand::Pick)
            m_actions->startPicked(id);
    });
    connectIntents();
    connectSheets();
    connectView();
    connectPlanAndWidget();
    // The checks are on in the settings in force before the document loads.
    askNotificationPermission();
    m_clocks.start([this] { onTick(true); }, [this] { onTick(false); });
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
    m_clocks.stop();
    m_loadTimer.reset();
    m_sheets.reset();
    if (m_view) {
        // Nothing the views raise while they are taken down reaches the controller.
        for (QObject* receiver : {static_cast<QObject*>(this), static_cast<QObject*>(m_actions.get()),
                                  static_cast<QObject*>(m_messages.get())}) {
            QObject::disconnect(m_view.data(), nullptr, receiver, nullptr);
            for (QObject* child : m_view->findChildren<QObject*>())
                QObject::disconnect(child, nullptr, receiver, nullptr);
        }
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
        m_loadTimer = m_timers.after(0, [this] { m_holder->load(); });
}

// ---- Wiring the views ---------------------------------------------------------------

void App::connectIntents() {
    const auto on = [this](Intent intent, auto&& fn) {
        connect(m_intents->action(intent), &QAction::triggered, this, std::forward<decltype(fn)>(fn));
    };
    LedgerActions* actions = m_actions.get();
    on(Intent::PauseOrResume, [actions] { actions->pauseOrResume(); });
    on(Intent::Pause, [actions] { actions->pause(); });
    on(Intent::Resume, [actions] { actions->resume(); });
    on(Intent::Stop, [actions] { actions->stop(); });
    on(Intent::Compact, [this] { toggleCompact(); });
    on(Intent::Settings, [this] { m_sheets->openSettings(); });
    on(Intent::CheckForUpdates, [this] {
        m_sheets->openSettingsAtUpdates();
        if (m_updater)
            m_updater->check(true);
    });
    on(Intent::CloseSheets, [this] { m_sheets->closeOnEscape(); });
    on(Intent::AddTime, [this] { m_sheets->openAddTime(); });
    on(Intent::Analyse, [this] { m_sheets->openAnalysis(); });
    on(Intent::Export, [this] {
        // A cancelled save leaves the notice as it was.
        if (const std::optional<QString> line = m_transfer->saveCsv())
            setNotice(*line);
    });
    on(Intent::Import, [this] {
        if (const QString path = Transfer::chooseFile(m_window); !path.isEmpty())
            importFromPath(path);
    });
    on(Intent::Theme, [actions] { actions->toggleTheme(); });
    on(Intent::ShowWindow, [this] { m_bridge.focusWindow(); });
}

void App::connectSheets() {
    SheetRouter* sheets = m_sheets.get();
    connect(sheets, &SheetRouter::noticeRaised, this, [this](const QString& notice) { setNotice(notice); });
    connect(sheets, &SheetRouter::deleteEntryRequested, m_actions.get(), &LedgerActions::deleteEntry);
    connect(sheets, &SheetRouter::awayResolved, m_actions.get(), &LedgerActions::resolveAway);
    connect(sheets, &SheetRouter::testCheckRequested, this, [this] {
        if (m_nudge)
            m_nudge->trigger();
    });
    connect(sheets, &SheetRouter::startedAgain, this, [this] { m_state.expanded.clear(); });
}

void App::connectView() {
    MainView* v = m_view.data();
    SheetRouter* sheets = m_sheets.get();
    const auto trigger = [this](Intent intent) { return m_intents->action(intent); };
    connect(v, &MainView::addTimeRequested, trigger(Intent::AddTime), &QAction::trigger);
    connect(v, &MainView::analyseRequested, trigger(Intent::Analyse), &QAction::trigger);
    connect(v, &MainView::exportRequested, trigger(Intent::Export), &QAction::trigger);
    connect(v, &MainView::importRequested, trigger(Intent::Import), &QAction::trigger);
    connect(v, &MainView::compactRequested, trigger(Intent::Compact), &QAction::trigger);
    connect(v, &MainView::themeRequested, trigger(Intent::Theme), &QAction::trigger);
    connect(v, &MainView::settingsRequested, trigger(Intent::Settings), &QAction::trigger);
    connect(v, &MainView::pauseRequested, trigger(Intent::Pause), &QAction::trigger);
    connect(v, &MainView::resumeRequested, trigger(Intent::Resume), &QAction::trigger);
    connect(v, &MainView::stopRequested, trigger(Intent::Stop), &QAction::trigger);
    connect(v, &MainView::periodChosen, this, &App::setPeriod);

    connect(v, &MainView::noteChanged, this, [this](const QString& entry, const QString& text) {
        const Id entryId = entry.toStdString();
        const std::string note = text.toStdString();
        // A note raised while the window redraws is written once the redraw is done.
        if (m_redrawing)
            m_afterRedraw.push_back([this, entryId, note] { m_actions->setNote(entryId, note); });
        else
            m_actions->setNote(entryId, note);
    });

    // What opens a sheet.
    connect(v, &MainView::editRunningRequested, sheets, [this] {
        if (m_page.running())
            m_sheets->openEntryEditor(*m_page.running());
    });
    connect(v, &MainView::editEntryRequested, sheets, [this](const QString& id) {
        if (const Entry* e = entryById(*db(), id.toStdString()))
            m_sheets->openEntryEditor(*e);
    });
    connect(v, &MainView::fillGapRequested, sheets, [sheets](Millis from, Millis to) {
        sheets->openAddTime(CoverageGap{from, to});
    });
    connect(v, &MainView::deleteProjectRequested, sheets,
            [sheets](const QString& id) { sheets->openDeleteProject(id.toStdString()); });
    connect(v, &MainView::deleteTaskRequested, sheets,
            [sheets](const QString& id) { sheets->openDeleteTask(id.toStdString()); });
}

void App::connectPlanAndWidget() {
    m_shapes = std::make_unique<WindowShapes>(*m_holder, m_bridge, m_timers);
    m_plan = new PlanList;
    m_compact = new Compact;
    m_view->setPlanAndCompact(m_plan, m_compact);
    // What asks for a change of the ledger goes to the actions; the rest is the window's.
    m_actions->listen(m_plan, m_compact);
    connect(m_compact, &Compact::pauseRequested, m_intents->action(Intent::Pause), &QAction::trigger);
    connect(m_compact, &Compact::resumeRequested, m_intents->action(Intent::Resume), &QAction::trigger);
    connect(m_compact, &Compact::stopRequested, m_intents->action(Intent::Stop), &QAction::trigger);
    connect(m_compact, &Compact::expandRequested, this, [this] { m_shapes->switchTo(false); });
    // Closing the widget puts the window away; the program stays in the menu bar.
    connect(m_compact, &Compact::closeRequested, this, [this] { m_bridge.hideWindow(); });
    connect(m_compact, &Compact::heightMeasured, this, [this](int height) { m_shapes->measured(height); });
}

void App::showPlan() {
    if (!m_plan || !loaded())
        return;
    m_page.followWeek(db(), m_clocks.coarse());
    m_plan->setInputs(PlanInputs::of(m_page.weekInputs(now())));
}

void App::showCompact() {
    if (!m_compact || !loaded())
        return;
    m_compact->setInputs(CompactInputs::of(*db(), m_page, now(), checkForCompact()));
    // The widget is taller while it asks: its place is not remembered then.
    m_shapes->setCheckShowing(
        !std::holds_alternative<NudgeNone>(compact() ? checkForCompact() : checkShowing()));
}

// ---- The holder and the redraw ----------------------------------------------------------

void App::onHolder(unsigned changes) {
    m_messages->follow(changes);
    if (changes & (DatabaseHandle::DocumentChanged | DatabaseHandle::ReadyChanged))
        redraw();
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
    // What lies over the page follows the document too.
    m_sheets->followUpdates(m_page.running() != nullptr);
    m_sheets->follow(true);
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
            m_sheets->followSettings();
        });
    } else {
        m_nudge->update(current);
    }

    // Aggregates follow the coarse clock, re-read with each change so that what was just
    // started already counts as today's.
    m_clocks.readBoth();
    deriveFromDocument();
    m_intents->setRunning(m_page.running() != nullptr);
    // After the running label is re-read: an absence cut short by an edit is asked about
    // again at once, naming the work as it now stands.
    m_idle->update(current);
    deriveFromCoarse();
    deriveEachSecond();
    showFigures();
    m_tray.show(m_page.running().get(), m_page.runningLabel(), m_page.picks());
    m_clocks.runFast(m_page.running() != nullptr);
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
            m_sheets->openWalkthrough();
    }
}

void App::deriveFromDocument() {
    if (m_page.followDocument(db()))
        m_view->setDocument(m_page.documentInputs(m_state.expanded, m_clocks.now(true)));
}

void App::deriveFromCoarse() {
    if (m_page.followDay(db(), m_clocks.coarse(), now(), m_state.view))
        m_view->setDay(m_page.dayInputs());
}

void App::deriveEachSecond() {
    m_page.followMoment(m_clocks.coarse(), now());
}

void App::showFigures() {
    m_view->setFigures(m_page.figures());
    showPlan();
    showCompact();
}

// ---- The clocks -------------------------------------------------------------------------

void App::onTick(bool coarse) {
    if (!loaded())
        return;
    if (coarse)
        deriveFromCoarse();
    deriveEachSecond();
    // Only the shape on screen follows the clock; a change of shape draws the other whole.
    if (compact()) {
        showCompact();
    } else {
        m_view->setFigures(m_page.figures());
        showPlan();
    }
    m_sheets->follow(false);
}

void App::refreshClock() {
    m_clocks.tickCoarse();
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
    m_clocks.tickCoarse();
    if (m_nudge)
        m_nudge->onClockChanged();
}

// ---- Changes ----------------------------------------------------------------------------

void App::setPeriod(Period period) {
    if (period == m_state.view) {
        m_view->checkPeriod(period);
        return;
    }
    m_state.view = period;
    if (loaded())
        deriveFromCoarse();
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

void App::showAway() {
    // The card asks only while the entry the absence cut into still runs.
    m_sheets->showAway(m_page.running() ? m_idle->pending() : std::nullopt, m_page.runningLabel());
    showCheck();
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

void App::importFromPath(const QString& path) {
    ImportOutcome outcome = m_transfer->importFile(path);
    if (outcome.notice && !outcome.undoable)
        setNotice(*outcome.notice);
    if (outcome.report)
        m_sheets->openImportReport(*outcome.report);
}

NudgeStatus App::nudgeStatus() const {
    return m_nudge ? m_nudge->status() : NudgeStatus(StatusOff{});
}

void App::flush() {
    // The note in the box first, so that quitting with the caret in it loses nothing.
    if (m_view)
        m_view->commitNote();
    m_holder->flush();
}

// ---- The window ---------------------------------------------------------------------------

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (m_intents->filterKey(watched, event, m_window.data(), m_sheets->host()))
        return true;
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            m_clocks.setShown(!m_window->isMinimized());
            refreshClock();
            break;
        case QEvent::Hide:
            // Hidden or minimised: the clocks stand still until the window shows again.
            m_clocks.setShown(false);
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
            // Restored without a show of its own, the window's clocks catch up at once.
            if (const bool shown = m_window->isVisible() && !m_window->isMinimized();
                shown != m_clocks.shown()) {
                m_clocks.setShown(shown);
                if (shown)
                    refreshClock();
            }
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
