#pragma once

#include "Intents.h"
#include "Overlays.h"
#include "SheetRouter.h"
#include "ui/viewmodels/AwayAnswer.h"
#include "ui/viewmodels/Derived.h"
#include "ui/viewmodels/PageModel.h"
#include "ui/views/compact/Compact.h"
#include "ui/views/main/MainView.h"
#include "ui/views/plan/Plan.h"

#include "core/Bridge.h"
#include "core/Clock.h"
#include "core/Commands.h"
#include "core/DatabaseHandle.h"
#include "core/IdleWatch.h"
#include "core/NudgeWatch.h"
#include "core/UpdateService.h"
#include "core/Updater.h"
#include "core/WindowShapes.h"
#include "domain/migrate.h"
#include "domain/plans.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <string>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QKeyEvent;

namespace hourglen::ui {

class AppearanceWatch;
class Transfer;

/// What the window shows besides the ledger; held in memory and lost when the program ends.
struct PageState {
    Period view = Period::Today; ///< the totals' period, also named in the masthead
    std::map<Id, bool> expanded; ///< project rows showing their tasks
    std::optional<QString> notice;
};

/// The page's state together with what the open sheets are about, as the sheets say it.
struct ViewState : PageState {
    std::optional<Entry> editingEntry; ///< a copy taken when the editor opened
    AddTimeState addingTime;
    std::variant<std::monostate, Project, Task> confirmDelete;
    std::optional<MigrationReport> importReport;
};

/// The window's controller: the one place where the live document, the time checks, the
/// away watch, the updater and the native shell meet. It derives what every view shows,
/// applies every change through the holder (never editing a record itself), keeps the menu
/// bar's clock and "Switch to" list current, carries out the menu bar's commands and the
/// page's keys through one action per intent. Clock, timers, shell and store are injected.
class App : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<Repository> repository;
        Clock* clock = nullptr;
        Timers* timers = nullptr;
        Shell* shell = nullptr;                ///< none: every shell call fails quietly
        UpdateService* updates = nullptr;      ///< none: no updater
        AppearanceWatch* appearance = nullptr; ///< none: the window keeps the tokens it has
        std::string version = {};              ///< the program's version ("2.3.10")
        LoginStart loginStart = {};            ///< none: the settings' switch changes nothing
        Mailbox* mailbox = nullptr;            ///< none: saves are written on this thread
    };

    explicit App(Services services, QObject* parent = nullptr);
    ~App() override;

    /// The window's content, to be placed in the main window before `start`.
    MainView* view() const { return m_view.data(); }
    /// Watches the window the view lies in and loads the document on the loop's next turn.
    void start();

    // ---- What the views are given ----
    DatabaseHandle& holder() { return *m_holder; }
    const Db& db() const { return m_holder->db(); }
    bool loaded() const { return m_holder->ready(); }
    /// The moment durations are measured at: the fast clock while an entry runs, else the coarse.
    Millis now() const;
    /// The coarse clock, which decides the day and the week.
    Millis coarseNow() const { return m_coarse; }
    /// The main page as last worked out: what runs, today's figures, the period's totals.
    const PageModel& page() const { return m_page; }
    /// The page's state and what the open sheets are about.
    ViewState viewState() const;
    /// The check as the full window shows it: none while the away card is up.
    NudgeMode checkShowing() const;
    /// The check as the compact widget shows it: a pending absence does not silence it.
    NudgeMode checkForCompact() const;
    /// Whether the window is in its compact shape (the document's setting).
    bool compact() const;
    Bridge& bridge() { return m_bridge; }
    NudgeWatch* nudgeWatch() const { return m_nudge.get(); }
    IdleWatch* idleWatch() const { return m_idle.get(); }
    Updater* updater() const { return m_updater.get(); }
    OverlayHost& overlays() { return m_sheets->host(); }
    /// Opens and closes the sheets.
    SheetRouter& sheets() { return *m_sheets; }
    /// One action per intent, shared by the page's buttons, its keys and the menu bar.
    Intents& intents() { return *m_intents; }
    /// The window's two shapes: switching, remembering each place, sizing the widget.
    WindowShapes& shapes() { return *m_shapes; }
    Compact* compactWidget() const { return m_compact.data(); }
    PlanList* planList() const { return m_plan.data(); }
    Timers& timers() { return m_timers; }
    Clock& clock() { return m_clock; }

    // ---- The running timer ----
    void pause();
    void resume();
    void stop();
    /// Starts a project (and task), stopping whatever ran, and opens the project's row.
    void startWork(const Id& projectId, const Nullable<Id>& taskId);
    /// The note typed for an entry; its notices are not shown.
    void setNote(const Id& entryId, const std::string& note);
    /// Carries out a command from hourglen-cli through the live document, so that the
    /// menu bar's clock, the checks and saving follow it as they follow a click.
    CommandReply carryOut(const Command& command);

    // ---- The catalogue and the lists ----
    void toggleExpanded(const Id& projectId);
    void addProject(const std::string& name);
    void addTask(const Id& projectId, const std::string& name);
    void renameProject(const Id& id, const std::string& name);
    void renameTask(const Id& id, const std::string& name);
    void deleteEntry(const Id& id);
    void setPeriod(Period period);
    void toggleTheme();

    // ---- The time check and the away card ----
    void answerPick(const QuickPick& pick);
    void answerNothing();
    void snooze(double minutes);
    /// The away card's answer.
    void resolveAway(const IdleResolutionChoice& choice);

    // ---- What opens over the page (the sheet router's, here for the tests and snapshots) ----
    void openEntryEditor(const Entry& entry) { m_sheets->openEntryEditor(entry); }
    void closeEntryEditor() { m_sheets->closeEntryEditor(); }
    void openAddTime(std::optional<CoverageGap> range = std::nullopt) { m_sheets->openAddTime(range); }
    void openDeleteProject(const Id& projectId) { m_sheets->openDeleteProject(projectId); }
    void openDeleteTask(const Id& taskId) { m_sheets->openDeleteTask(taskId); }
    void openSettings() { m_sheets->openSettings(); }
    void openAnalysis() { m_sheets->openAnalysis(); }
    void openImportReport(const MigrationReport& report) { m_sheets->openImportReport(report); }
    void openWalkthrough() { m_sheets->openWalkthrough(); }
    void closeWalkthrough() { m_sheets->closeWalkthrough(); }
    void openGlossary() { m_sheets->openGlossary(); }
    void openWhatsNew() { m_sheets->openWhatsNew(); }
    void openStartAgain() { m_sheets->openStartAgain(); }
    /// The line under the masthead; none clears it. A new one replaces the old.
    void setNotice(std::optional<QString> notice);

    // ---- Whole-window actions ----
    /// Switches between the full window and the compact widget.
    void toggleCompact();
    /// Reads the file chosen: restores a backup, imports a first-generation file, or says
    /// why it did neither.
    void importFromPath(const QString& path);
    /// Writes what is waiting: the note being typed, then the document. Call when the
    /// window hides or closes and before quitting.
    void flush();
    /// Re-reads the coarse clock now: the window was shown or focused, or the machine woke.
    void refreshClock();
    /// The machine woke from sleep: the away watch reads the idle counter first, so that an
    /// absence is asked about before a time check can book it as work; then the clocks and
    /// the update check catch up.
    void woke();
    /// The screen was unlocked: an absence is looked for at once.
    void screenUnlocked();
    /// The time zone changed: days, weeks and quiet hours are read again in the new one.
    void timeZoneChanged();

