/*
 * Drives a QtShell built on fake desktop services and a clock that the tests set by hand, and
 * checks its tray menu, titles, prompts, windows and dialogs. Before each test init() makes a new
 * shell and subscribes to its tray commands and due prompts, and both kinds are recorded as text
 * in one shared list, so their order can be compared. The shell delivers these events through the
 * event loop, so a test acts, lets the loop turn, and only then reads the list. The tests that run
 * and end the application's own loop stand last.
 */
#include "shell/QtShell.h"
#include "FakeServices.h"
#include "HeardCommand.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>

using namespace hourglen;
using hourglen::testing::FakeDesktop;

namespace {

// Where the hand-set clock starts in every test. Due times and elapsed times are given relative to
// it, so no result depends on the real time of day.
constexpr Millis NOW = 1'700'000'000'000;
// Stands in front of the title of a paused timer; a running one has no such prefix.
const QString BARS = QStringLiteral("\u2759\u2759 ");

// One line of the menu as the person sees it: "--" for a separator, a heading in
// brackets, a shortcut after a tab.
QStringList menuLines(QMenu* menu) {
    QStringList lines;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            lines << "--";
            continue;
        }
        // A heading is told from an item by being disabled, so an item greyed out for another
        // reason would also get brackets.
        QString line = a->isEnabled() ? a->text() : "[" + a->text() + "]";
        // Portable text keeps the expected lines the same whatever language or platform the test
        // runs under.
        if (!a->shortcut().isEmpty())
            line += "\t" + a->shortcut().toString(QKeySequence::PortableText);
        lines << line;
    }
    return lines;
}

