/*
 * Runs the shell, and in one test the built program, against a virtual X server that `main` starts
 * before Qt. The tests act as a second X client: they fake mouse and key input through an
 * `XConnection`, then wait for the shell to react. Because server, tray and shell work
 * asynchronously, expected changes are polled with a timeout, while the absence of a change is
 * checked after a short fixed wait. Without a usable desktop the tests are skipped.
 */
#include "AppProcess.h"
#include "FakeServices.h"
#include "HeardCommand.h"
#include "XDesktop.h"
#include "shell/GlobalHotkeyX11.h"
#include "shell/IdleSourceX11.h"
#include "shell/QtShell.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

using namespace hourglen;
using hourglen::testing::XConnection;
using hourglen::testing::XDesktop;

// The shell against a real X server with a real system tray: the icon, its menu, the idle
// counter, the global shortcut and a second launch of the program.
class X11IntegrationTest : public QObject {
    Q_OBJECT

public:
    explicit X11IntegrationTest(XDesktop& desktop)
        : m_desktop(desktop) {}

private:
    // Only a reference: the desktop belongs to `main` and must outlive the test object.
    XDesktop& m_desktop;

    // By default the shell grabs no key, so only the shortcut tests compete for the combination on
    // the shared server.
    std::unique_ptr<QtShell>
    makeShell(std::unique_ptr<GlobalHotkey> hotkey = std::make_unique<NoGlobalHotkey>()) {
        PlatformServices services;
        services.idle = std::make_unique<IdleSourceX11>(m_desktop.display());
        services.hotkey = std::move(hotkey);
        return std::make_unique<QtShell>(std::move(services));
    }

    static QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
        return texts;
    }

