#pragma once

#include "Intents.h"
#include "LedgerActions.h"
#include "Overlays.h"
#include "PageClock.h"
#include "PageMessages.h"
#include "PageState.h"
#include "SheetRouter.h"
#include "SyncWatch.h"
#include "TrayFeed.h"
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

namespace hourglen::ui {

class AppearanceWatch;
class Transfer;

/// The window's controller: the one place where the live document, the time checks, the
/// away watch, the updater and the native shell meet. It wires the views' presses to the
/// intents, the ledger's actions and the sheets, and after each change or tick derives what
/// every view shows. Clock, timers, shell and store are injected.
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

    // ---- What the window holds ----
    DatabaseHandle& holder() { return *m_holder; }
    const Db& db() const { return m_holder->db(); }
    bool loaded() const { return m_holder->ready(); }
    /// The main page as last worked out: what runs, today's figures, the period's totals.
    const PageModel& page() const { return m_page; }
    /// The period shown, the open rows and the notice; what the sheets are about, they say.
    const PageState& pageState() const { return m_state; }
    /// The check as the full window shows it: none while the away card is up.
    NudgeMode checkShowing() const;
    /// Whether the window is in its compact shape (the document's setting).
    bool compact() const { return loaded() && db()->settings.compact; }
    NudgeWatch* nudgeWatch() const { return m_nudge.get(); }
    IdleWatch* idleWatch() const { return m_idle.get(); }
    Updater* updater() const { return m_updater.get(); }
    /// Opens and closes the sheets.
    SheetRouter& sheets() { return *m_sheets; }
    /// One action per intent, shared by the page's buttons, its keys and the menu bar.
    Intents& intents() { return *m_intents; }
    /// What the page's presses change in the ledger.
    LedgerActions& actions() { return *m_actions; }

    // ---- What reaches the window from outside ----
    /// The line under the masthead; none clears it. A new one replaces the old.
    void setNotice(std::optional<QString> notice) { m_messages->setNotice(std::move(notice)); }
    /// Reads the file chosen: restores a backup, imports a first-generation file, or says
    /// why it did neither.
    void importFromPath(const QString& path);
    /// Writes what is waiting: the note being typed, then the document. Call when the
    /// window hides or closes and before quitting.
    void flush();
    /// The machine woke from sleep: the away watch reads the idle counter first, so that an
    /// absence is asked about before a time check can book it as work; then the clocks and
    /// the update check catch up.
    void woke();
    /// The screen was unlocked: an absence is looked for at once.
    void screenUnlocked();
    /// The time zone changed: days, weeks and quiet hours are read again in the new one.
    void timeZoneChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The moment durations are measured at: the fast clock while an entry runs, else the coarse.
    Millis now() const { return m_clocks.now(m_page.running() != nullptr); }
    /// The check as the compact widget shows it: a pending absence does not silence it.
    NudgeMode checkForCompact() const;
    void setPeriod(Period period);
    void toggleCompact();
    void connectIntents();
    void connectSheets();
    void connectView();
    void connectPlanAndWidget();
    void showPlan();
    void showCompact();
    void onHolder(unsigned changes);
    void redraw();
    void redrawOnce();
    void deriveFromDocument();
    void deriveFromCoarse();
    void deriveEachSecond();
    void showFigures();
    /// A clock ticked: the figures that follow it are worked out and shown again.
    void onTick(bool coarse);
    /// Re-reads the coarse clock now: the window was shown or focused, or the machine woke.
    void refreshClock();
    void showCheck();
    void showAway();
    void askNotificationPermission();
    NudgeStatus nudgeStatus() const;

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
    std::unique_ptr<PageMessages> m_messages;
    // Keeping the ledger in step with other computers, once a shared folder is chosen.
    std::unique_ptr<SyncEngine> m_sync;
    std::unique_ptr<SyncWatch> m_syncWatch;

    QPointer<MainView> m_view; // deleted with the controller unless its window went first
    std::unique_ptr<SheetRouter> m_sheets;
    std::unique_ptr<Intents> m_intents;
    QPointer<QWidget> m_window;
    PageState m_state;

    PageClock m_clocks;
    std::unique_ptr<LedgerActions> m_actions;
    std::unique_ptr<TimerHandle> m_loadTimer;

    // The main page, worked out from the document and the clocks.
    PageModel m_page;
    QPointer<PlanList> m_plan;
    QPointer<Compact> m_compact;

    TrayFeed m_tray;
    bool m_askedPermission = false;
    bool m_walkthroughChecked = false;

    std::vector<std::function<void()>> m_afterRedraw;
    bool m_redrawing = false;
    bool m_redrawAgain = false;
    Unsubscribe m_unsubscribeHolder;
    Unsubscribe m_unsubscribeCommands;
};

} // namespace hourglen::ui
