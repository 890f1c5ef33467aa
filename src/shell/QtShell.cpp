#include "QtShell.h"

#include "AppInfo.h"
#include "ClockFaceIcon.h"
#include "IdleSource.h"
#include "StatusNotifierItem.h"
#include "TextFile.h"
#include "TrayMenu.h"
#include "WidgetShapeWindow.h"
#include "qtglue/QtStrings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <optional>

namespace hourglen {

namespace {

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

QString autostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

} // namespace

template <class F> auto QtShell::onGui(F&& fn) -> decltype(fn()) {
    if (QThread::currentThread() == thread())
        return fn();
    std::optional<decltype(fn())> result;
    QMetaObject::invokeMethod(
        this, [&] { result.emplace(fn()); }, Qt::BlockingQueuedConnection);
    return std::move(*result);
}

QtShell::QtShell(PlatformServices services, ShellTiming timing)
    : m_services(std::move(services))
    , m_timing(std::move(timing))
    , m_window(std::make_unique<MainWindow>())
    , m_autostart(autostartFolder().toStdString(), QCoreApplication::applicationFilePath().toStdString()) {
    m_window->setCanHide(
        [this] { return (m_sni && m_sni->isRegistered()) || QSystemTrayIcon::isSystemTrayAvailable(); });
    connect(m_window.get(), &MainWindow::geometryChanged, this, [this] { emitEvent(Event::Geometry); });
    // A time check the tray called attention to has been seen once the window is in front.
    connect(m_window.get(), &MainWindow::broughtForward, this, [this] {
        if (m_sni)
            m_sni->setNeedsAttention(false);
    });

    m_menu = buildMenu({});
    m_tray = std::make_unique<QSystemTrayIcon>(clockFaceIcon());
    m_tray->setToolTip(qs(PRODUCT_NAME));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A left click brings the window; the right one opens the menu, which Qt does itself.
                if (reason == QSystemTrayIcon::Trigger)
                    raiseMainWindow();
            });
    startStatusNotifier();

    // Taken by another program: the program runs without it, and the menu still toggles.
    m_hasShortcut = m_services.hotkey->start([this] { emitEvent(Event::Command, TrayCommand::Toggle); });

    m_scheduler = std::make_unique<PromptScheduler>(
        m_schedule, m_timing.nowMs, [this](const ArmedNudge& nudge) { ring(nudge); },
        m_timing.schedulerPeriod);
    m_clock = std::make_unique<TrayClockThread>(
        m_trayTimer, [this] { renderClock(); }, m_timing.clockPeriod);
}

QtShell::~QtShell() {
    m_clock.reset();
    m_scheduler.reset();
    m_sni.reset();
    if (!m_sniBusName.isEmpty())
        QDBusConnection::disconnectFromBus(m_sniBusName);
    if (m_tray) {
        m_tray->hide();
        m_tray->setContextMenu(nullptr);
    }
}

void QtShell::startStatusNotifier() {
    // A connection of its own, so that the item's objects never meet those Qt's own tray
    // icon may put on the shared one.
    static int connections = 0;
    m_sniBusName = QStringLiteral("hourglen-status-notifier-%1").arg(++connections);
    m_sni = std::make_unique<StatusNotifierItem>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_sniBusName));
    m_sni->setMenu(buildTrayMenu(m_picks, m_offersUpdates));
    // The older icon stands in while no panel holds ours, and goes when one takes it, so
    // that the clock is never shown twice.
    connect(m_sni.get(), &StatusNotifierItem::registeredChanged, this, [this](bool registered) {
        if (m_tray)
            m_tray->setVisible(!registered);
    });
    connect(m_sni.get(), &StatusNotifierItem::activated, this, [this] { raiseMainWindow(); });
    connect(m_sni.get(), &StatusNotifierItem::chosen, this,
            [this](const QString& itemId) { choose(itemId.toStdString()); });
    connect(m_sni.get(), &StatusNotifierItem::contextMenuRequested, this, [this](int x, int y) {
        if (m_menu)
            m_menu->popup(QPoint(x, y));
    });
}