signals:
    /// The document (or its readiness) changed and every view has been redrawn.
    void documentChanged();
    /// A clock moved and the figures that follow it have been redrawn.
    void ticked();
    /// The time check's mode or status changed.
    void nudgeChanged();
    /// The pending absence changed.
    void awayChanged();
    /// The update state changed.
    void updateChanged();
    /// Part of the view state changed.
    void viewStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Pauses a running entry, or resumes a paused one; nothing when nothing runs.
    void pauseOrResume();
    void keepGoing();
    void dismissCheck();
    /// Saves every entry as CSV (the masthead's Export).
    void exportCsv();
    /// Reads a backup or a first-generation file (the masthead's Import).
    void importFile();
    void connectIntents();
    void connectSheets();
    void connectView();
    void connectPlanAndWidget();
    void showPlan();
    void showCompact();
    void load();
    void onHolder(unsigned changes);
    void redraw();
    void redrawOnce();
    void deriveFromDocument();
    void deriveFromCoarse();
    void deriveEachSecond();
    void showFigures();
    void sendTray();
    void runFastClock();
    void onCoarseTick();
    void onFastTick();
    void showCheck();
    void showAway();
    void showUndo();
    void showError();
    void showNotice();
    void askNotificationPermission();
    void onCommand(const std::string& action, const std::string& id);
    /// A key at its first stop in the window; whether it was used up.
    bool handleKey(QEvent::Type type, QKeyEvent* key);
    /// Whether a sheet or the walkthrough is open over the page.
    bool overlayTakesKeys() const;
    void apply(const DatabaseHandle::Operation& op);
    void later(std::function<void()> fn);
    /// The update banner follows the updater's state and whether an entry runs.
    void showUpdate();
    NudgeStatus nudgeStatus() const;
    UpdateState updateState() const;

    Clock& m_clock;
    Timers& m_timers;
    Bridge m_bridge;
    std::shared_ptr<KeyValueStore> m_items;
    std::unique_ptr<DatabaseHandle> m_holder;
    std::unique_ptr<WindowShapes> m_shapes;
    std::unique_ptr<NudgeWatch> m_nudge;
    std::unique_ptr<IdleWatch> m_idle;
    std::unique_ptr<Updater> m_updater;
    AppearanceWatch* m_appearance;
    std::unique_ptr<Transfer> m_transfer;

    QPointer<MainView> m_view; // deleted with the controller unless its window went first
    std::unique_ptr<SheetRouter> m_sheets;
    std::unique_ptr<Intents> m_intents;
    QPointer<QWidget> m_window;
    PageState m_state;

    // The clocks.
    Millis m_coarse = 0;
    Millis m_fast = 0;
    std::unique_ptr<TimerHandle> m_coarseTimer;
    std::unique_ptr<TimerHandle> m_fastTimer;
    std::unique_ptr<TimerHandle> m_loadTimer;

    // The main page, worked out from the document and the clocks.
    PageModel m_page;
    QPointer<PlanList> m_plan;
    QPointer<Compact> m_compact;

    // What the shell was last told.
    std::optional<std::pair<std::string, std::optional<std::string>>> m_sentTray;
    std::optional<std::vector<QuickPick>> m_sentPicks;
    bool m_askedPermission = false;
    bool m_walkthroughChecked = false;
    std::optional<Id> m_awayShownFor;

    std::vector<std::function<void()>> m_afterRedraw;
    bool m_redrawing = false;
    bool m_redrawAgain = false;
    Unsubscribe m_unsubscribeHolder;
    Unsubscribe m_unsubscribeCommands;
};

} // namespace hourglen::ui