private slots:
    // Qt Test calls this before each test function, and a skip here skips that function, so a
    // machine without Xvfb or trayer reports skips instead of failures.
    void init() {
        if (!m_desktop.ready())
            QSKIP(m_desktop.failure());
    }

    void theTrayIconAppearsInTheTrayWithItsMenu() {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        auto shell = makeShell();
        QSystemTrayIcon* icon = shell->trayIcon();
        // trayer sits at the top right of the 1280-pixel screen, 200 wide and 24 high.
        const QRect tray(1080, 0, 200, 24);
        // The tray takes the icon in some time after the shell is made, so its place is polled.
        // The click position is read only afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(tray.contains(icon->geometry().center()), 20000);
        const QPoint centre = icon->geometry().center();

        // The picks land between "Switch to" and the next separator, in the order given.
        QVERIFY(shell->set_tray_picks({{"p1|", "Report"}, {"p2|t1", "Website · Copy"}, {"p3|t:2", "Admin"}})
                    .isOk());
        QCOMPARE(menuTexts(shell->trayMenu()),
                 (QStringList{"Open Hourglen", "--", "Switch to", "Report", "Website · Copy", "Admin", "--",
                              "Start / pause timer", "Stop timer", "--", "Compact window",
                              "Check for Updates\u2026", "Quit"}));

        XConnection x(m_desktop.display());
        QVERIFY(x.ok());
        // Button 3 is the right button and button 1 the left. The clicks travel through the X
        // server to the tray icon, as real ones would.
        x.click(centre.x(), centre.y(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(shell->trayMenu()->isVisible(), 20000);
        QVERIFY2(!shell->mainWindow()->isVisible(), "a right click opens the menu only");
        // An open popup would catch the next click, and the check that a left click opens no menu
        // needs it hidden first.
        shell->trayMenu()->hide();

        x.click(centre.x(), centre.y(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(shell->mainWindow()->isVisible(), 20000);
        QVERIFY2(!shell->trayMenu()->isVisible(), "a left click opens no menu");
    }

    void theIdleCounterIsTheXServers() {
        IdleSourceX11 idle(m_desktop.display());
        QVERIFY(idle.isUsable());
        XConnection x(m_desktop.display());
        x.moveTo(10, 10);
        // -1 stands for no reading, so a failed query fails the check below instead of passing as
        // 0.
        const double justTouched = idle.idleSeconds().value_or(-1);
        QVERIFY(justTouched >= 0);
        QTest::qWait(1500);
        const double later = idle.idleSeconds().value_or(-1);
        // The bound is 1.4 s for a wait of 1.5 s, which leaves a little slack. There is no upper
        // bound, since a slow machine may take longer.
        QVERIFY2(later >= 1.4 && later > justTouched, qPrintable(QString::number(later)));
        x.moveTo(20, 20);
        const double touchedAgain = idle.idleSeconds().value_or(-1);
        QVERIFY2(touchedAgain >= 0 && touchedAgain < later, qPrintable(QString::number(touchedAgain)));

        auto shell = makeShell();
        QTest::qWait(100);
        QVERIFY(shell->get_idle_seconds().value() > 0);
    }

    void theShortcutSendsOneToggleOnPressAndNothingOnRelease() {
        auto shell = makeShell(std::make_unique<GlobalHotkeyX11>(m_desktop.display()));
        QVERIFY(shell->hasGlobalShortcut());
        std::vector<std::string> heard;
        auto unsubscribe = shell->onTrayCommand([&](TrayCommand command, const std::string& pickId) {
            heard.push_back(testing::heardCommand(command, pickId));
        });

        XConnection x(m_desktop.display());
        const auto control = x.modifierKey(XCB_MAP_INDEX_CONTROL);
        const auto alt = x.modifierKey(XCB_MAP_INDEX_1);
        const auto shift = x.modifierKey(XCB_MAP_INDEX_SHIFT);
        const auto t = GlobalHotkeyX11::KEYCODE_T;
        // `modifierKey` gives 0 when no key is mapped to the modifier, so the test stops before it
        // fakes any key.
        QVERIFY(control && alt && shift);

        x.key(control, true);
        x.key(alt, true);
        x.key(t, true);
        QTRY_COMPARE(heard.size(), std::size_t(1));
        QCOMPARE(heard[0], std::string("toggle"));
        x.key(t, false);
        // Gives a wrong second command time to arrive. Control and Alt stay pressed for the next
        // part.
        QTest::qWait(200);
        QCOMPARE(heard.size(), std::size_t(1));

        // Another combination is not the shortcut.
        x.key(shift, true);
        // With Control and Alt still down this is Control+Shift+Alt+T; an X key grab matches the
        // exact set of modifiers.
        x.key(t, true);
        x.key(t, false);
        x.key(shift, false);
        x.key(alt, false);
        x.key(control, false);
        QTest::qWait(200);
        QCOMPARE(heard.size(), std::size_t(1));
        QVERIFY2(!shell->mainWindow()->isVisible(), "the shortcut does not bring the window");
        // The callback refers to `heard`, which is destroyed before `shell`, so it must be
        // detached here.
        unsubscribe();
    }

    void aShortcutHeldByAnotherProgramIsIgnored() {
        XConnection other(m_desktop.display());
        // X lets one client hold a key combination, so the shell's own grab is refused. The
        // checked request is waited for below, which makes sure this grab is in place first.
        auto grab =
            xcb_grab_key_checked(other.get(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 GlobalHotkeyX11::KEYCODE_T, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        QVERIFY(!xcb_request_check(other.get(), grab));

        auto shell = makeShell(std::make_unique<GlobalHotkeyX11>(m_desktop.display()));
        QVERIFY(!shell->hasGlobalShortcut());
        // Losing the shortcut must leave the rest of the shell working.
        QVERIFY(shell->set_tray_picks({}).isOk());
    }

    void aSecondLaunchBringsTheHiddenWindowForward() {
        testing::AppHome home;
        const QString display = QString::fromStdString(m_desktop.display());
        QProcess first;
        // Both launches get the same home and display, so the second can find the first.
        first.setProcessEnvironment(home.environment("xcb", display));
        first.start(HOURGLEN_BINARY, {});
        QVERIFY(first.waitForStarted());

        XConnection x(m_desktop.display());
        QTRY_VERIFY_WITH_TIMEOUT(x.mainWindowOf(first.processId()) != XCB_WINDOW_NONE, 60000);
        const xcb_window_t window = x.mainWindowOf(first.processId());

        x.askToClose(window);
        QTRY_VERIFY_WITH_TIMEOUT(!x.isViewable(window), 20000);
        // Closing the window only hides it; the process has to live on for the second launch to
        // reach.
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(home.environment("xcb", display));
        second.start(HOURGLEN_BINARY, {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The same window id is checked, so it is the first process's window that returns, not a
        // new one.
        QTRY_VERIFY_WITH_TIMEOUT(x.isViewable(window), 20000);

        // Asking the window to close would only hide it, so the process is killed, and reaped
        // before `home` goes away.
        first.kill();
        first.waitForFinished();
    }
};

int main(int argc, char** argv) {
    // The display must exist before the application connects to it.
    XDesktop desktop;
    if (desktop.ready()) {
        // Qt reads the platform when `QApplication` is constructed, so the environment must be
        // settled before that.
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Without a session bus Qt draws the icon through the XEmbed tray that trayer is.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        // Lets `QApplication` start without a display, so that `init()` can report the skips.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    X11IntegrationTest test(desktop);
    return QTest::qExec(&test, argc, argv);
}

#include "X11IntegrationTest.moc"