void QtShell::raiseMainWindow() {
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QtShell::quit() {
    QCoreApplication::exit(0);
}

void QtShell::requestQuit() {
    const std::optional<std::string> why = m_unsaved ? m_unsaved() : std::nullopt;
    if (!why) {
        quit();
        return;
    }
    raiseMainWindow();
    QMessageBox box(QMessageBox::Warning, qs(PRODUCT_NAME),
                    QStringLiteral("Your latest changes are not saved yet."), QMessageBox::NoButton,
                    m_window.get());
    box.setObjectName(QStringLiteral("unsavedQuitBox"));
    box.setInformativeText(
        qs(*why) + QStringLiteral("\n\nKeep Hourglen open and it tries again every half minute. If you quit "
                                  "now, it writes them as a backup file in your configuration or home "
                                  "folder and names that file the next time it starts."));
    QPushButton* keep = box.addButton(QStringLiteral("Keep Hourglen Open"), QMessageBox::RejectRole);
    QPushButton* leave = box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    keep->setObjectName(QStringLiteral("keepOpen"));
    leave->setObjectName(QStringLiteral("quitAnyway"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() == leave)
        quit();
}

bool QtShell::openLink(const std::string& url) {
    QUrl link(qs(url), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel"))
        return false;
    return QDesktopServices::openUrl(link);
}

bool QtShell::launchAtLogin() const {
    return m_autostart.isEnabled();
}

Reply<> QtShell::setLaunchAtLogin(bool enabled) {
    return m_autostart.setEnabled(enabled);
}

// ---- the tray menu

namespace {

// A tooltip that looks like markup is drawn as markup; a name such as "Fix <table> layout"
// must read as typed.
QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace

std::unique_ptr<QMenu> QtShell::buildMenu(const std::vector<TrayPick>& picks) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : buildTrayMenu(picks, m_offersUpdates)) {
        if (item.kind == TrayMenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        // Names are shown as typed: an "&" is not a keyboard accelerator, a tab not a shortcut.
        QString label = qs(item.label);
        label.replace(QLatin1Char('&'), QStringLiteral("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
        QAction* action = menu->addAction(label);
        action->setData(qs(item.id));
        action->setEnabled(item.enabled());
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence(qs(item.shortcut)));
            action->setShortcutContext(Qt::WidgetShortcut); // shown, and active only in the menu
        }
    }
    connect(menu.get(), &QMenu::triggered, this,
            [this](QAction* action) { choose(action->data().toString().toStdString()); });
    return menu;
}

void QtShell::choose(const std::string& itemId) {
    MenuChoice choice = menuChoice(itemId);
    switch (choice.kind) {
    case MenuChoice::Kind::Nothing:
        return;
    case MenuChoice::Kind::Quit:
        requestQuit();
        return;
    case MenuChoice::Kind::Open:
    case MenuChoice::Kind::Command:
        if (choice.raiseWindow)
            raiseMainWindow();
        if (choice.kind == MenuChoice::Kind::Command)
            emitEvent(Event::Command, choice.command, choice.pickId);
        return;
    }
}

void QtShell::setOffersUpdates(bool offers) {
    m_offersUpdates = offers;
    (void)set_tray_picks(std::vector<TrayPick>(m_picks));
}

Reply<> QtShell::set_tray_picks(const std::vector<TrayPick>& picks) {
    return onGui([&] {
        m_picks = picks;
        auto menu = buildMenu(picks);
        if (!m_tray)
            return Reply<>::fail("menu bar item not found");
        m_tray->setContextMenu(menu.get());
        if (m_sni)
            m_sni->setMenu(buildTrayMenu(picks, m_offersUpdates));
        // The old menu may be the one whose choice is being handled right now.
        if (m_menu)
            m_menu.release()->deleteLater();
        m_menu = std::move(menu);
        return Reply<>::ok();
    });
}

// ---- events

Unsubscribe QtShell::listen(Event event, Handler handler) {
    int id = m_nextListener++;
    m_listeners->emplace(id, Listener{event, std::move(handler)});
    std::weak_ptr<Listeners> weak = m_listeners;
    return [weak, id] {
        if (auto listeners = weak.lock())
            listeners->erase(id);
    };
}

Unsubscribe QtShell::onTrayCommand(std::function<void(TrayCommand, const std::string&)> handler) {
    return listen(Event::Command, std::move(handler));
}

Unsubscribe QtShell::onNudgeDue(std::function<void()> handler) {
    return listen(Event::NudgeDue,
                  [handler = std::move(handler)](TrayCommand, const std::string&) { handler(); });
}

void QtShell::emitEvent(Event event, TrayCommand command, std::string pickId) {
    // Always through the event loop: a handler may rebuild the very menu that sent it.
    QMetaObject::invokeMethod(
        this,
        [this, event, command, pickId = std::move(pickId)] {
            std::vector<int> ids;
            for (const auto& [id, listener] : *m_listeners)
                if (listener.event == event)
                    ids.push_back(id);
            for (int id : ids) {
                // A listener removed by an earlier one hears nothing more.
                auto it = m_listeners->find(id);
                if (it == m_listeners->end())
                    continue;
                auto handler = it->second.handler;
                handler(command, pickId);
            }
        },
        Qt::QueuedConnection);
}

// ---- the clock

void QtShell::renderClock() {
    if (QThread::currentThread() != thread()) {
        // Drawn from the facts as they are when the GUI gets to it, so that a tick computed
        // just before the clock was paused cannot leave a stale title standing. The clock
        // thread never waits for the GUI.
        QMetaObject::invokeMethod(
            this, [this] { renderClock(); }, Qt::QueuedConnection);
        return;
    }
    showTitle(hourglen::renderClock(m_trayTimer.snapshot(), m_timing.nowMs()));
}

void QtShell::showTitle(const std::string& title) {
    // Panels that draw text beside an icon show the title there; every other one shows it
    // as the tooltip, and the window carries it after its name.
    m_title = isBlank(title) ? std::string() : title;
    if (m_sni)
        m_sni->setTitle(qs(m_title));
    if (m_tray)
        m_tray->setToolTip(m_title.empty() ? qs(PRODUCT_NAME) : plainToolTip(qs(m_title)));
    if (m_window)
        m_window->setTitleSuffix(qs(m_title));
}

Reply<> QtShell::set_tray_timer(const std::string& label, Millis workedMs, bool running) {
    m_trayTimer.set(label, workedMs, running, m_timing.nowMs());
    renderClock();
    return Reply<>::ok();
}

Reply<> QtShell::clear_tray_timer() {
    m_trayTimer.clear();
    renderClock();
    return Reply<>::ok();
}

Reply<> QtShell::set_tray_title(const std::string& title) {
    return onGui([&] {
        if (!m_tray)
            return Reply<>::fail("menu bar item not found");
        showTitle(title);
        return Reply<>::ok();
    });
}

// ---- the prompt scheduler

Reply<> QtShell::arm_nudge(Millis dueAtMs, const std::string& title, const std::string& body) {
    m_schedule.arm(ArmedNudge{dueAtMs, title, body});
    return Reply<>::ok();
}

Reply<> QtShell::disarm_nudge() {
    m_schedule.disarm();
    return Reply<>::ok();
}

void QtShell::ring(const ArmedNudge& nudge) {
    // Called on the scheduler thread; the window and the tray belong to the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, nudge] {
            ringNudge(nudge, RingActions{
                                 [this] { emitEvent(Event::NudgeDue); },
                                 [this]() -> std::optional<bool> {
                                     if (!m_window)
                                         return std::nullopt;
                                     return mainWindowFocused();
                                 },
                                 [this](const std::string& title, const std::string& body) {
                                     m_services.notifier->notify(title, body, [this, title, body] {
                                         // No notification service: the tray says it instead,
                                         // with a balloon beside the older icon (Qt shows none
                                         // while it is hidden) and, on a StatusNotifier panel,
                                         // as the item's call for attention.
                                         if (m_tray)
                                             m_tray->showMessage(qs(title), qs(body),
                                                                 QSystemTrayIcon::NoIcon);
                                         if (m_sni)
                                             m_sni->setNeedsAttention(true);
                                     });
                                 },
                             });
        },
        Qt::QueuedConnection);
}

// ---- idle time

Reply<double> QtShell::get_idle_seconds() {
    return Reply<double>::ok(idleReading(m_services.idle->idleSeconds()));
}

void QtShell::get_idle_seconds_later(std::function<void(Reply<double>)> answer) {
    onGui([&] {
        m_services.idle->idleSecondsLater([answer = std::move(answer)](std::optional<double> seconds) {
            answer(Reply<double>::ok(idleReading(seconds)));
        });
        return 0;
    });
}

// ---- the window

Reply<> QtShell::focus_window() {
    onGui([&] {
        raiseMainWindow();
        return 0;
    });
    return Reply<>::ok();
}

Reply<WindowBox> QtShell::window_box() {
    return onGui([&] {
        if (!m_window)
            return Reply<WindowBox>::fail("no main window");
        const auto box = WidgetShapeWindow(*m_window, *m_services.windows).box();
        if (!box)
            return Reply<WindowBox>::fail("the window's frame is not known yet, or it is off its screen");
        return Reply<WindowBox>::ok(*box);
    });
}

Reply<> QtShell::set_window_size(double width, double height) {
    return onGui([&] {
        if (!m_window)
            return Reply<>::fail("no main window");
        WidgetShapeWindow window(*m_window, *m_services.windows);
        return applyWindowSize(window, width, height);
    });
}

Reply<> QtShell::set_window_shape(bool compact, const std::optional<WindowBox>& size) {
    return onGui([&] {
        if (!m_window)
            return Reply<>::fail("no main window");
        WidgetShapeWindow window(*m_window, *m_services.windows);
        return applyWindowShape(window, compact, size);
    });
}

bool QtShell::mainWindowFocused() {
    if (!m_window->isVisible())
        return false;
    if (m_window->isActiveWindow())
        return true;
    // The toolkit hears of the focus a moment after the server gave it, as to a window just
    // shown again or switched to the widget; the server's word is the one the person sees.
    return m_services.windows->hasInputFocus(m_window->internalWinId()).value_or(false);
}

Reply<> QtShell::hideWindow() {
    return onGui([&] {
        if (m_window)
            m_window->putAway();
        return Reply<>::ok();
    });
}

Unsubscribe QtShell::onWindowGeometry(std::function<void()> handler) {
    return listen(Event::Geometry,
                  [handler = std::move(handler)](TrayCommand, const std::string&) { handler(); });
}

Reply<bool> QtShell::windowHasFocus() {
    return onGui([&] { return Reply<bool>::ok(m_window && mainWindowFocused()); });
}

// ---- files and notifications

Reply<> QtShell::write_text_file(const std::string& path, const std::string& contents) {
    return writeTextFile(path, contents);
}

Reply<std::optional<std::string>> QtShell::showSaveDialog(const std::string& filename,
                                                          const std::optional<std::string>& extension) {
    using Result = Reply<std::optional<std::string>>;
    return onGui([&] {
        if (m_saveFolder.isEmpty())
            m_saveFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QFileDialog dialog(m_window.get());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(m_saveFolder);
        if (extension && !extension->empty()) { // "notes." has nothing to filter by
            QString ext = qs(*extension);
            dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(ext.toUpper(), ext));
            dialog.setDefaultSuffix(ext);
        }
        dialog.selectFile(qs(filename));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return Result::ok(std::nullopt);
        QString chosen = dialog.selectedFiles().constFirst();
        m_saveFolder = QFileInfo(chosen).absolutePath();
        return Result::ok(chosen.toStdString());
    });
}

Reply<bool> QtShell::notificationPermission(bool) {
    // No permission to ask for here: the notification service takes every program's.
    return Reply<bool>::ok(true);
}

} // namespace hourglen
