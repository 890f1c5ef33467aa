/*
 * Drives the app through its window, its fake shell and its stored ledger, then checks that the
 * three agree after clicks, keys, tray commands and the passing of time. A test builds a small
 * ledger with the helpers below and gives it to its own AppHarness, which takes the ledger, the
 * present moment and the moment of the last time check. It then acts, lets queued events run, and
 * reads the widgets, the current Db or the log of shell calls. Time moves only when a test moves
 * the harness clock, which starts at 14:30 on Thursday 8 October 2026 unless told otherwise, so
 * expected texts can be literals. The local time zone is shared by the process: it is set to
 * London before the first test, and a test that changes it must put it back.
 */
#include "AppHarness.h"

#include "domain/exports.h"
#include "domain/time.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/main/CoverageBar.h"
#include "ui/views/main/DeleteConfirm.h"
#include "ui/views/main/EntryList.h"
#include "ui/views/main/Hero.h"
#include "ui/views/main/NudgeCard.h"
#include "ui/views/main/ProjectList.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

// Gives a moment on the day of the harness's default clock. That clock stands at 14:30, so
// today(13, 30) is an hour ago, and a later time than 14:30 would lie in the future.
Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// Two projects, one with two tasks; nothing tracked.
Db catalogue(std::vector<Entry> entries = {}) {
    // The order counts: renaming() reads projects[0] and tasks[0], which are "Client work" and
    // "Design review". Both tasks belong to p_client, so "Admin" stands for a project without
    // tasks.
    return makeDb(
        {makeProject("p_client", "Client work"), makeProject("p_admin", "Admin")},
        {makeTask("t_review", "p_client", "Design review"), makeTask("t_invoice", "p_client", "Invoices")},
        std::move(entries));
}

/// One running entry on Design review since 13:30.
Db runningReview() {
    // An empty end is what makes an entry the running one. Against the default clock this one has
    // run for exactly an hour, which is where the 01:00:00 in the pause test comes from.
    return catalogue({entryOn("e_run", "p_client", Id("t_review"), today(13, 30), std::nullopt)});
}

// Returns null when nothing is running. The pointer leads into the ledger that db holds, so keep a
// Db alive for as long as the pointer is used; a change in the app makes another ledger and leaves
// this one as it was.
const Entry* runningOf(const Db& db) {
    return findRunning(db->entries);
}

// A missing key and a value that is not a string both give a null QString, so a wrong argument
// fails the comparison with the expected text instead of throwing.
QString field(const boost::json::object& args, const char* key) {
    const auto* v = args.if_contains(key);
    return v && v->is_string() ? QString::fromStdString(std::string(v->get_string())) : QString();
}

