#pragma once

#include "Autostart.h"
#include "MainWindow.h"
#include "NudgeSchedule.h"
#include "PlatformServices.h"
#include "PromptScheduler.h"
#include "TrayTimer.h"
#include "core/Shell.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QSystemTrayIcon;

namespace hourglen {
class StatusNotifierItem;
}

namespace hourglen {

/// How the shell keeps time; tests shorten the periods and move the clock.
struct ShellTiming {
    std::chrono::milliseconds clockPeriod = TrayClockThread::PERIOD;
    std::chrono::milliseconds schedulerPeriod = PromptScheduler::PERIOD;
    std::function<Millis()> nowMs = wallClockMs;
};

/// The native shell on Qt: the main window, the tray icon with its clock and menu, the
/// global shortcut, the prompt scheduler and the clock threads, and the platform services.
/// Created by main on the GUI thread before the interface, which fills `mainWindow()` and
/// reaches everything else through the `Shell` interface. Commands may be called from any
/// thread; subscribing to an event and unsubscribing belong to the GUI thread, where every
/// event is delivered, in the order it was sent.
class QtShell final : public QObject, public Shell {
public:
    explicit QtShell(PlatformServices services, ShellTiming timing = {});
    ~QtShell() override;

    MainWindow* mainWindow() const { return m_window.get(); }
    /// The older tray icon, shown only while no panel holds the StatusNotifierItem.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    /// The tray icon that panels with a StatusNotifierItem host draw, with the clock beside it.
    StatusNotifierItem* statusNotifierItem() const { return m_sni.get(); }
    QMenu* trayMenu() const { return m_menu.get(); }
    /// The title the tray shows as its tooltip and the window after its name.
    std::string trayTitle() const { return m_title; }
    bool hasGlobalShortcut() const { return m_hasShortcut; }

    /// Un-minimises, shows and focuses the main window.
    void raiseMainWindow();
    /// Ends the program with code 0; what is unsaved is written as the event loop ends.
    /// A session ending or a signal ends it so.
    void quit();
    /// The menu's "Quit": when changes are not stored (`unsaved` gives why), asks first
    /// and keeps the window open unless the person quits anyway.
    void requestQuit();
    /// Why the ledger's latest changes are not stored, or nothing when they are; asked by
    /// `requestQuit`, which may write them first.
    void setUnsavedCheck(std::function<std::optional<std::string>()> unsaved) {
        m_unsaved = std::move(unsaved);
    }
    /// Opens a web, mail or telephone link with the desktop's default handler; other
    /// schemes are refused.
    bool openLink(const std::string& url);
    /// Whether the tray menu offers "Check for Updates…"; a build that cannot update itself
    /// leaves it out.
    void setOffersUpdates(bool offers);
    /// Launch at login, off by default; the settings may turn it on.
    bool launchAtLogin() const;
    Reply<> setLaunchAtLogin(bool enabled);

    Reply<> arm_nudge(Millis dueAtMs, const std::string& title, const std::string& body) override;
    Reply<> disarm_nudge() override;
    Reply<> set_tray_timer(const std::string& label, Millis workedMs, bool running) override;
    Reply<> clear_tray_timer() override;
    Reply<> set_tray_title(const std::string& title) override;
    Reply<> set_tray_picks(const std::vector<TrayPick>& picks) override;
    Reply<double> get_idle_seconds() override;
    void get_idle_seconds_later(std::function<void(Reply<double>)> answer) override;
    Reply<> focus_window() override;
    Reply<WindowBox> window_box() override;
    Reply<> set_window_size(double width, double height) override;
    Reply<> set_window_shape(bool compact, const std::optional<WindowBox>& size) override;
    Reply<> write_text_file(const std::string& path, const std::string& contents) override;

    Unsubscribe
    onTrayCommand(std::function<void(TrayCommand command, const std::string& pickId)> handler) override;
    Unsubscribe onNudgeDue(std::function<void()> handler) override;

    Reply<> hideWindow() override;
    Unsubscribe onWindowGeometry(std::function<void()> handler) override;
    Reply<std::optional<std::string>> showSaveDialog(const std::string& filename,
                                                     const std::optional<std::string>& extension) override;
    Reply<bool> notificationPermission(bool ask) override;
    Reply<bool> windowHasFocus() override;

private:
    // The window's geometry travels with the two events, so that it reaches listeners in
    // order with them.
    enum class Event { Command, NudgeDue, Geometry };
    using Handler = std::function<void(TrayCommand command, const std::string& pickId)>;
    struct Listener {
        Event event;
        Handler handler;
    };
    using Listeners = std::map<int, Listener>;

    std::unique_ptr<QMenu> buildMenu(const std::vector<TrayPick>& picks);
    void choose(const std::string& itemId);
    Unsubscribe listen(Event event, Handler handler);
    void emitEvent(Event event, TrayCommand command = TrayCommand::Toggle, std::string pickId = {});
    void renderClock();
    void showTitle(const std::string& title);
    void startStatusNotifier();
    void ring(const ArmedNudge& nudge);
    /// Whether the main window has the keyboard focus, as the toolkit or the server sees it.
    bool mainWindowFocused();
    template <class F> auto onGui(F&& fn) -> decltype(fn());

    PlatformServices m_services;
    ShellTiming m_timing;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    QString m_sniBusName;
    std::unique_ptr<StatusNotifierItem> m_sni;
    std::vector<TrayPick> m_picks;
    bool m_offersUpdates = true;
    std::function<std::optional<std::string>()> m_unsaved;
    std::string m_title;
    bool m_hasShortcut = false;
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
    int m_nextListener = 1;
    Autostart m_autostart;
    QString m_saveFolder;

    TrayTimer m_trayTimer;
    NudgeSchedule m_schedule;
    // Last, so that they stop before anything they reach goes away.
    std::unique_ptr<PromptScheduler> m_scheduler;
    std::unique_ptr<TrayClockThread> m_clock;
};

} // namespace hourglen