// Gives the first action whose data equals the id, or null. An action without data reads as an
// empty string, so an empty id is no use for finding an item.
QAction* actionWithId(QMenu* menu, const QString& id) {
    for (QAction* a : menu->actions())
        if (a->data().toString() == id)
            return a;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in "_data" fills
// the table for the slot of the same name, which then runs once for each row, with init() and
// cleanup() around every run.
class QtShellTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeDesktop> desktop;
    // Atomic because the shell's clock thread reads it through timing.nowMs while the test moves
    // it.
    std::atomic<Millis> now{NOW};
    // Declared after the clock it reads, so that it is destroyed before it.
    std::unique_ptr<QtShell> shell;
    std::vector<std::string> events; // "nudge-due", or the command as heardCommand writes it
    // What each subscription returned; cleanup() calls them all while the test object is still
    // whole.
    std::vector<Unsubscribe> subscriptions;

    void listenToBoth() {
        subscriptions.push_back(shell->onTrayCommand([this](TrayCommand command, const std::string& pickId) {
            events.push_back(testing::heardCommand(command, pickId));
        }));
        subscriptions.push_back(shell->onNudgeDue([this] { events.push_back("nudge-due"); }));
    }
    // Acts as a click on the menu item would. A missing id fails the test, but QVERIFY2 returns
    // from this helper alone, so the caller's next lines still run.
    void choose(const QString& id) {
        QAction* action = actionWithId(shell->trayMenu(), id);
        QVERIFY2(action, qPrintable(id));
        action->trigger();
    }

private slots:
    void init() {
        desktop = std::make_shared<FakeDesktop>();
        now = NOW;
        ShellTiming timing;
        // Short periods let a wait of 50 ms span about ten ticks, enough for a wrong title or a
        // second ring to show itself.
        timing.clockPeriod = std::chrono::milliseconds(5);
        timing.schedulerPeriod = std::chrono::milliseconds(5);
        timing.nowMs = [this] { return now.load(); };
        shell = std::make_unique<QtShell>(testing::fakeServices(desktop), timing);
        // The test object lives through all the tests, so what the previous one heard has to be
        // dropped before this one counts.
        events.clear();
        listenToBoth();
    }
    // Runs after a failed test as well. The listeners capture the test object and sometimes a
    // test's locals, so they are taken off before the shell goes.
    void cleanup() {
        for (auto& unsubscribe : subscriptions)
            unsubscribe();
        subscriptions.clear();
        shell.reset();
    }

    void theMainWindowIsNamedAndCentred() {
        MainWindow* w = shell->mainWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Hourglen"));
        QCOMPARE(w->minimumSize(), QSize(380, 480));
        QRect available = w->screen()->availableGeometry();
        // The preferred size is cut to the screen first and raised to the minimum last, so the
        // minimum wins. With 1024x768 available this gives 880x768; with 320x400 it gives 380x480.
        QCOMPARE(w->size(), QSize(880, 940).boundedTo(available.size()).expandedTo(QSize(380, 480)));
        // QRect::center() works in whole pixels, so an odd width can put the two centres one pixel
        // apart.
        QVERIFY(qAbs(w->geometry().center().x() - available.center().x()) <= 1);
    }

    void theTrayMenuHoldsTheItems_data() {
        QTest::addColumn<int>("picks");
        QTest::addColumn<QStringList>("lines");
        const QStringList head{"Open Hourglen", "--"};
        const QStringList tail{"Start / pause timer\tCtrl+Alt+T", "Stop timer",  "--", "Compact window",
                               "Check for Updates\u2026",         "Quit\tCtrl+Q"};
        // Without picks neither the heading nor the second separator appears, so the menu has no
        // empty section.
        QTest::newRow("none") << 0 << head + tail;
        QTest::newRow("three") << 3
                               << head + QStringList{"[Switch to]", "Pick 1", "Pick 2", "Pick 3", "--"} +
                                      tail;
        QStringList eight{"[Switch to]"};
        for (int i = 1; i <= 8; ++i)
            eight << QString("Pick %1").arg(i);
        // Ten picks are given and eight expected: the menu takes the first eight, in the order
        // given, and leaves out the rest.
        QTest::newRow("ten") << 10 << head + eight + QStringList{"--"} + tail;
    }
    void theTrayMenuHoldsTheItems() {
        QFETCH(int, picks);
        QFETCH(QStringList, lines);
        std::vector<TrayPick> given;
        for (int i = 1; i <= picks; ++i)
            given.push_back({"p" + std::to_string(i) + "|", "Pick " + std::to_string(i)});
        QVERIFY(shell->set_tray_picks(given).isOk());
        QCOMPARE(menuLines(shell->trayMenu()), lines);
        // Compares the pointers: after the picks change, the icon must still show the very menu
        // that trayMenu() returns.
        QCOMPARE(shell->trayIcon()->contextMenu(), shell->trayMenu());
    }

    // Names read as typed: "&" is no accelerator and a tab no shortcut, in the menu or the tooltip.
    void namesAreShownAsTyped() {
        QVERIFY(shell->set_tray_picks({{"rd|qa", "R&D \u00B7 Q&A\tnow"}}).isOk());
        // iconText() is the action's text with its accelerator marks resolved, so a doubled "&"
        // comes back as the single one a person reads. The typed tab comes back as a space.
        QCOMPARE(actionWithId(shell->trayMenu(), "pick:rd|qa")->iconText(),
                 QStringLiteral("R&D \u00B7 Q&A now"));
        QVERIFY(shell->set_tray_timer("Fix <table> layout", 12 * MINUTE, true).isOk());
        // A tooltip can be read as rich text, where a bare "<table>" would vanish as a tag.
        // Turning it back into plain text shows what the person would see.
        QCOMPARE(QTextDocumentFragment::fromHtml(shell->trayIcon()->toolTip()).toPlainText(),
                 QStringLiteral("12m \u00B7 Fix <table> layout"));
    }

    void aChosenPickComesBackExactlyWithoutRaisingTheWindow() {
        // Holds both a colon and a bar, so the id comes back whole only if nothing but the leading
        // "pick:" is taken off.
        const std::string id = "proj_1:a|task_2:b";
        QVERIFY(shell->set_tray_picks({{id, "Report · Drafting"}}).isOk());
        choose(QString::fromStdString("pick:" + id));
        QTRY_COMPARE(events.size(), std::size_t(1));
        QCOMPARE(events[0], std::string("pick proj_1:a|task_2:b"));
        QVERIFY(!shell->mainWindow()->isVisible());
    }

    void commandsFromTheMenuRaiseTheWindowThenReachTheCore_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("toggle") << "toggle";
        QTest::newRow("stop") << "stop";
        QTest::newRow("compact") << "compact";
        QTest::newRow("check-updates") << "check-updates";
    }
    void commandsFromTheMenuRaiseTheWindowThenReachTheCore() {
        QFETCH(QString, id);
        bool visibleWhenHeard = false;
        // Looks at the window at the moment the command is heard. A check made afterwards could
        // not tell whether the window came up before or after the command.
        subscriptions.push_back(shell->onTrayCommand(
            [&](TrayCommand, const std::string&) { visibleWhenHeard = shell->mainWindow()->isVisible(); }));
        choose(id);
        QTRY_COMPARE(events.size(), std::size_t(1));
        QCOMPARE(events[0], id.toStdString());
        QVERIFY(visibleWhenHeard);
    }

    void openRaisesTheWindowAndTellsTheCoreNothing() {
        choose("open");
        QVERIFY(shell->mainWindow()->isVisible());
        // Nothing can be polled for when nothing should come, so the loop is given a fixed time in
        // which a stray command would arrive.
        QTest::qWait(20);
        QVERIFY(events.empty());
    }

    void theShortcutSendsOneToggleAndLeavesTheWindowAlone() {
        QVERIFY(shell->hasGlobalShortcut());
        desktop->pressShortcut();
        QTRY_COMPARE(events.size(), std::size_t(1));
        QCOMPARE(events[0], std::string("toggle"));
        QVERIFY(!shell->mainWindow()->isVisible());
    }

    void aShortcutHeldByAnotherProgramIsSimplyAbsent() {
        // The subscriptions from init() belong to this first shell, yet cleanup() still calls them
        // later, so an Unsubscribe has to bear outliving its shell.
        shell.reset();
        desktop->shortcutTaken = true;
        shell = std::make_unique<QtShell>(testing::fakeServices(desktop));
        QVERIFY(!shell->hasGlobalShortcut());
        // Entry 2 follows "Open Hourglen" and the separator. The menu keeps showing the shortcut
        // even though the program does not hold it.
        QCOMPARE(menuLines(shell->trayMenu()).at(2), QStringLiteral("Start / pause timer\tCtrl+Alt+T"));
    }

    void eventsArriveInTheOrderSent() {
        QVERIFY(shell->set_tray_picks({{"a", "A"}}).isOk());
        choose("stop");
        choose("pick:a");
        // The third event comes from the desktop's shortcut rather than the menu, so the order has
        // to hold across both sources.
        desktop->pressShortcut();
        QVERIFY2(events.empty(), "never inside the call that sent them");
        QTRY_COMPARE(events.size(), std::size_t(3));
        QCOMPARE(events[0], std::string("stop"));
        QCOMPARE(events[1], std::string("pick a"));
        QCOMPARE(events[2], std::string("toggle"));
    }

    void aListenerGoneBeforeDeliveryHearsNothing() {
        choose("stop");
        // The command is already on its way here, so the subscription must be looked at again on
        // delivery. The list is not emptied, so cleanup() calls each function a second time, which
        // must do no harm.
        for (auto& unsubscribe : subscriptions)
            unsubscribe();
        QTest::qWait(20);
        QVERIFY(events.empty());
    }

    void aHandlerMayReplaceTheMenuThatSentIt() {
        // The new picks take the place of the item whose trigger started all this, which works
        // because the handler runs only after trigger() has returned.
        subscriptions.push_back(shell->onTrayCommand([this](TrayCommand, const std::string&) {
            QVERIFY(shell->set_tray_picks({{"new", "New"}}).isOk());
        }));
        QVERIFY(shell->set_tray_picks({{"old", "Old"}}).isOk());
        choose("pick:old");
        QTRY_VERIFY(actionWithId(shell->trayMenu(), "pick:new"));
    }

    void theTrayTitleFollowsTheFacts() {
        QVERIFY(shell->set_tray_timer("Client report", 65 * MINUTE, false).isOk());
        // 65 minutes are written as one hour and five minutes. The same text serves the tray title
        // and the tooltip, and the window title puts the program's name before it.
        const QString paused = BARS + QStringLiteral("1h 5m \u00B7 Client report");
        QCOMPARE(QString::fromStdString(shell->trayTitle()), paused);
        QCOMPARE(shell->trayIcon()->toolTip(), paused);
        QCOMPARE(shell->mainWindow()->windowTitle(), QStringLiteral("Hourglen \u2014 ") + paused);

        QVERIFY(shell->clear_tray_timer().isOk());
        QCOMPARE(shell->trayTitle(), std::string());
        QCOMPARE(shell->trayIcon()->toolTip(), QStringLiteral("Hourglen"));
        QCOMPARE(shell->mainWindow()->windowTitle(), QStringLiteral("Hourglen"));
    }

    void theClockThreadKeepsARunningTitleCurrent() {
        QVERIFY(shell->set_tray_timer("Report", 0, true).isOk());
        QCOMPARE(shell->trayTitle(), std::string("0m \u00B7 Report"));
        // 90 seconds are one and a half minutes and read "2m", so the part minute is not just cut
        // off. No call is made after the clock moves: only a tick can bring the new title.
        now = NOW + 90 * 1000;
        QTRY_COMPARE(shell->trayTitle(), std::string("2m \u00B7 Report"));
    }

    void aPausedTitleStaysAsItIs() {
        QVERIFY(shell->set_tray_timer("Report", HOUR, false).isOk());
        // A running timer would read six hours by now. The expected "1h" also shows that zero
        // minutes are left out.
        now = NOW + 5 * HOUR;
        QTest::qWait(50);
        QCOMPARE(shell->trayTitle(), std::string("\u2759\u2759 1h \u00B7 Report"));
    }

    void aLateTickNeverOverwritesAPausedTitle() {
        // The clock thread ticks every few milliseconds while the core pauses and resumes.
        for (int i = 0; i < 30; ++i) {
            QVERIFY(shell->set_tray_timer("Report", i * MINUTE, true).isOk());
            QTest::qWait(3);
            QVERIFY(shell->set_tray_timer("Report", i * MINUTE, false).isOk());
            // Two clock periods, so a tick that began before the pause has time to land. The
            // minutes differ in each round, so a title left from an earlier round would show too.
            QTest::qWait(10);
            QCOMPARE(shell->trayTitle(), "\u2759\u2759 " + std::to_string(i) + "m \u00B7 Report");
        }
    }

    void setTrayTitleSetsItExactlyOrRemovesABlankOne() {
        // The spaces around the word are kept: blankness only decides whether there is a title,
        // and nothing is trimmed.
        QVERIFY(shell->set_tray_title("  word  ").isOk());
        QCOMPARE(shell->trayTitle(), std::string("  word  "));
        QVERIFY(shell->set_tray_title("   ").isOk());
        QCOMPARE(shell->trayTitle(), std::string());
        QCOMPARE(shell->mainWindow()->windowTitle(), QStringLiteral("Hourglen"));
    }

    void aDuePromptRingsOnceAndNotifiesWhenTheWindowIsAway() {
        QVERIFY(shell->arm_nudge(NOW - 1, "Time check", "What have you been working on?").isOk());
        QTRY_COMPARE(events.size(), std::size_t(1));
        QCOMPARE(events[0], std::string("nudge-due"));
        QTRY_COMPARE(desktop->notifications.size(), std::size_t(1));
        QCOMPARE(desktop->notifications[0],
                 std::make_pair(std::string("Time check"), std::string("What have you been working on?")));
        // The due time stays in the past for some ten scheduler periods, so a prompt that was not
        // disarmed by ringing would ring again.
        QTest::qWait(50);
        QCOMPARE(events.size(), std::size_t(1));
    }

    void aPromptRingsInFrontOfAFocusedWindowWithoutANotification() {
        shell->raiseMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell->mainWindow()));
        QVERIFY(shell->arm_nudge(NOW, "Time check", "Body").isOk());
        QTRY_COMPARE(events.size(), std::size_t(1));
        // The notification, if there were one, might come slightly after the event, so the loop
        // turns a little longer before the list is read.
        QTest::qWait(20);
        QVERIFY(desktop->notifications.empty());
    }

    void whetherTheWindowHasTheFocusIsAlsoAskedOfTheServer_data() {
        QTest::addColumn<std::optional<bool>>("serverSays");
        QTest::addColumn<bool>("notified");
        // The toolkit hears of the focus a moment after the server gives it (the widget, a
        // window just shown again): the server's word counts.
        QTest::newRow("the server gives it the focus") << std::optional<bool>(true) << false;
        QTest::newRow("the server gives it elsewhere") << std::optional<bool>(false) << true;
        // No answer counts as no focus: a notification too many is preferred to a prompt that goes
        // unseen.
        QTest::newRow("the server cannot tell") << std::optional<bool>() << true;
    }
    void whetherTheWindowHasTheFocusIsAlsoAskedOfTheServer() {
        QFETCH(std::optional<bool>, serverSays);
        QFETCH(bool, notified);
        shell->mainWindow()->show();
        // Another window of the program is the active one as far as the toolkit knows.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!shell->mainWindow()->isActiveWindow());
        desktop->inputFocus = serverSays;
        // The toolkit has just said that the window is not active, so a true value here can only
        // come from the server.
        QCOMPARE(shell->windowHasFocus().value(), serverSays.value_or(false));
        QVERIFY(shell->arm_nudge(NOW, "Time check", "Body").isOk());
        QTRY_COMPARE(events.size(), std::size_t(1));
        QTest::qWait(20);
        QCOMPARE(desktop->notifications.size(), std::size_t(notified ? 1 : 0));
    }

    void aRefusedNotificationFallsBackToTheTray() {
        desktop->notificationsRefused = true;
        QVERIFY(shell->arm_nudge(NOW, "Time check", "Body").isOk());
        QTRY_COMPARE(desktop->fallbacks, 1);
    }

    void aDisarmedOrReplacedPromptNeverRings() {
        QVERIFY(shell->arm_nudge(NOW + HOUR, "first", "").isOk());
        QVERIFY(shell->arm_nudge(NOW + 2 * HOUR, "second", "").isOk());
        QVERIFY(shell->disarm_nudge().isOk());
        // Past both due times, so either prompt would ring if it were still armed. One disarm is
        // enough for two calls to arm, since the second replaces the first.
        now = NOW + 3 * HOUR;
        QTest::qWait(50);
        QVERIFY(events.empty());
        QVERIFY(desktop->notifications.empty());
    }

    void idleSecondsAreNeverNegativeOrUndefined_data() {
        QTest::addColumn<double>("reading");
        QTest::addColumn<bool>("known");
        QTest::addColumn<double>("seconds");
        QTest::newRow("fraction") << 12.75 << true << 12.75;
        QTest::newRow("negative") << -3.0 << true << 0.0;
        // NaN compares false with every number, so a plain test for "below zero" would let it
        // through.
        QTest::newRow("nan") << std::nan("") << true << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << true << 0.0;
        // The reading in this row is not used: an unknown idle time is passed on as no value at
        // all and still answers 0.
        QTest::newRow("unknown") << 0.0 << false << 0.0;
    }
    void idleSecondsAreNeverNegativeOrUndefined() {
        QFETCH(double, reading);
        QFETCH(bool, known);
        QFETCH(double, seconds);
        desktop->idle = known ? std::optional<double>(reading) : std::nullopt;
        auto reply = shell->get_idle_seconds();
        QVERIFY(reply.isOk());
        QCOMPARE(reply.value(), seconds);
    }

    void aFullPageBoxReadsBackTheSame() {
        const WindowBox box{40, 30, 700, 520};
        QVERIFY(shell->set_window_shape(false, box).isOk());
        QCOMPARE(shell->window_box().value(), box);
        // Going through the frameless widget and back must not shift the box by the size of the
        // frame that was taken away and put back.
        QVERIFY(shell->set_window_shape(true, std::nullopt).isOk());
        QVERIFY(shell->set_window_shape(false, box).isOk());
        QCOMPARE(shell->window_box().value(), box);
    }

    void aBoxPlacedBeforeTheFrameIsKnownLandsWhereAskedOnceItIs() {
        MainWindow* w = shell->mainWindow();
        shell->raiseMainWindow();
        // Becoming the widget first makes the next call put a frame on again, which is when its
        // size is not yet known.
        QVERIFY(shell->set_window_shape(true, std::nullopt).isOk());
        // Framed again; the window manager has not yet said what frame it drew.
        desktop->frame = FrameReport{FrameReport::Kind::Awaited, {}};
        const WindowBox box{40, 30, 700, 520};
        QVERIFY(shell->set_window_shape(false, box).isOk());
        QVERIFY2(!shell->window_box().isOk(), "a box is not read while its frame is awaited");
        const double s = w->devicePixelRatioF();
        desktop->frame =
            FrameReport{FrameReport::Kind::Known, {int(2 * s), int(2 * s), int(20 * s), int(4 * s)}};
        // The box includes the frame, the widget's geometry does not. At a scale of 1 the frame is
        // 2 left, 2 right, 20 above and 4 below, so x is 40 + 2 = 42, y is 30 + 20 = 50, the width
        // 700 - 4 = 696 and the height 520 - 24 = 496.
        QTRY_COMPARE(w->geometry(), QRect(42, 50, 696, 496));
        QTRY_VERIFY(shell->window_box().isOk());
        QCOMPARE(shell->window_box().value(), box);
    }

    void aBoxThatDoesNotFitItsScreenIsNotRead() {
        MainWindow* w = shell->mainWindow();
        shell->raiseMainWindow();
        const QRect screen = w->screen()->geometry();
        // Boxes count device pixels while Qt's geometry counts logical ones, so every length is
        // multiplied by this ratio.
        const double s = w->devicePixelRatioF();
        // The title bar above the top of the screen.
        QVERIFY(shell->set_window_shape(false, WindowBox{40 * s, (screen.top() - 50) * s, 500 * s, 500 * s})
                    .isOk());
        QVERIFY(!shell->window_box().isOk());
        QVERIFY(shell->set_window_shape(false, WindowBox{40 * s, (screen.top() + 10) * s, 500 * s, 500 * s})
                    .isOk());
        QVERIFY(shell->window_box().isOk());
    }

    void theWidgetIsFramelessPinnedAndAtTheTopRight() {
        MainWindow* w = shell->mainWindow();
        shell->raiseMainWindow();
        QVERIFY(shell->set_window_shape(true, std::nullopt).isOk());
        QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w->isVisible());
        QCOMPARE(w->minimumSize(), QSize(240, 110));
        const double s = w->devicePixelRatioF();
        const QRect screen = w->screen()->geometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1. On a screen 1920
        // wide at a scale of 1, x is 1920 - 304 = 1616, and a width of 280 leaves 24 free at the
        // right edge.
        const WindowBox expected{std::round((screen.right() + 1) * s - 304 * s),
                                 std::round(screen.top() * s + 48 * s), std::round(280 * s),
                                 std::round(132 * s)};
        QCOMPARE(shell->window_box().value(), expected);

        QVERIFY(shell->set_window_size(280, 300).isOk());
        const WindowBox sized = shell->window_box().value();
        // The size is given in logical pixels and the top left corner stays put. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(sized, (WindowBox{expected.x, expected.y, std::round(280 * s), std::round(300 * s)}));

        const QSize before = w->size();
        QVERIFY(shell->set_window_shape(false, std::nullopt).isOk());
        QVERIFY(!w->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w->minimumSize(), QSize(380, 480));
        // Without a box the full page keeps the widget's size but grows to its own minimum:
        // 280x300 becomes 380x480.
        QCOMPARE(w->size(), before.expandedTo(QSize(380, 480)));
    }

    void geometryChangesReachTheirListener() {
        int heard = 0;
        auto unsubscribe = shell->onWindowGeometry([&] { ++heard; });
        shell->raiseMainWindow();
        shell->mainWindow()->move(shell->mainWindow()->pos() + QPoint(10, 10));
        // Showing and moving may each report a change, so the exact number is left open.
        QTRY_VERIFY(heard > 0);
        // The listener refers to a local, so it has to go before the test returns.
        unsubscribe();
    }

    void hideWindowAndFocusWindow() {
        MainWindow* w = shell->mainWindow();
        w->setCanHide([] { return false; });
        shell->raiseMainWindow();
        QVERIFY(shell->hideWindow().isOk());
        QVERIFY2(w->isVisible() && w->isMinimized(), "without a tray the window stays within reach");

        w->setCanHide([] { return true; });
        shell->raiseMainWindow();
        QVERIFY(shell->hideWindow().isOk());
        QVERIFY(!shell->mainWindow()->isVisible());
        // Starts from the minimised state, so that focus_window() has to restore the window as
        // well as show it.
        shell->mainWindow()->showMinimized();
        QVERIFY(shell->focus_window().isOk());
        QVERIFY(shell->mainWindow()->isVisible());
        QVERIFY(!shell->mainWindow()->isMinimized());
    }

    void closingHidesWithATrayAndMinimisesWithout() {
        MainWindow w;
        w.setCanHide([] { return true; });
        w.show();
        // close() does not end the window either way: it turns into hiding or minimising,
        // depending on what the check answers at that moment.
        w.close();
        QVERIFY(!w.isVisible());

        w.setCanHide([] { return false; });
        w.show();
        w.close();
        QVERIFY(w.isVisible());
        QVERIFY(w.isMinimized());
    }

    void theSaveDialogOffersOneFilterForTheExtension_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<bool>("hasExtension");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("json") << "hourglen-backup.json" << true << QStringList{"JSON (*.json)"};
        // Without an extension the dialog should be left with Qt's own filters, so they are read
        // from a fresh dialog rather than written out here.
        QTest::newRow("none") << "notes" << false << QFileDialog().nameFilters();
    }
    void theSaveDialogOffersOneFilterForTheExtension() {
        QFETCH(QString, filename);
        QFETCH(bool, hasExtension);
        QFETCH(QStringList, filters);
        hourglen::testing::TempFolder dir;
        // The ending differs from the one asked for, so the test also shows that the chosen path
        // comes back with nothing added.
        const QString chosen = QString::fromStdString(dir / "chosen.file");
        QStringList seen;
        QString proposed;
        QTimer poll;
        // showSaveDialog() does not return until the dialog is answered, so this timer, running in
        // the dialog's own loop, finds the dialog and answers it.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = dialog->nameFilters();
                proposed = dialog->selectedFiles().value(0);
                dialog->selectFile(chosen);
                // QFileDialog makes accept() protected; it is public in QDialog, so the call goes
                // through the base class.
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        poll.start(10);
        std::optional<std::string> ext;
        if (hasExtension)
            ext = QFileInfo(filename).suffix().toStdString();
        auto reply = shell->showSaveDialog(filename.toStdString(), ext);
        QVERIFY(reply.isOk());
        QCOMPARE(seen, filters);
        QCOMPARE(QFileInfo(proposed).fileName(), filename);
        QCOMPARE(QString::fromStdString(reply.value().value_or("")), chosen);
    }

    void aCancelledSaveDialogChoosesNothing() {
        QTimer::singleShot(50, this, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                qobject_cast<QDialog*>(dialog)->reject();
        });
        auto reply = shell->showSaveDialog("entries.csv", std::string("csv"));
        QVERIFY(reply.isOk());
        // Cancelling is a success without a value, which callers can tell from a failure.
        QVERIFY(!reply.value().has_value());
    }

    void notificationsNeedNoPermission() {
        QVERIFY(shell->notificationPermission(false).value());
        QVERIFY(shell->notificationPermission(true).value());
    }

    void onlyWebMailAndPhoneLinksAreOpened() {
        QVERIFY(!shell->openLink("file:///etc/passwd"));
        QVERIFY(!shell->openLink("javascript:alert(1)"));
        QVERIFY(!shell->openLink("not a link"));
    }

    // Ending the application's loop leaves later dialogs unable to open: these come last.
    // "Quit" with changes the disk has not taken asks first, and keeps the window unless
    // the person quits anyway.
    void quittingWithUnsavedChangesAsksFirst_data() {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("press"); // the box's button pressed, if one shows
        QTest::addColumn<bool>("quits");
        QTest::newRow("all stored") << false << QString() << true;
        QTest::newRow("unsaved, kept open") << true << QStringLiteral("keepOpen") << false;
        QTest::newRow("unsaved, quit anyway") << true << QStringLiteral("quitAnyway") << true;
    }
    void quittingWithUnsavedChangesAsksFirst() {
        QFETCH(bool, unsaved);
        QFETCH(QString, press);
        QFETCH(bool, quits);
        shell->setUnsavedCheck([unsaved]() -> std::optional<std::string> {
            return unsaved ? std::optional<std::string>("Out of local storage space.") : std::nullopt;
        });
        QString shown;
        auto answer = [&] {
            auto* box = shell->mainWindow()->findChild<QMessageBox*>("unsavedQuitBox");
            if (!box)
                return;
            shown = box->informativeText();
            // The default button is the one Enter presses, so a hasty key keeps the window and the
            // unsaved changes.
            QCOMPARE(box->defaultButton()->objectName(), QStringLiteral("keepOpen"));
            box->findChild<QPushButton*>(press)->click();
        };
        // "Quit" ends the application's loop with 0; a window kept open leaves it to end
        // with 7. The application's own loop, since only it takes an ending back.
        // Owned here, so that it cannot end a later test's loop.
        QTimer keptOpen;
        keptOpen.setSingleShot(true);
        connect(&keptOpen, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        QTimer::singleShot(0, [&] {
            // Queued before "quit" is chosen, since that call may not return until the box has
            // been answered.
            QTimer::singleShot(0, answer); // once the box is up
            choose("quit");
            keptOpen.start(50);
        });
        QCOMPARE(QCoreApplication::exec() == 0, quits);
        // With everything stored no box appears and the text stays empty, so startsWith() gives
        // false, as the row expects.
        QCOMPARE(shown.startsWith("Out of local storage space."), unsaved);
    }

    void quitEndsTheLoopWithCodeZero() {
        // Has to run once the loop is turning: an exit asked for before exec() would have no loop
        // to end.
        QTimer::singleShot(0, this, [this] { choose("quit"); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_MAIN(QtShellTest)
#include "QtShellTest.moc"