// Sends the text key by key, as from a keyboard, so the field's own handling of edits runs for
// each character. Focus comes first, because several tests then move it away and expect that to
// count as leaving the field.
void type(QWidget* widget, const QString& text) {
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(widget, text);
    QApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot named without that ending. A failed QVERIFY or QCOMPARE returns from the slot at once,
// so later steps may rely on earlier checks, such as a pointer found not to be null.
class AppTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The expected texts hold London times of day,
    // and without this they would depend on the zone of the machine.
    void initTestCase() { useLondonTime(); }

    // ---- The running timer ----

    void startingATaskFromTheListShowsItEverywhere() {
        AppHarness h(catalogue());
        h.button("Expand Client work")->click();
        QApplication::processEvents();
        // Drops what start-up and the opened row sent to the shell, so the counts below cover the
        // start of the task alone.
        h.shell.clearCalls();
        h.button("Start Design review")->click();
        QApplication::processEvents();

        Hero* hero = h.view()->findChild<Hero*>("hero");
        QCOMPARE(hero->title(), QStringLiteral("Design review"));
        QCOMPARE(hero->clockText(), QStringLiteral("00:00:00"));
        QCOMPARE(hero->startedLink()->text(), QStringLiteral("Started 14:30"));
        // 65 seconds show as 00:01:05 on the clock, while the totals leave the seconds out and
        // read 1m.
        h.advance(65'000);
        QCOMPARE(hero->clockText(), QStringLiteral("00:01:05"));
        QCOMPARE(h.view()->findChild<Label*>("todayTotal")->text(), QStringLiteral("1m"));
        QCOMPARE(h.view()->findChild<ProjectList*>("projectList")->figureOf("p_client"),
                 QStringLiteral("1m"));

        // The log is read after 65 seconds of ticking, so a call for each tick would show up here
        // as dozens of calls.
        const auto timers = h.shell.callsOf("set_tray_timer");
        QCOMPARE(timers.size(), std::size_t(1)); // facts, not ticks
        QCOMPARE(field(timers[0].args, "label"), QStringLiteral("Design review"));
        QCOMPARE(timers[0].args.at("running").as_bool(), true);
        const auto picks = h.shell.callsOf("set_tray_picks");
        QVERIFY(!picks.empty());
        // The list may have been sent more than once, so the latest one counts. The task just
        // started has to lead it.
        const auto& first = picks.back().args.at("picks").as_array().at(0).as_object();
        // A pick's id is the project id, a bar and the task id. The "pick" command takes the same
        // form back, with nothing after the bar for a project alone.
        QCOMPARE(field(first, "id"), QStringLiteral("p_client|t_review"));
        QCOMPARE(field(first, "label"), QStringLiteral("Design review · Client work"));
        // The project row opened, and the entry is among today's.
        QCOMPARE(h.viewState().expanded.at("p_client"), true);
        QCOMPARE(h.view()->findChild<EntryList*>("entryList")->rowCount(), 1);
    }

    void spacePausesAndResumesButNotWhileTypingANote() {
        AppHarness h(runningReview());
        h.activate();
        // A focused button is pressed by Space in Qt, so focus on Stop is the hardest case: the
        // key has to reach the pause shortcut and not the button.
        h.view()->findChild<Hero*>("hero")->stopButton()->setFocus();
        h.press(Qt::Key_Space);
        // A paused entry still has no end, so runningOf goes on finding it; pausing and stopping
        // are told apart by isPaused and by end.
        QVERIFY(isPaused(*runningOf(h.app->db())));
        QVERIFY(h.app->db()->entries[0].end == std::nullopt); // Space did not press the focused Stop
        h.press(Qt::Key_Space);
        QVERIFY(!isPaused(*runningOf(h.app->db())));

        QLineEdit* note = h.view()->findChild<Hero*>("hero")->noteField();
        // With the caret in a text field the same key must type a space and leave the timer alone.
        note->setFocus();
        h.press(Qt::Key_Space);
        QVERIFY(!isPaused(*runningOf(h.app->db())));
        QCOMPARE(note->text(), QStringLiteral(" "));

        // A checkbox takes Space for itself.
        h.app->sheets().openEntryEditor(*runningOf(h.app->db()));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        QVERIFY(editor);
        editor->findChild<CheckBox*>("billableBox")->setFocus();
        h.press(Qt::Key_Space);
        QVERIFY(!isPaused(*runningOf(h.app->db())));
        QVERIFY(editor->findChild<CheckBox*>("billableBox")->isChecked());
    }

    void aPausedClockStandsStillAndResumesFromTheSameFigure() {
        AppHarness h(runningReview());
        h.view()->findChild<Hero*>("hero")->pauseButton()->click();
        QApplication::processEvents();
        // The entry began at 13:30 and the clock stands at 14:30, so the figure to hold is one
        // hour.
        const QString paused = h.view()->findChild<Hero*>("hero")->clockText();
        QCOMPARE(paused, QStringLiteral("01:00:00"));
        h.advance(5 * MINUTE);
        QCOMPARE(h.view()->findChild<Hero*>("hero")->clockText(), paused);
        h.view()->findChild<Hero*>("hero")->resumeButton()->click();
        // Two seconds after resuming the figure is 01:00:02. The five minutes spent paused are
        // left out; had they been counted it would read 01:05:02.
        h.advance(2000);
        QCOMPARE(h.view()->findChild<Hero*>("hero")->clockText(), QStringLiteral("01:00:02"));
    }

    void noteSaving_data() {
        // The one column names what ends the typing, and noteSaving() picks its branch by it. The
        // 700 ms in the first row's name is only a label, as the test takes the delay from
        // Hero::NOTE_SAVE_DELAY_MS.
        QTest::addColumn<QString>("how");
        QTest::newRow("700 ms after the last key") << "wait";
        QTest::newRow("leaving the field") << "blur";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("quitting with the caret in the box") << "quit";
    }
    void noteSaving() {
        QFETCH(QString, how);
        AppHarness h(runningReview());
        h.activate();
        QLineEdit* note = h.view()->findChild<Hero*>("hero")->noteField();
        type(note, QStringLiteral("Sketches"));
        // Stops one millisecond short of the delay, where the ledger must still have an empty
        // note. The clock moves again only in the "wait" row, so in the others the save has to
        // come from leaving the field, Enter or the flush itself.
        h.advance(Hero::NOTE_SAVE_DELAY_MS - 1);
        QCOMPARE(runningOf(h.app->db())->note, std::string());
        if (how == "wait") {
            h.advance(1);
        } else if (how == "blur") {
            h.view()->findChild<Hero*>("hero")->stopButton()->setFocus();
            QApplication::processEvents();
        } else if (how == "enter") {
            // Enter both saves the note and gives up the focus, so that Space works as the pause
            // key again.
            h.press(Qt::Key_Return);
            QVERIFY(!note->hasFocus());
        } else {
            // Quitting leaves no time for a delayed write, so the note is looked for in the stored
            // ledger as well as in the one in memory.
            h.app->flush(); // what the window does on quitting
            QCOMPARE(runningOf(h.stored())->note, std::string("Sketches"));
        }
        QCOMPARE(runningOf(h.app->db())->note, std::string("Sketches"));
        QCOMPARE(note->text(), QStringLiteral("Sketches"));
    }

    // The field is reset only for another entry; but a note saved in the entry editor while
    // nobody types here is what the field then shows, and hiding or leaving it keeps it.
    void aNoteSavedInTheEditorIsNotWrittenBackByTheField() {
        AppHarness h(runningReview());
        h.activate();
        QLineEdit* note = h.view()->findChild<Hero*>("hero")->noteField();
        // The field gets the focus but no typing, so it has nothing of its own to save. That is
        // the state in which it has to take over a note saved elsewhere.
        note->setFocus();
        QApplication::processEvents();
        h.app->sheets().openEntryEditor(*runningOf(h.app->db()));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        QVERIFY(editor);
        type(editor->findChild<TextField*>("noteField"), QStringLiteral("From the editor"));
        editor->findChild<Button*>("saveButton")->click();
        QApplication::processEvents();
        QCOMPARE(runningOf(h.app->db())->note, std::string("From the editor"));
        QCOMPARE(note->text(), QStringLiteral("From the editor"));
        // A flush and the loss of focus are two moments at which a typed note is written, as
        // noteSaving() shows. Here nothing was typed, so neither may put the field's earlier,
        // empty text over the note from the editor.
        h.app->flush(); // hiding the window
        note->setFocus();
        h.view()->findChild<Hero*>("hero")->stopButton()->setFocus();
        QApplication::processEvents();
        QCOMPARE(runningOf(h.app->db())->note, std::string("From the editor"));
        QCOMPARE(runningOf(h.stored())->note, std::string("From the editor"));
    }

    void typingWhileTheClockTicksLosesNothing() {
        AppHarness h(runningReview());
        h.activate();
        QLineEdit* note = h.view()->findChild<Hero*>("hero")->noteField();
        note->setFocus();
        for (QChar c : QStringLiteral("steady")) {
            QTest::keyClick(note, c.toLatin1());
            // 400 ms is less than the save delay, but six keys take 2.4 seconds, which is more.
            // The clock is therefore redrawn several times while the field holds unsaved text, and
            // the redraw must not reset the field or drop a letter.
            h.advance(400); // the second hand moves between keys
        }
        QCOMPARE(note->text(), QStringLiteral("steady"));
        // The delay runs from the last key, so moving the clock by one whole delay more is enough
        // for the save to have happened.
        h.advance(Hero::NOTE_SAVE_DELAY_MS);
        QCOMPARE(runningOf(h.app->db())->note, std::string("steady"));
    }

    void aNoteTypedJustBeforeAnotherTaskStartsStaysWithItsEntry() {
        AppHarness h(runningReview());
        h.activate();
        type(h.view()->findChild<Hero*>("hero")->noteField(), QStringLiteral("half a thought"));
        // No time has passed since the last key, so the delayed save has not run. The note must be
        // written to e_run before the new entry takes over the field, or it would be lost or land
        // on the wrong entry.
        h.shell.emitCommand("pick", std::string("p_admin|"));
        QApplication::processEvents();
        // Held in a variable because both the entry found below and the one from runningOf point
        // into this ledger.
        const Db db = h.app->db();
        const Entry* first = db->entries.findWhere([](const Entry& e) { return e.id == "e_run"; });
        QCOMPARE(first->note, std::string("half a thought"));
        QCOMPARE(runningOf(db)->projectId, std::string("p_admin"));
        // The field now belongs to the new entry, which has no note, so it must be blank and not
        // carry the old text over.
        QCOMPARE(h.view()->findChild<Hero*>("hero")->noteField()->text(), QString());
    }

    void theMenuBarClockIsToldFactsOnlyWhenTheyChange() {
        AppHarness h(runningReview());
        h.shell.clearCalls();
        // A note is no part of what the menu bar shows, so this change of the ledger must send
        // nothing. The task's name is its label, so the rename below must send one call.
        h.app->actions().setNote("e_run", "a note");
        QCOMPARE(h.shell.callsOf("set_tray_timer").size(), std::size_t(0));
        h.app->actions().renameTask("t_review", "Design critique");
        QApplication::processEvents();
        const auto calls = h.shell.callsOf("set_tray_timer");
        // The log has not been cleared since the note was set, so a count of one also shows that
        // the note caused no late call while events were processed.
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(field(calls[0].args, "label"), QStringLiteral("Design critique"));
        h.app->actions().stop();
        // Stopping has its own command: the shell is told to clear the timer, not to show one that
        // has stopped.
        QCOMPARE(h.shell.callsOf("clear_tray_timer").size(), std::size_t(1));
    }

    void anUnlabelledEntryIsTrackingInTheMenuBar() {
        // The ledger has no projects or tasks, so p_gone leads nowhere and there is no name to
        // show. The menu bar and the page each fall back on a word of their own.
        AppHarness h(makeDb({}, {}, {entryOn("e_x", "p_gone", std::nullopt, today(14), std::nullopt)}));
        const auto calls = h.shell.callsOf("set_tray_timer");
        QVERIFY(!calls.empty());
        QCOMPARE(field(calls.back().args, "label"), QStringLiteral("Tracking"));
        QCOMPARE(h.view()->findChild<Hero*>("hero")->title(), QStringLiteral("Untitled"));
    }

    // ---- The native commands ----

    void nativeCommands_data() {
        // The column "expected" holds either an outcome word or, for a pick that works, the pair
        // "project|task" of the entry that should then be running.
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("toggle pauses") << true << "toggle"
                                       << ""
                                       << "paused";
        // With nothing running there is no entry to pause or resume and no task to choose for the
        // user, so the toggle brings the window forward instead.
        QTest::newRow("toggle with nothing running starts nothing") << false << "toggle"
                                                                    << ""
                                                                    << "focused";
        QTest::newRow("stop") << true << "stop"
                              << ""
                              << "stopped";
        QTest::newRow("pick a project alone") << true << "pick"
                                              << "p_admin|"
                                              << "p_admin|";
        QTest::newRow("pick a task") << false << "pick"
                                     << "p_client|t_invoice"
                                     << "p_client|t_invoice";
        // An entry needs a project, so a pick with nothing before the bar is ignored, even though
        // the task id exists.
        QTest::newRow("pick without a project") << false << "pick"
                                                << "|t_invoice"
                                                << "nothing";
    }
    void nativeCommands() {
        QFETCH(bool, running);
        QFETCH(QString, action);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        AppHarness h(running ? runningReview() : catalogue());
        h.shell.clearCalls();
        // An empty id in the table stands for a command that carries no id at all, and is passed
        // as an empty optional and not as an empty string.
        h.shell.emitCommand(action.toStdString(),
                            id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
        QApplication::processEvents();
        const Entry* now = runningOf(h.app->db());
        if (expected == "paused") {
            QVERIFY(now && isPaused(*now));
        } else if (expected == "focused") {
            QVERIFY(!now);
            QCOMPARE(h.shell.callsOf("focus_window").size(), std::size_t(1));
        } else if (expected == "stopped") {
            QVERIFY(!now);
        } else if (expected == "nothing") {
            QVERIFY(!now);
            // This row begins with no entries, so a count of zero shows that the command left
            // nothing behind, not even a finished entry.
            QCOMPARE(h.app->db()->entries.size(), std::size_t(0));
        } else {
            QVERIFY(now);
            // Rebuilds the pair in the form of the command's id. An entry without a task gives an
            // empty second part, as in "p_admin|".
            QCOMPARE(QString::fromStdString(now->projectId + "|" + now->taskId.value_or("")), expected);
            // The ledger began with one running entry. Two entries, with the new one running, mean
            // that the old one was ended and kept, not replaced.
            if (running) // starting stopped what ran
                QCOMPARE(h.app->db()->entries.size(), std::size_t(2));
        }
    }

    // ---- The project list ----

    void addingTheFirstProjectOpensItsRow() {
        // An empty ledger opens the walkthrough at start-up unless it has been seen, and that
        // would stand in the way of the box. The ledger from makeDb is shared and read-only, so a
        // copy is made to set the flag.
        auto empty = std::make_shared<Database>(*makeDb({}, {}, {}));
        empty->settings.walkthroughSeen = true;
        AppHarness h(empty);
        h.activate();
        TextField* box = h.view()->findChild<ProjectList*>("projectList")->newProjectField();
        QCOMPARE(box->placeholderText(), QStringLiteral("Type your first project here, then press Enter"));
        QVERIFY(box->hasFocus()); // the caret waits in the box on an empty ledger
        // The spaces around the name are there to be trimmed: the stored name must be "Garden".
        type(box, QStringLiteral("  Garden  "));
        h.press(Qt::Key_Return);
        QCOMPARE(h.app->db()->projects.size(), std::size_t(1));
        QCOMPARE(h.app->db()->projects[0].name, std::string("Garden"));
        QCOMPARE(box->text(), QString());
        QCOMPARE(box->placeholderText(), QStringLiteral("Add a new project"));
        // A row's button is named after what it will do, so "Collapse Garden" being found means
        // the new row is already open. The box for its first task is then at hand without another
        // click.
        QVERIFY(h.button("Collapse Garden"));
        QVERIFY(h.button<QLineEdit>("New task in Garden"));
        // The note has to be both visible and worded for this case, because a hidden EmptyNote may
        // also be among the child widgets.
        bool noTasksShown = false;
        for (QWidget* w : h.view()->findChild<ProjectList*>("projectList")->findChildren<QWidget*>())
            if (auto* note = dynamic_cast<EmptyNote*>(w))
                noTasksShown |= note->isVisible() && note->text() == QStringLiteral("No tasks yet.");
        QVERIFY(noTasksShown);

        QLineEdit* taskBox = h.button<QLineEdit>("New task in Garden");
        QCOMPARE(taskBox->placeholderText(), QStringLiteral("Add a task to Garden"));
        type(taskBox, QStringLiteral("Weeding"));
        h.press(Qt::Key_Return);
        QCOMPARE(h.app->db()->tasks.size(), std::size_t(1));
        QVERIFY(taskBox->hasFocus()); // ready for the next task
        QVERIFY(h.button("Start Weeding"));
        // One task is counted in the singular.
        QCOMPARE(h.view()->findChild<Section*>("projectsSection")->findChild<Label*>("sectionNote")->text(),
                 QStringLiteral("1 · 1 task"));
    }

    void namesStopAtOneHundredCharacters() {
        AppHarness h(catalogue());
        TextField* box = h.view()->findChild<ProjectList*>("projectList")->newProjectField();
        // Of 150 characters typed the field takes the first 100 and ignores the rest.
        type(box, QString(150, u'x'));
        QCOMPARE(box->text().size(), qsizetype(100));
    }

    void renaming_data() {
        QTest::addColumn<bool>("project");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("expected");
        // Each way of ending the edit is tried on a project and on a task, which makes ten rows.
        // The column "expected" is either the new name, trimmed, or the name from before.
        for (bool project : {true, false}) {
            const QString before = project ? "Client work" : "Design review";
            const char* kind = project ? "project" : "task";
            QTest::addRow("%s: Enter commits", kind) << project << "  Studio  "
                                                     << "enter"
                                                     << "Studio";
            QTest::addRow("%s: Escape cancels", kind) << project << "Studio"
                                                      << "escape" << before;
            QTest::addRow("%s: leaving commits", kind) << project << "Studio"
                                                       << "blur"
                                                       << "Studio";
            // A blank name is never stored. Leaving the field then closes it and keeps the old
            // name, while Enter, in the next row, does nothing and leaves the field open for a
            // name to be typed.
            QTest::addRow("%s: blank and leaving keeps the name", kind) << project << "   "
                                                                        << "blur" << before;
            QTest::addRow("%s: blank Enter does nothing", kind) << project << ""
                                                                << "enter" << before;
        }
    }
    void renaming() {
        QFETCH(bool, project);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, expected);
        AppHarness h(catalogue());
        h.activate();
        h.button("Expand Client work")->click();
        QApplication::processEvents();
        h.button(project ? "Rename Client work" : "Rename Design review")->click();
        QApplication::processEvents();
        // The field is taken from the focus and not looked up, so this also checks that pressing
        // Rename puts the caret into it.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(field);
        QCOMPARE(field->accessibleName(), QStringLiteral("New name"));
        QCOMPARE(field->text(), project ? QStringLiteral("Client work") : QStringLiteral("Design review"));
        // The old name is in the field to start with, so it is cleared first; otherwise the typed
        // text would join on to it. With "" typed the field simply stays empty.
        field->clear();
        QTest::keyClicks(field, typed);
        if (ending == "enter")
            h.press(Qt::Key_Return);
        else if (ending == "escape")
            h.press(Qt::Key_Escape);
        else {
            // The theme button serves only as another place for the focus, so that the edit ends
            // by being left.
            h.view()->findChild<Button*>("themeButton")->setFocus();
            QApplication::processEvents();
        }
        const std::string name = project ? h.app->db()->projects[0].name : h.app->db()->tasks[0].name;
        QCOMPARE(QString::fromStdString(name), expected);
        // The one case left out is Enter on a blank name, where the field is meant to stay open.
        // In the others the edit is over and the field must be gone.
        if (ending != "enter" || !typed.trimmed().isEmpty())
            QVERIFY(!field->isVisible());
    }

    void deleteConfirmation_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // The figures come from the ledger built in deleteConfirmation(): Client work has 1h, 1h
        // and 30m in three entries, and Admin has one of 15m, which also tries the singular "1
        // entry".
        QTest::newRow("a project with entries") << "Delete Client work"
                                                << "Delete “Client work”?"
                                                << "This will also delete 3 entries and 2h 30m of tracked "
                                                   "time. You can undo this for a few seconds "
                                                   "afterwards.";
        QTest::newRow("a project with one entry")
            << "Delete Admin"
            << "Delete “Admin”?"
            << "This will also delete 1 entry and 15m of tracked time. You can undo this for a few seconds "
               "afterwards.";
        QTest::newRow("a project without entries")
            << "Delete Garden"
            << "Delete “Garden”?"
            << "Nothing has been tracked against this project, so nothing else is affected.";
        // Deleting a task removes no time, so this text gives no figures and says what happens to
        // the entries instead.
        QTest::newRow("a task")
            << "Delete Invoices"
            << "Delete “Invoices”?"
            << "Any time tracked against this task is kept — those entries simply lose their "
               "task label.";
    }
    void deleteConfirmation() {
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, body);
        Db db = makeDb({makeProject("p_client", "Client work"), makeProject("p_admin", "Admin"),
                        makeProject("p_garden", "Garden")},
                       {makeTask("t_review", "p_client", "Design review"),
                        makeTask("t_invoice", "p_client", "Invoices")},
                       {entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
                        entryOn("e2", "p_client", Id("t_invoice"), today(10), today(11)),
                        entryOn("e3", "p_client", std::nullopt, today(11), today(11, 30)),
                        entryOn("e4", "p_admin", std::nullopt, today(12), today(12, 15))});
        AppHarness h(db);
        h.activate();
        // The "Invoices" row belongs to this project, so the project is opened before its delete
        // button is pressed.
        h.button("Expand Client work")->click();
        QApplication::processEvents();
        const Db before = h.app->db();
        h.button(target)->click();
        QApplication::processEvents();
        auto* sheet = h.app->sheets().host().as<DeleteConfirm>(Overlay::DeleteConfirm);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), title);
        QCOMPARE(sheet->bodyText(), body);
        QCOMPARE(sheet->findChild<Button*>("keepButton")->text(), QStringLiteral("Keep it"));

        sheet->findChild<Button*>("keepButton")->click();
        QApplication::processEvents();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::DeleteConfirm));
        // Db is a shared pointer, so this compares identity: after "Keep it" the app must still
        // hold the very same ledger, not an equal copy. The check after the deletion uses the same
        // comparison the other way round.
        QCOMPARE(h.app->db(), before);

        h.button(target)->click();
        QApplication::processEvents();
        h.app->sheets()
            .host()
            .as<DeleteConfirm>(Overlay::DeleteConfirm)
            ->findChild<Button*>("deleteButton")
            ->click();
        QApplication::processEvents();
        QVERIFY(h.app->db() != before);
        // Cuts the quoted name out of the title: “Delete “Admin”?” loses its first seven
        // characters and the question mark, which leaves the name in its curly quotes for the
        // toast's text.
        const QString name = title.mid(QStringLiteral("Delete ").size()).chopped(1);
        QCOMPARE(h.view()->findChild<UndoToast*>("undoToast")->label(), name + QStringLiteral(" deleted."));
        QVERIFY(h.view()->findChild<UndoToast*>("undoToast")->isVisible());
        h.view()->findChild<UndoToast*>("undoToast")->findChild<Button*>("undoButton")->click();
        QApplication::processEvents();
        // The undo brings back the tasks and entries that went with the project, so the three
        // lists are counted and not the projects alone.
        QCOMPARE(h.app->db()->projects.size(), before->projects.size());
        QCOMPARE(h.app->db()->tasks.size(), before->tasks.size());
        QCOMPARE(h.app->db()->entries.size(), before->entries.size());
        QVERIFY(!h.view()->findChild<UndoToast*>("undoToast")->isVisible());
    }

    // A restore replaces the ledger and the settings at one click, so its notice offers an
    // undo as a deletion's does, for as long.
    void aRestoreCanBeUndone_data() {
        // The column "then" says what follows the restore: undoing it, letting the offer run out,
        // or making another deletion that brings an offer of its own.
        QTest::addColumn<QString>("then");
        QTest::newRow("undo puts the earlier ledger back") << "undo";
        QTest::newRow("the offer runs out with the undo window") << "wait";
        QTest::newRow("a later offer takes its place") << "delete";
    }

    void aRestoreCanBeUndone() {
        QFETCH(QString, then);
        // The two ledgers differ in their projects, their entries and their style, so it can be
        // told which one is in force and whether the settings came along with the entries.
        auto mine = std::make_shared<Database>(
            *catalogue({entryOn("e_mine", "p_admin", std::nullopt, today(9), today(10))}));
        mine->settings.style = StyleChoice::Mono;
        auto backup =
            std::make_shared<Database>(*makeDb({makeProject("p_garden", "Garden")}, {},
                                               {makeEntry("e_garden", "p_garden", today(11), today(12))}));
        backup->settings.style = StyleChoice::Organiser;
        QTemporaryDir folder;
        QFile file(folder.filePath("backup.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The backup is written by the app's own serializer, so the import reads a file in the
        // form the app itself makes.
        file.write(QByteArray::fromStdString(
            serializeBackup(toBackup(backup, today(13), std::string("Europe/London")))));
        // Closing writes out what is still buffered; the import opens the file again by its path
        // and would otherwise find it short or empty.
        file.close();

        AppHarness h(mine);
        h.app->importFromPath(file.fileName());
        QApplication::processEvents();
        // The entry from the backup takes the first place because the restore replaces the ledger
        // and does not add to it.
        QCOMPARE(h.app->db()->entries.front().id, Id("e_garden"));
        UndoToast* toast = h.view()->findChild<UndoToast*>("undoToast");
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->label(), QStringLiteral("Restored 1 entry from the backup."));

        if (then == QLatin1String("undo")) {
            // One second before the window closes the offer must still work. The "wait" branch
            // goes the full length and finds it gone.
            h.advance(UNDO_WINDOW_MS - 1000);
            toast->findChild<Button*>("undoButton")->click();
            QApplication::processEvents();
            QCOMPARE(h.app->db()->entries.size(), std::size_t(1));
            QCOMPARE(h.app->db()->entries.front().id, Id("e_mine"));
            QVERIFY(h.app->db()->settings.style == StyleChoice::Mono);
            QCOMPARE(h.stored()->entries.front().id, Id("e_mine")); // stored at once
            // The restored ledger is not lost either: it is kept as a snapshot.
            const auto snapshots = h.repository->listBackups().value();
            // By now two snapshots are kept, and the one made by the undo is listed first.
            QCOMPARE(snapshots.size(), std::size_t(2));
            QVERIFY(QString::fromStdString(snapshots.front().id).endsWith(QStringLiteral("before-undo")));
        } else if (then == QLatin1String("wait")) {
            h.advance(UNDO_WINDOW_MS);
            QVERIFY(!toast->isVisible());
            QCOMPARE(h.app->db()->entries.front().id, Id("e_garden"));
        } else {
            // The restored ledger has a single entry, so this name finds just one button. Its
            // deletion makes a second offer while the first is still open.
            h.button("Delete this entry")->click();
            QApplication::processEvents();
            QCOMPARE(toast->label(), QStringLiteral("Entry deleted."));
            toast->findChild<Button*>("undoButton")->click();
            QApplication::processEvents();
            // The deletion is undone, and the restore's offer does not come back after it.
            QCOMPARE(h.app->db()->entries.front().id, Id("e_garden"));
            QVERIFY(!toast->isVisible());
        }
        // In all three branches the offer has ended, whether by being used or by running out, so
        // no notice may be left in the view state.
        QVERIFY(!h.viewState().notice);
    }

    void escapeClosesTheDeleteConfirmationEvenWhileTyping() {
        AppHarness h(catalogue());
        h.activate();
        h.button("Delete Admin")->click();
        QApplication::processEvents();
        QVERIFY(h.app->sheets().host().isOpen(Overlay::DeleteConfirm));
        h.press(Qt::Key_Escape);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::DeleteConfirm));
        // Closing has to clear the pending deletion as well as hide the sheet. An empty state here
        // means that nothing is still waiting for an answer.
        QVERIFY(std::holds_alternative<std::monostate>(h.viewState().confirmDelete));
    }

    // ---- Today's entries and the totals ----

    void todaysEntriesIncludeAnOvernightEntry() {
        // The four entries try the edges of the day: one runs over midnight, one ends exactly at
        // midnight, one lies wholly in yesterday, and one lies in today with a 15-minute break.
        Db db = catalogue({entryOn("e_night", "p_client", Id("t_review"), at(2026, 10, 7, 23), today(1)),
                           entryOn("e_midnight", "p_admin", std::nullopt, at(2026, 10, 7, 22), today(0)),
                           entryOn("e_old", "p_admin", std::nullopt, at(2026, 10, 7, 9), at(2026, 10, 7, 10)),
                           entryOn("e_day", "p_admin", std::nullopt, today(9), today(9, 45),
                                   {Break{today(9, 10), today(9, 25), std::string("Coffee"), nullptr}})});
        db = std::make_shared<Database>(*db);
        AppHarness h(db);
        EntryList* list = h.view()->findChild<EntryList*>("entryList");
        // Only the entry that ended at 10:00 yesterday is left out. The one ending at 00:00 is
        // still listed, although it adds no time to today.
        QCOMPARE(list->rowCount(), 3);
        QCOMPARE(h.view()->findChild<Section*>("entriesSection")->findChild<Label*>("sectionNote")->text(),
                 QStringLiteral("3"));
        // Latest start first; the overnight one shows its whole length.
        QCOMPARE(list->rowTexts(0).mid(0, 4), (QStringList{"09:00 – 09:45", "Admin", "", "30m"}));
        QCOMPARE(list->rowTexts(0).at(5), QStringLiteral("Paused 09:10 – 09:25 · Coffee · 15m"));
        QCOMPARE(list->rowTexts(1).mid(0, 4),
                 (QStringList{"23:00 – 01:00", "Design review", "· Client work", "2h"}));
        QCOMPARE(list->rowTexts(2).mid(0, 4), (QStringList{"22:00 – 00:00", "Admin", "", "2h"}));
        // Only today's part counts today; an entry ending at midnight adds nothing.
        QCOMPARE(h.view()->findChild<ProjectList*>("projectList")->figureOf("p_client"),
                 QStringLiteral("1h"));
        QCOMPARE(h.view()->findChild<ProjectList*>("projectList")->figureOf("p_admin"),
                 QStringLiteral("30m"));
        QCOMPARE(h.view()->findChild<Label*>("todayTotal")->text(), QStringLiteral("1h 30m"));
        QCOMPARE(h.view()->findChild<Totals*>("totals")->totalText(), QStringLiteral("1h 30m"));
        // The times are spoken without their dash, and the rows' numbers not at all.
        QStringList spoken;
        // Gathers the names that assistive software would read. isVisibleTo asks whether a widget
        // shows whenever the view does, so the result does not depend on the window being on
        // screen.
        for (const QWidget* w : h.view()->findChildren<QWidget*>())
            if (w->isVisibleTo(h.view()) && !w->accessibleName().isEmpty())
                spoken << w->accessibleName();
        QVERIFY(spoken.contains(QStringLiteral("23:00 01:00")));
        QVERIFY(!spoken.contains(QStringLiteral("23:00 – 01:00")));
        QVERIFY(!spoken.contains(QStringLiteral("1.")));
    }

    void aRunningEntryReadsNowUntilItStops() {
        AppHarness h(runningReview());
        QCOMPARE(h.view()->findChild<EntryList*>("entryList")->rowTexts(0).at(0),
                 QStringLiteral("13:30 – now"));
        // The running entry can be deleted like a finished one. It leaves the list at once, and
        // the toast stays only for the undo window.
        h.button("Delete this entry")->click();
        QApplication::processEvents();
        QCOMPARE(h.view()->findChild<EntryList*>("entryList")->rowCount(), 0);
        QCOMPARE(h.view()->findChild<UndoToast*>("undoToast")->label(), QStringLiteral("Entry deleted."));
        h.advance(UNDO_WINDOW_MS);
        QVERIFY(!h.view()->findChild<UndoToast*>("undoToast")->isVisible());
    }

    void totals_data() {
        QTest::addColumn<int>("period");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");
        // A project's line is name, share and time, and an indented line is a task with its time.
        // Today has 2h of 3h for Client work, hence 67%. Time on a task that is gone counts under
        // "(no task)", and time on a project that is gone under "(deleted project)".
        QTest::newRow("today") << 0
                               << QStringList{"Client work|67%|2h", "  Design review|1h", "  (no task)|1h",
                                              "(deleted project)|33%|1h", "  (no task)|1h"}
                               << "3h";
        QTest::newRow("week") << 1 << QStringList{"Client work|60%|3h", "  (no task)|2h",
                                                  "  Design review|1h", "(deleted project)|20%|1h",
                                                  "  (no task)|1h",     "Admin|20%|1h",
                                                  "  (no task)|1h"}
                              << "5h";
        // The five hours of 1 September come in only here. They lift Admin from 1h to 6h of 10h
        // and put it first, as rows run from the longest time to the shortest.
        QTest::newRow("all") << 2 << QStringList{"Admin|60%|6h",       "  (no task)|6h",
                                                 "Client work|30%|3h", "  (no task)|2h",
                                                 "  Design review|1h", "(deleted project)|10%|1h",
                                                 "  (no task)|1h"}
                             << "10h";
    }
    void totals() {
        QFETCH(int, period);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        // Monday 5 October starts the week; a task deleted since, and a project gone.
        Db db = catalogue({entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
                           entryOn("e2", "p_client", Id("t_deleted"), today(10), today(11)),
                           entryOn("e3", "p_gone", std::nullopt, today(11), today(12)),
                           entryOn("e4", "p_client", std::nullopt, at(2026, 10, 6, 9), at(2026, 10, 6, 10)),
                           entryOn("e5", "p_admin", std::nullopt, at(2026, 10, 5, 9), at(2026, 10, 5, 10)),
                           entryOn("e6", "p_admin", std::nullopt, at(2026, 9, 1, 9), at(2026, 9, 1, 14))});
        AppHarness h(db);
        // The number is the button's place: 0 is today, 1 is the week and 2 is all time. The array
        // periodName below has to keep the same order.
        h.view()->periodButtons()[std::size_t(period)]->click();
        QApplication::processEvents();
        // Opens each project's row, so that the task lines are part of the comparison too.
        for (const TotalRow& row : h.app->page().totals().rows)
            h.view()->findChild<Totals*>("totals")->setOpen(row.id, true);
        QCOMPARE(h.view()->findChild<Totals*>("totals")->lines(), lines);
        QCOMPARE(h.view()->findChild<Totals*>("totals")->totalText(), total);
        const QString periodName[] = {"Today", "This week", "All time"};
        QCOMPARE(h.view()->findChild<Label*>("issueLine")->text(),
                 QStringLiteral("№ 2026.10.08 · ") + periodName[period]);
        QVERIFY(h.view()->periodButtons()[std::size_t(period)]->isChecked());
    }

    // Rows are kept and given new words as the period changes: whatever way the table got
    // there, it reads as a table made afresh, and an open row stays open.
    void theTotalsReadAsNewAfterEveryPeriod_data() {
        // On 21 October, a Wednesday, the latest entry is almost two weeks old. Today and the week
        // are then empty, and the table has to pass from rows to no rows and back.
        QTest::addColumn<qint64>("now");
        QTest::newRow("time logged in every period") << qint64(AppHarness::defaultNow());
        QTest::newRow("nothing today or this week") << qint64(at(2026, 10, 21, 14, 30));
    }
    void theTotalsReadAsNewAfterEveryPeriod() {
        QFETCH(qint64, now);
        Db db = catalogue({entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
                           entryOn("e3", "p_gone", std::nullopt, today(11), today(12)),
                           entryOn("e4", "p_client", std::nullopt, at(2026, 10, 6, 9), at(2026, 10, 6, 10)),
                           entryOn("e5", "p_admin", std::nullopt, at(2026, 10, 5, 9), at(2026, 10, 5, 10)),
                           entryOn("e6", "p_admin", std::nullopt, at(2026, 9, 1, 9), at(2026, 9, 1, 14))});
        AppHarness h(db, now);
        h.view()->findChild<Totals*>("totals")->setOpen("p_admin", true);
        // The order is chosen to make each possible step between two different periods at least
        // once: 2 to 0, 0 to 1, 1 to 2, 2 to 1, 1 to 0 and 0 to 2.
        for (const int period : {2, 0, 1, 2, 1, 0, 2, 0}) {
            h.view()->periodButtons()[std::size_t(period)]->click();
            QApplication::processEvents();
            // processEvents leaves widgets given to deleteLater waiting when no event loop runs.
            // They are deleted here by hand, because findChildren below would otherwise still find
            // the buttons of rows that are gone.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The yardstick is a table built from nothing with the same open row. The kept table
            // has to read the same, so leftovers from an earlier period show up as a difference.
            ui::Totals fresh;
            fresh.setOpen("p_admin", true);
            fresh.setTable(h.app->page().totals());
            QCOMPARE(h.view()->findChild<Totals*>("totals")->lines(), fresh.lines());
            QCOMPARE(h.view()->findChild<Totals*>("totals")->totalText(), fresh.totalText());
            QStringList chevrons;
            for (QAbstractButton* b :
                 h.view()->findChild<Totals*>("totals")->findChildren<QAbstractButton*>())
                if (b->isVisible())
                    chevrons << b->accessibleName();
            QStringList expected;
            // A row's button is named after what it will do, so the one open row says "Collapse"
            // and the others say "Expand".
            for (const TotalRow& row : h.app->page().totals().rows)
                expected << (row.id == "p_admin" ? "Collapse " : "Expand ") +
                                QString::fromStdString(row.name);
            // Children are found in the order in which they were added to their parent, which need
            // not be the order of rows that are kept and reused, so both lists are sorted.
            chevrons.sort();
            expected.sort();
            QCOMPARE(chevrons, expected);
            QStringList notes;
            for (QWidget* w : h.view()->findChild<Totals*>("totals")->findChildren<QWidget*>())
                if (w->isVisible() && w->accessibleName() == QStringLiteral("No time logged in this period."))
                    notes << w->accessibleName();
            // The note must appear exactly once for an empty table and not at all beside rows. A
            // second copy would mean that an earlier one had been left behind.
            QCOMPARE(notes.size(), h.app->page().totals().rows.empty() ? 1 : 0);
        }
    }

    // ---- The time check ----

    void timeCheckModes_data() {
        // The mode follows from whether an entry is running and, if not, from how long ago the
        // last check was: 20 minutes count as a short silence, 3h 10m as an absence. From 14:30
        // these lead back to 14:10 and 11:20, the times in the headings.
        QTest::addColumn<bool>("running");
        QTest::addColumn<qint64>("lastCheckAgo");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("confirm") << true << qint64(20 * MINUTE) << "Time check · since 14:10"
                                 << "Still on Design review?"
                                 << ""
                                 << QStringList{"Yes, still on it", "Design review", "Nothing work-related",
                                                "Snooze 1h"};
        QTest::newRow("capture") << false << qint64(20 * MINUTE) << "Time check · since 14:10"
                                 << "What have you been doing?"
                                 << "Whatever you pick is logged from then until now, so nothing is lost."
                                 << QStringList{"Design review", "Invoices", "Nothing work-related",
                                                "Snooze 1h"};
        QTest::newRow("gap")
            << false << qint64(3 * HOUR + 10 * MINUTE) << "Time check · since 11:20"
            << "You've been away 3h 10m. What was that?"
            << "Picking one starts it now. The 3h 10m before this stays unaccounted — if you were "
               "working through it, put it on with Add time."
            << QStringList{"Design review", "Invoices", "Nothing work-related", "Snooze 1h"};
    }
    void timeCheckModes() {
        QFETCH(bool, running);
        QFETCH(qint64, lastCheckAgo);
        QFETCH(QString, heading);
        QFETCH(QString, headline);
        QFETCH(QString, line);
        QFETCH(QStringList, answers);
        Db db = running ? runningReview()
                        : catalogue({entryOn("e1", "p_client", Id("t_invoice"), today(9), today(10)),
                                     entryOn("e2", "p_client", Id("t_review"), today(10), today(11))});
        const Millis now = AppHarness::defaultNow();
        // The third argument is the moment of the last check, which makes the check due as soon as
        // the app starts.
        AppHarness h(db, now, now - lastCheckAgo);
        h.activate();
        NudgeCard* card = h.view()->findChild<NudgeCard*>("nudgeCard");
        QVERIFY(card->isVisible());
        QCOMPARE(card->heading(), heading);
        QCOMPARE(card->headline(), headline);
        QCOMPARE(card->line(), line);
        QStringList texts;
        for (Button* b : card->answers())
            texts << b->text();
        QCOMPARE(texts, answers);
        QCOMPARE(card->answers().last()->toolTip(), QStringLiteral("No prompts for an hour"));

        // Escape anywhere on the page dismisses it, even while typing.
        h.view()->findChild<ProjectList*>("projectList")->newProjectField()->setFocus();
        h.press(Qt::Key_Escape);
        QVERIFY(!card->isVisible());
        // Dismissing counts as having been asked: the present moment is stored as the last check,
        // so the next one is measured from here.
        QCOMPARE(readStoredMillis(*h.repository->items(), LAST_NUDGE_AT_KEY), std::optional<Millis>(now));
    }

    void escapeWithNoCheckLeavesTheScheduleAlone() {
        const Millis now = AppHarness::defaultNow();
        AppHarness h(catalogue(), now, now - 5 * MINUTE);
        h.activate();
        QVERIFY(!h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        // Start-up may have armed the shell already, so the number is taken before the key and
        // compared afterwards.
        const auto armed = h.shell.callsOf("arm_nudge").size();
        h.press(Qt::Key_Escape);
        // With no card showing, Escape has nothing to dismiss. Storing a new time here would put
        // off the next check each time the key was pressed.
        QCOMPARE(readStoredMillis(*h.repository->items(), LAST_NUDGE_AT_KEY),
                 std::optional<Millis>(now - 5 * MINUTE));
        QCOMPARE(h.shell.callsOf("arm_nudge").size(), armed);
    }

    void answeringACheck_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<qint64>("lastCheckAgo");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // In "expected", "run" is followed by the start and task of the entry now running, and
        // "stopped" by the end of e_run. A pick made at 14:30 takes effect from the check at
        // 14:10, so the minutes between are logged under the answer.
        QTest::newRow("a pick while running switches at the check")
            << true << qint64(20 * MINUTE) << "Invoices"
            << "run 14:10 t_invoice";
        QTest::newRow("a pick after a short silence claims it") << false << qint64(20 * MINUTE) << "Invoices"
                                                                << "run 14:10 t_invoice";
        // After 3h 10m the silence is too long to claim, so the new entry starts at 14:30 and the
        // time before it stays unaccounted.
        QTest::newRow("a pick after a long silence starts now")
            << false << qint64(3 * HOUR + 10 * MINUTE) << "Invoices"
            << "run 14:30 t_invoice";
        QTest::newRow("nothing work-related ends the running entry at the check")
            << true << qint64(20 * MINUTE) << "Nothing work-related"
            << "stopped 14:10";
        QTest::newRow("yes, still on it keeps it") << true << qint64(20 * MINUTE) << "Yes, still on it"
                                                   << "run 13:30 t_review";
    }
    void answeringACheck() {
        QFETCH(bool, running);
        QFETCH(qint64, lastCheckAgo);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        // The finished entry on Invoices is there so that the card offers that task. In
        // timeCheckModes(), where only Design review has been tracked, the running case does not
        // list it.
        Db db = running
                    ? catalogue({entryOn("e0", "p_client", Id("t_invoice"), today(9), today(10)),
                                 entryOn("e_run", "p_client", Id("t_review"), today(13, 30), std::nullopt)})
                    : catalogue({entryOn("e0", "p_client", Id("t_invoice"), today(9), today(10))});
        const Millis now = AppHarness::defaultNow();
        AppHarness h(db, now, now - lastCheckAgo);
        Button* chosen = nullptr;
        for (Button* b : h.view()->findChild<NudgeCard*>("nudgeCard")->answers())
            if (b->text() == answer)
                chosen = b;
        QVERIFY(chosen);
        chosen->click();
        QApplication::processEvents();
        QVERIFY(!h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        const Entry* run = runningOf(h.app->db());
        if (expected.startsWith("run")) {
            QVERIFY(run);
            QCOMPARE(QStringLiteral("run %1 %2")
                         .arg(QString::fromStdString(fmtTimeOfDay(run->start)),
                              QString::fromStdString(run->taskId.value_or(""))),
                     expected);
        } else {
            QVERIFY(!run);
            // Nothing is running any more, so the entry is found by its id and its end is read:
            // 14:10, the time of the check, and not the 14:30 of the click.
            const Entry* stopped =
                h.app->db()->entries.findWhere([](const Entry& e) { return e.id == "e_run"; });
            QCOMPARE(QStringLiteral("stopped ") + QString::fromStdString(fmtTimeOfDay(*stopped->end)),
                     expected);
        }
    }

    void snoozingSilencesChecksForAnHour() {
        const Millis now = AppHarness::defaultNow();
        AppHarness h(runningReview(), now, now - 20 * MINUTE);
        // Snooze is the last answer in each mode, as timeCheckModes() shows.
        h.view()->findChild<NudgeCard*>("nudgeCard")->answers().last()->click();
        QApplication::processEvents();
        // The setting is an optional within an optional, so value_or turns one that is absent into
        // an empty time. From 14:30 the snooze lasts until 15:30.
        QCOMPARE(h.app->db()->settings.nudge.snoozedUntil.value_or(std::nullopt),
                 std::optional<Millis>(now + HOUR));
        QVERIFY(!h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
    }

    // ---- The away card's answer ----

    void anAwayAnswerIsWrittenAgainstTheAbsenceAndSettlesTheCheck() {
        const Millis now = AppHarness::defaultNow();
        // A last check five minutes ago keeps the time check out of the way at the start, so the
        // away card can be tested by itself.
        AppHarness h(runningReview(), now, now - 5 * MINUTE);
        h.shell.idleSeconds = 15 * 60; // nobody at the keys since 14:15
        // It takes two polls to make an absence: the first sees 15 minutes without input, and the
        // second sees input again and fixes the end. Only then is there a period to ask about.
        h.advance(POLL_INTERVAL_MS);
        h.shell.idleSeconds = 0;
        h.advance(POLL_INTERVAL_MS);
        const std::optional<AwayPeriod> absence = h.app->idleWatch()->pending();
        QVERIFY(absence);
        QVERIFY(h.app->sheets().host().isOpen(Overlay::AwayCard));
        QVERIFY(std::holds_alternative<NudgeNone>(h.app->checkShowing()));

        IdleResolutionChoice choice;
        // Discarding takes the absence out of the running entry as a break with the label "Lunch".
        // The entry itself goes on and is not split or ended.
        choice.kind = IdleResolutionChoice::Kind::Discard;
        choice.label = "Lunch";
        h.app->actions().resolveAway(choice);
        QApplication::processEvents();
        QVERIFY(!h.app->idleWatch()->pending());
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::AwayCard));
        const Entry* run = runningOf(h.app->db());
        QCOMPARE(run->breaks.size(), std::size_t(1));
        QCOMPARE(run->breaks[0].from, absence->from);
        QCOMPARE(run->breaks[0].to, std::optional<Millis>(absence->to));
        QCOMPARE(run->breaks[0].label, std::optional<std::string>("Lunch"));
        // Acknowledged: a check that came due during the absence does not ask again.
        QCOMPARE(readStoredMillis(*h.repository->items(), LAST_NUDGE_AT_KEY),
                 std::optional<Millis>(h.clock.now()));
    }

    void onWakingTheNightIsAskedAboutBeforeTheTimeCheck() {
        const Millis now = AppHarness::defaultNow();
        AppHarness h(runningReview(), now, now - 5 * MINUTE);
        // One ordinary poll records the last moment at which someone was known to be there. The
        // absence has to begin at that moment.
        h.advance(POLL_INTERVAL_MS);
        // Asleep until nine the next morning: the wall clock moves, no timer runs.
        h.clock.set(at(2026, 10, 9, 9));
        // The last key was pressed five seconds before nine, so that is when the absence ended,
        // and not at the moment of waking.
        h.shell.idleSeconds = 5;
        // Moving the clock alone tells the app nothing; the absence is noticed only through the
        // call to woke() below.
        QVERIFY(!h.app->idleWatch()->pending());

        h.app->woke();
        // Before any timer has run: the absence is held, and the check that came due
        // during the night waits behind the away card instead of taking a pick.
        const std::optional<AwayPeriod> absence = h.app->idleWatch()->pending();
        QVERIFY(absence);
        QCOMPARE(absence->from, now + POLL_INTERVAL_MS);
        QCOMPARE(absence->to, at(2026, 10, 9, 9) - 5000);
        // The watch itself says that a check is due, while checkShowing() says none is to be
        // shown. The away card goes first because its answer settles the check too.
        QVERIFY(!std::holds_alternative<NudgeNone>(h.app->nudgeWatch()->mode()));
        QVERIFY(std::holds_alternative<NudgeNone>(h.app->checkShowing()));
        QApplication::processEvents();
        QVERIFY(h.app->sheets().host().isOpen(Overlay::AwayCard));
        QVERIFY(!h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        // Waking also has to move the page on to the new day, though no timer ran at midnight.
        QCOMPARE(h.view()->findChild<Label*>("issueLine")->text(), QStringLiteral("№ 2026.10.09 · Today"));
    }

    void anotherTimeZoneMovesTodayAndTheDaysChecksAreAskedOn() {
        // Thursday 14:30 in London is already Friday 03:30 on Kiritimati.
        const Millis now = AppHarness::defaultNow();
        Db db = runningReview();
        auto copy = std::make_shared<Database>(*db);
        // Day 5 is Friday, so on Thursday in London no check is asked, although the last one was
        // 20 minutes ago.
        copy->settings.nudge.activeDays = std::vector<double>{5}; // Fridays only
        // Quiet hours are removed because it is 03:30 in the other zone, and only the day should
        // decide here.
        copy->settings.nudge.quietFrom = Nullable<std::string>();
        copy->settings.nudge.quietTo = Nullable<std::string>();
        AppHarness h(copy, now, now - 20 * MINUTE);
        QCOMPARE(h.view()->findChild<Label*>("issueLine")->text(), QStringLiteral("№ 2026.10.08 · Today"));
        QVERIFY(std::holds_alternative<NudgeNone>(h.app->nudgeWatch()->mode()));

        {
            ScopedTimeZone kiritimati("Pacific/Kiritimati");
            h.app->timeZoneChanged();
            QApplication::processEvents();
            QCOMPARE(h.view()->findChild<Label*>("issueLine")->text(),
                     QStringLiteral("№ 2026.10.09 · Today"));
            // The same entry reads the times of the zone now in force.
            QCOMPARE(h.view()->findChild<EntryList*>("entryList")->rowTexts(0).at(0),
                     QStringLiteral("02:30 – now"));
            QVERIFY(!std::holds_alternative<NudgeNone>(h.app->nudgeWatch()->mode()));
            // The shell is armed for a check now, not for next Friday in London.
            const auto armed = h.shell.calls.back();
            QCOMPARE(armed.command, std::string("arm_nudge"));
            QVERIFY(armed.args.at("dueAtMs").to_number<double>() <= double(now));
        }
        h.app->timeZoneChanged();
        QApplication::processEvents();
        QCOMPARE(h.view()->findChild<Label*>("issueLine")->text(), QStringLiteral("№ 2026.10.08 · Today"));
    }

    // Every time of day on the page is written again in the zone now in force: Tokyo is eight
    // hours on from London, on the same day.
    void aZoneChangeRedrawsEveryTimeOfDay_data() {
        // The number picks the part of the page to be read, through the switch in the lambda shown
        // below.
        QTest::addColumn<int>("piece");
        QTest::addColumn<QString>("london");
        QTest::addColumn<QString>("tokyo");
        QTest::newRow("the running card")
            << 0 << QStringLiteral("Started 13:30") << QStringLiteral("Started 21:30");
        QTest::newRow("the coverage bar's gaps")
            << 1 << QStringLiteral("10:00–11:00") << QStringLiteral("18:00–19:00");
        QTest::newRow("the time check")
            << 2 << QStringLiteral("Time check · since 14:10") << QStringLiteral("Time check · since 22:10");
        QTest::newRow("the widget's time check") << 3 << QStringLiteral("Still on this? · since 14:10")
                                                 << QStringLiteral("Still on this? · since 22:10");
    }
    void aZoneChangeRedrawsEveryTimeOfDay() {
        QFETCH(int, piece);
        QFETCH(QString, london);
        QFETCH(QString, tokyo);
        const Millis now = AppHarness::defaultNow();
        // The hour between the first two entries is the gap the coverage bar lists first, and the
        // running entry serves the card and both forms of the time check.
        auto db = std::make_shared<Database>(*catalogue({
            entryOn("e_a", "p_admin", {}, today(9), today(10)),
            entryOn("e_b", "p_admin", {}, today(11), today(12)),
            entryOn("e_run", "p_client", Id("t_review"), today(13, 30), std::nullopt),
        }));
        db->settings.nudge.quietFrom = Nullable<std::string>();
        db->settings.nudge.quietTo = Nullable<std::string>();
        // The small widget shows in compact mode, so only its own row turns that on; the other
        // three read the full page.
        db->settings.compact = piece == 3;
        AppHarness h(db, now, now - 20 * MINUTE);
        // Looks the widget up again on each call, so the second reading is right even if the zone
        // change has built new widgets.
        const auto shown = [&]() -> QString {
            switch (piece) {
            case 0:
                return h.view()->findChild<Hero*>("hero")->startedLink()->text();
            case 1:
                // value(0) gives null for an empty list, so a missing gap yields an empty text and
                // a failed comparison instead of a read past the end.
                return h.view()->findChild<CoverageBar*>("coverageBar")->gapLinks().value(0)
                           ? h.view()->findChild<CoverageBar*>("coverageBar")->gapLinks()[0]->text()
                           : QString();
            case 2:
                return h.view()->findChild<NudgeCard*>("nudgeCard")->heading();
            default:
                return h.widget()->checkHeading() ? h.widget()->checkHeading()->text() : QString();
            }
        };
        QCOMPARE(shown(), london);
        // Lasts until the end of the test and then puts the former zone back, so the tests that
        // follow run in London time again.
        ScopedTimeZone tokyoTime("Asia/Tokyo");
        h.app->timeZoneChanged();
        QApplication::processEvents();
        QCOMPARE(shown(), tokyo);
    }

    void keepingTheAwayTimeLeavesTheEntryAsItWas() {
        const Millis now = AppHarness::defaultNow();
        AppHarness h(runningReview(), now, now - 5 * MINUTE);
        h.shell.idleSeconds = 15 * 60;
        h.advance(POLL_INTERVAL_MS);
        h.shell.idleSeconds = 0;
        h.advance(POLL_INTERVAL_MS);
        QVERIFY(h.app->idleWatch()->pending());
        const Db before = h.app->db();
        // A choice left as it is made means that the time is kept. The entry then gets no break,
        // but the answer still counts as a check, so the stored time moves up to the present.
        IdleResolutionChoice keep;
        h.app->actions().resolveAway(keep);
        QVERIFY(!h.app->idleWatch()->pending());
        QCOMPARE(runningOf(h.app->db())->breaks.size(), std::size_t(0));
        QCOMPARE(readStoredMillis(*h.repository->items(), LAST_NUDGE_AT_KEY),
                 std::optional<Millis>(h.clock.now()));
        QCOMPARE(h.app->db()->entries.size(), before->entries.size());
    }

    // ---- The coverage bar ----

    void coverageListsFourGapsAndCountsTheRest() {
        std::vector<Entry> entries;
        // Six entries of 30 minutes start on the hour from 8:00 to 13:00, which leaves a gap of 30
        // minutes after each of the first five.
        for (int i = 0; i < 6; ++i)
            entries.push_back(
                entryOn("e" + std::to_string(i), "p_admin", std::nullopt, today(8 + i), today(8 + i, 30)));
        AppHarness h(catalogue(entries));
        CoverageBar* bar = h.view()->findChild<CoverageBar*>("coverageBar");
        // 3h of 8h is 37.5%, which is rounded up to 38 here and in the value of the track below.
        QCOMPARE(bar->figures(), QStringLiteral("3h of 8h · 38%"));
        // Five gaps of 30 minutes make 2h 30m; four are listed and the fifth, 12:30 to 13:00, is
        // "+1 more". The hour from 13:30 until now is not counted, as no entry closes it.
        QCOMPARE(bar->gapTexts(), (QStringList{"2h 30m unaccounted:", "08:30–09:00", "09:30–10:00",
                                               "10:30–11:00", "11:30–12:00", "+1 more"}));
        QCOMPARE(bar->gapLinks().at(0)->toolTip(), QStringLiteral("Log what you were doing during this gap"));
        QCOMPARE(bar->findChild<QProgressBar*>("track")->value(), 38);
        bar->gapLinks().at(1)->click();
        QApplication::processEvents();
        QVERIFY(h.viewState().addingTime.open);
        // The second link stands for 09:30 to 10:00, and exactly this range has to reach the Add
        // time sheet.
        QCOMPARE(h.viewState().addingTime.range,
                 std::optional<CoverageGap>(CoverageGap{today(9, 30), today(10)}));
        QVERIFY(h.app->sheets().host().isOpen(Overlay::AddTime));
    }

    // ---- Start-up ----

    void anEmptyLedgerOpensTheWalkthroughAndSendsNoPicks() {
        // Passing null instead of a ledger starts the app with nothing to load, as on a first run.
        AppHarness h(nullptr);
        QVERIFY(h.app->sheets().host().isOpen(Overlay::Walkthrough));
        QVERIFY(h.app->sheets().host().isOpen(Overlay::Walkthrough));
        const auto picks = h.shell.callsOf("set_tray_picks");
        // The list of picks is still sent once, though empty, so the shell is told that there is
        // nothing to choose.
        QCOMPARE(picks.size(), std::size_t(1));
        QVERIFY(picks[0].args.at("picks").as_array().empty());
        // Closing the walkthrough marks it as seen in the settings, which is what keeps it from
        // opening on an empty ledger again.
        h.app->sheets().closeWalkthrough();
        QVERIFY(h.app->db()->settings.walkthroughSeen);
        QCOMPARE(h.shell.callsOf("notificationPermission").empty(), false);
    }

    void notificationPermissionIsAskedOncePerRun() {
        AppHarness h(catalogue());
        // Takes the count after start-up and checks that it does not grow. The two actions change
        // the ledger and the settings, and neither may lead to a second request.
        const auto asked = h.shell.callsOf("notificationPermission").size();
        QVERIFY(asked >= 1);
        h.app->actions().addProject("Another");
        h.app->actions().toggleTheme();
        QCOMPARE(h.shell.callsOf("notificationPermission").size(), asked);
    }

    void theThemeToggleGoesFromSystemToDark() {
        AppHarness h(catalogue());
        // The tooltip names the theme that a click will bring, not the one in force.
        QCOMPARE(h.view()->findChild<Button*>("themeButton")->toolTip(), QStringLiteral("Switch to dark"));
        h.view()->findChild<Button*>("themeButton")->click();
        QVERIFY(h.app->db()->settings.theme == ThemeChoice::Dark);
        QCOMPARE(h.view()->findChild<Button*>("themeButton")->toolTip(), QStringLiteral("Switch to light"));
        // The second click goes to Light and not back to following the system, so once used the
        // button moves between the two fixed themes.
        h.view()->findChild<Button*>("themeButton")->click();
        QVERIFY(h.app->db()->settings.theme == ThemeChoice::Light);
    }

    void theMastheadNamesTheKeysOfThisKeyboard() {
        AppHarness h(catalogue());
        QCOMPARE(h.view()->findChild<Button*>("compactButton")->toolTip(),
                 QStringLiteral("Shrink to a small window that stays on top (Ctrl+Alt+C)"));
        // The keys named here are the ones that keysOpenSettingsButNotFromAField() presses.
        QCOMPARE(h.view()->findChild<Button*>("settingsButton")->toolTip(),
                 QStringLiteral("Prompts, style, backup and everything else (Ctrl+,)"));
    }

    void keysOpenSettingsButNotFromAField() {
        AppHarness h(catalogue());
        h.activate();
        h.view()->findChild<ProjectList*>("projectList")->newProjectField()->setFocus();
        // With the caret in a text field the shortcut must stay without effect, so that it does
        // not take the user away from what is being typed.
        h.press(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Settings));
        // The theme button is only a place for the focus outside a text field; the same keys must
        // now work.
        h.view()->findChild<Button*>("themeButton")->setFocus();
        h.press(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(h.app->sheets().host().isOpen(Overlay::Settings));
        h.press(Qt::Key_Escape);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Settings));
    }
};

// Makes the main function, which creates the QApplication that widgets need and runs the slots.
// The .moc file is included after the class because the class is declared in a source file, and
// the code generated for Q_OBJECT has to see its full declaration.
QTEST_MAIN(AppTest)
#include "AppTest.moc"
