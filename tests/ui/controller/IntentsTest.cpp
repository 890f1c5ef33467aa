/*
 * Tests which key, button or command sets off which intent, first on a bare Intents object and
 * then through a whole running application. The first test feeds a key, its modifiers and the
 * state of the page to Intents and records what its actions emit. The second takes one route per
 * row through the harness and watches the same actions with signal spies. Both listen to the
 * actions of all intents, so a wrong or second trigger fails a row as surely as a missing one. Qt
 * Test runs each test once per row of the function with the same name plus "_data".
 */
#include "AppHarness.h"

#include "ui/controller/Intents.h"
#include "ui/views/main/Hero.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

// Lets the modifiers travel through a test table column, which stores its values by meta type. It
// has to stand outside any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Lies outside the range of the action index, which starts at 0, so it can share an int column
// with real intents.
constexpr int NONE = -1;

const Qt::KeyboardModifiers CTRL_ALT = Qt::ControlModifier | Qt::AltModifier;

/// One project with an entry running since 13:00.
Db running() {
    // The missing end is what makes the entry a running one. The start is counted back from the
    // harness's own clock: 90 minutes before 14:30 gives the 13:00 above.
    return makeDb(
        {makeProject("p_client", "Client work")}, {},
        {entryOn("e_run", "p_client", std::nullopt, AppHarness::defaultNow() - 90 * MINUTE, std::nullopt)});
}

} // namespace

class IntentsTest : public QObject {
    Q_OBJECT

private slots:
    // The page's keys: which action a key triggers and whether it goes further, by where the
    // focus is, what lies over the page and whether something runs. "override" rows are the
    // focused control asking first whether a shortcut of its own may take the key.
    void keysTriggerTheirActions_data() {
        // The order and types of these columns must match what the row helper below streams in and
        // what the test fetches.
        QTest::addColumn<bool>("override");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("triggered");
        QTest::addColumn<bool>("taken");

        // The typed parameters convert each argument to its column's exact type, for instance a
        // lone Qt::ShiftModifier to Qt::KeyboardModifiers, which streaming it directly would not
        // do.
        const auto row = [](const char* name, bool override, int key, Qt::KeyboardModifiers modifiers,
                            bool typing, bool overlay, bool running, int triggered, bool taken) {
            QTest::newRow(name) << override << key << modifiers << typing << overlay << running << triggered
                                << taken;
        };
        const int pause = int(Intent::PauseOrResume);
        const int compact = int(Intent::Compact);
        const int settings = int(Intent::Settings);
        const int close = int(Intent::CloseSheets);
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        // name, override, key, modifiers, typing, overlay, running -> triggered, taken
        row("Space pauses while running", false, Qt::Key_Space, none, false, false, true, pause, true);
        row("Space with Shift pauses", false, Qt::Key_Space, Qt::ShiftModifier, false, false, true, pause,
            true);
        // Not taken means the key stays available to whatever has the focus.
        row("Space with nothing running", false, Qt::Key_Space, none, false, false, false, NONE, false);
        row("Space under a sheet", false, Qt::Key_Space, none, false, true, true, NONE, false);
        row("Space while typing", false, Qt::Key_Space, none, true, false, true, NONE, false);
        row("Ctrl+Space", false, Qt::Key_Space, Qt::ControlModifier, false, false, true, NONE, false);
        row("Ctrl+Alt+C", false, Qt::Key_C, CTRL_ALT, false, false, false, compact, true);
        row("Ctrl+Alt+Shift+C", false, Qt::Key_C, CTRL_ALT | Qt::ShiftModifier, false, false, false, compact,
            true);
        // Unlike Space, this shortcut still works with a sheet open; typing is what blocks it.
        row("Ctrl+Alt+C under a sheet", false, Qt::Key_C, CTRL_ALT, false, true, true, compact, true);
        row("Ctrl+Alt+C while typing", false, Qt::Key_C, CTRL_ALT, true, false, false, NONE, false);
        row("Ctrl+C", false, Qt::Key_C, Qt::ControlModifier, false, false, false, NONE, false);
        row("Ctrl+,", false, Qt::Key_Comma, Qt::ControlModifier, false, false, false, settings, true);
        // Qt adds the keypad modifier to keys from the number pad, so the match has to disregard
        // it.
        row("Ctrl+, on the keypad", false, Qt::Key_Comma, Qt::ControlModifier | Qt::KeypadModifier, false,
            false, false, settings, true);
        row("Ctrl+, while typing", false, Qt::Key_Comma, Qt::ControlModifier, true, false, false, NONE,
            false);
        // Escape triggers its action and still reports the key as not taken, so both columns need
        // checking. Typing, a sheet or Ctrl make no difference to it.
        row("Escape", false, Qt::Key_Escape, none, false, false, false, close, false);
        row("Escape while typing", false, Qt::Key_Escape, none, true, true, true, close, false);
        row("Ctrl+Escape", false, Qt::Key_Escape, Qt::ControlModifier, false, true, false, close, false);
        row("a letter", false, Qt::Key_P, none, false, false, true, NONE, false);

        // Claiming a key triggers nothing, hence NONE beside true. Space and Escape go unclaimed,
        // although a press can trigger their actions.
        row("override: Ctrl+Alt+C", true, Qt::Key_C, CTRL_ALT, false, false, false, NONE, true);
        row("override: Ctrl+,", true, Qt::Key_Comma, Qt::ControlModifier, false, true, false, NONE, true);
        row("override: Ctrl+, while typing", true, Qt::Key_Comma, Qt::ControlModifier, true, false, false,
            NONE, false);
        row("override: Space", true, Qt::Key_Space, none, false, false, true, NONE, false);
        row("override: Escape", true, Qt::Key_Escape, none, false, false, false, NONE, false);
    }
    void keysTriggerTheirActions() {
        QFETCH(bool, override);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, typing);
        QFETCH(bool, overlay);
        QFETCH(bool, running);
        QFETCH(int, triggered);
        QFETCH(bool, taken);

        Intents intents;
        intents.setRunning(running);
        int fired = NONE;
        int count = 0;
        // The index is captured by value because it changes with the loop; the two results are
        // shared by reference.
        for (int i = 0; i < INTENT_COUNT; ++i)
            connect(intents.action(Intent(i)), &QAction::triggered, this, [&fired, &count, i] {
                fired = i;
                ++count;
            });
        const KeyFocus focus{typing, overlay};
        const bool took =
            override ? intents.claims(key, modifiers, focus) : intents.press(key, modifiers, focus);
        QCOMPARE(took, taken);
        QCOMPARE(fired, triggered);
        // The last index alone would hide an action that fired twice or a different one that fired
        // earlier.
        QCOMPARE(count, triggered == NONE ? 0 : 1);
    }

    // A button, a key and a menu bar command for one intent all go through its one action.
    void everyRouteTriggersTheIntentsAction_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("intent");
        QTest::newRow("the Stop button") << "stop button" << int(Intent::Stop);
        QTest::newRow("the menu bar's Stop") << "command stop" << int(Intent::Stop);
        QTest::newRow("Space") << "Space" << int(Intent::PauseOrResume);
        QTest::newRow("the menu bar's pause") << "command toggle" << int(Intent::PauseOrResume);
        QTest::newRow("the compact button") << "compact button" << int(Intent::Compact);
        QTest::newRow("Ctrl+Alt+C") << "Ctrl+Alt+C" << int(Intent::Compact);
        QTest::newRow("the menu bar's compact") << "command compact" << int(Intent::Compact);
        QTest::newRow("the Settings button") << "settings button" << int(Intent::Settings);
        QTest::newRow("Ctrl+,") << "Ctrl+," << int(Intent::Settings);
        QTest::newRow("the menu bar's update check")
            << "command check-updates" << int(Intent::CheckForUpdates);
    }
    void everyRouteTriggersTheIntentsAction() {
        QFETCH(QString, route);
        QFETCH(int, intent);
        // An entry must be running, since Space triggers nothing otherwise.
        AppHarness h(running());
        h.activate();
        // Keeps the focus out of text fields, where the key routes would count as typing and
        // trigger nothing.
        h.view()->findChild<Hero*>("hero")->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // A QSignalSpy can be neither copied nor moved, so the growing vector holds pointers. The
        // spies must exist before the route is taken, or they would miss its signal.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (int i = 0; i < INTENT_COUNT; ++i)
            spies.push_back(
                std::make_unique<QSignalSpy>(h.app->intents().action(Intent(i)), &QAction::triggered));

        // Routes not named here fall to the last branch, which drops the first word: "command
        // check-updates" is emitted as "check-updates".
        if (route == "stop button")
            h.view()->findChild<Hero*>("hero")->stopButton()->click();
        else if (route == "compact button")
            h.view()->findChild<Button*>("compactButton")->click();
        else if (route == "settings button")
            h.view()->findChild<Button*>("settingsButton")->click();
        else if (route == "Space")
            h.press(Qt::Key_Space);
        else if (route == "Ctrl+Alt+C")
            h.press(Qt::Key_C, CTRL_ALT);
        else if (route == "Ctrl+,")
            h.press(Qt::Key_Comma, Qt::ControlModifier);
        else
            h.shell.emitCommand(route.section(' ', 1).toStdString());
        // Lets queued events run before the counts are read.
        QApplication::processEvents();

        for (int i = 0; i < INTENT_COUNT; ++i)
            QCOMPARE(spies[std::size_t(i)]->count(), i == intent ? 1 : 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included here,
// after the definition.
QTEST_MAIN(IntentsTest)
#include "IntentsTest.moc"
