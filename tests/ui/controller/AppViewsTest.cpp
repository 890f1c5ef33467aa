// FakeShell has a member named emit, which Qt's keyword macro would rewrite: it comes first.
#include "support/FakeShell.h"

#include "AppHarness.h"

#include "domain/time.h"
#include "ui/kit/Messages.h"
#include "ui/views/analysis/Analysis.h"
#include "ui/views/away/IdlePrompt.h"
#include "ui/views/compact/Compact.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/plan/Plan.h"

#include "domain/exports.h"
#include "domain/plans.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

// A moment on the tests' day, 8 October 2026, a Thursday in the week that begins on Monday the
// 5th. The offset moves whole days: on(1, 0, 1) is one in the morning on the 9th, which is where
// an entry running past midnight ends.
Millis on(int hour, int minute = 0, int dayOffset = 0) {
    return at(2026, 10, 8 + dayOffset, hour, minute);
}

// An empty end makes the entry a running one. The tests that need a timer going pass
// `Nullable<Millis>()` and call the entry e_run.
Entry entryOf(const char* id, const char* project, Millis start, Nullable<Millis> end) {
    return makeEntry(id, project, start, end);
}

// The small document most tests start from: two projects, and one task that belongs to the first.
// The names matter to the checks, since cards and plan rows are compared by "Client work" and
// "Drawings" while the forms are filled in by id.
Db ledger(std::vector<Entry> entries = {}) {
    return makeDb({makeProject("p_a", "Client work"), makeProject("p_b", "Drawings")},
                  {makeTask("t_a1", "p_a", "Design review")}, std::move(entries));
}

// Selecting first makes the typed keys replace what the field holds. The keys go to the field
// itself, one by one, so its editing signals fire as for a person, which setText would not do. An
// empty text presses no key and leaves the old words standing, so this cannot clear a field.
void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Null when no entry has that id, which is how a deletion shows. The pointer leads into the
// document it was asked of, and saving, deleting or undoing puts another state in place, so look
// the entry up again after each such step instead of keeping the pointer.
const Entry* stored(const Db& db, const char* id) {
    return db->entries.findWhere([&](const Entry& e) { return e.id == id; });
}

// Reads the box out of a recorded "set_window_shape" call. It needs a call that carries a size:
// the first switch to the widget sends null there, and such a call has no object to read.
WindowBox boxOf(const FakeShell::Call& call) {
    const auto& s = call.args.at("size").as_object();
    const auto num = [&](const char* k) { return s.at(k).to_number<double>(); };
    return {num("x"), num("y"), num("width"), num("height")};
}

} // namespace

// Drives the whole app over a fake shell and a clock the test moves. Each test builds its own
// harness from a ledger, so none depends on what another left behind. The usual path is to open a
// sheet through sheets(), find its controls by object name, work them as a person would, let the
// event loop run, and then check both the document and what the view shows. A slot ending in _data
// supplies the rows for the test of the same name, which runs once for each row.
class AppViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of the tests. The checks compare wall-clock texts such as
    // "09:00" and "21 September" with moments in milliseconds, so the zone must not be that of the
    // machine running them.
    void initTestCase() { useLondonTime(); }

    void theEditorWritesTheWholeDraft() {
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(17))}));
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_1"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        QVERIFY(editor);
        // An end earlier in the day than the start belongs to the next day: 16:00 to 01:00 is
        // saved as nine hours, from the 8th to the 9th. Start and end are both changed, so a save
        // that wrote one field alone would fail here.
        typeInto(editor->findChild<TextField*>("startField"), QStringLiteral("16:00"));
        typeInto(editor->findChild<TextField*>("endField"), QStringLiteral("01:00"));
        editor->findChild<Button*>("saveButton")->click();
        QApplication::processEvents();
        const Entry* e = stored(h.app->db(), "e_1");
        QCOMPARE(e->start, on(16));
        QCOMPARE(e->end, Nullable<Millis>(on(1, 0, 1)));
        // A start or end typed by hand is remembered and not measured, so saving it marks the
        // entry as recalled.
        QVERIFY(e->confidence == Confidence::Recalled);
        QVERIFY(!h.viewState().editingEntry);
        QVERIFY(!h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor));
    }

    // Saving a start that lies ahead of the clock is not refused for a running entry: the start
    // becomes now, and the notice line has to say so, because the person typed 16:00 and will see
    // another time.
    void aRunningEntryMovedIntoTheFutureSaysSo() {
        AppHarness h(ledger({entryOf("e_run", "p_a", on(14), Nullable<Millis>())}));
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_run"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        typeInto(editor->findChild<TextField*>("startField"), QStringLiteral("16:00"));
        editor->findChild<Button*>("saveButton")->click();
        QApplication::processEvents();
        QCOMPARE(
            h.view()->findChild<NoticeLine*>("noticeLine")->text(),
            QStringLiteral("Start time moved to now \u2014 a running timer cannot start in the future."));
    }

    // Deletion from the sheet asks nothing further; the way back is the toast. The undo has to
    // restore the entry under its old id, which is what the last lookup relies on.
    void deletingFromTheEditorCanBeUndone() {
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(10))}));
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_1"));
        h.app->sheets()
            .host()
            .as<EntryEditor>(Overlay::EntryEditor)
            ->findChild<Button*>("deleteButton")
            ->click();
        QApplication::processEvents();
        QVERIFY(h.app->db()->entries.empty());
        QCOMPARE(h.view()->findChild<UndoToast*>("undoToast")->label(), QStringLiteral("Entry deleted."));
        h.view()->findChild<UndoToast*>("undoToast")->findChild<Button*>("undoButton")->click();
        QApplication::processEvents();
        QVERIFY(stored(h.app->db(), "e_1"));
    }

    // The split cuts the entry as the sheet shows it: edits typed before it are kept.
    void splittingCutsWhatTheSheetShows_data() {
        // The cut falls halfway between the times in the form. 09:00 to 13:00 is four hours and
        // parts at 11:00; 22:30 to 23:15 is 45 minutes and parts at 22:52:30, which reads as 22:52
        // because the text carries no seconds. A note goes to both halves, and without one the
        // expected text still ends in the space that stands before it.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("parts"); // "start-end note" of each entry afterwards
        QTest::newRow("the stored times") << "09:00"
                                          << "13:00"
                                          << "" << QStringList{"09:00-11:00 ", "11:00-13:00 "};
        QTest::newRow("times changed inside") << "10:00"
                                              << "12:00"
                                              << "" << QStringList{"10:00-11:00 ", "11:00-12:00 "};
        QTest::newRow("times moved past the stored end") << "22:30"
                                                         << "23:15"
                                                         << "" << QStringList{"22:30-22:52 ", "22:52-23:15 "};
        QTest::newRow("a note typed")
            << "09:00"
            << "13:00"
            << "Drawings" << QStringList{"09:00-11:00 Drawings", "11:00-13:00 Drawings"};
    }
    void splittingCutsWhatTheSheetShows() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, note);
        QFETCH(QStringList, parts);
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(13))}));
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_1"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        typeInto(editor->findChild<TextField*>("startField"), start);
        typeInto(editor->findChild<TextField*>("endField"), end);
        // With no note in the row the field is not touched at all, so that those rows test the
        // times alone.
        if (!note.isEmpty())
            typeInto(editor->findChild<TextField*>("noteField"), note);
        editor->findChild<Button*>("splitLink")->click();
        QApplication::processEvents();
        QStringList shown;
        for (const Entry& e : h.app->db()->entries)
            shown << QString::fromStdString(fmtTimeOfDay(e.start) + "-" + fmtTimeOfDay(*e.end) + " " +
                                            e.note);
        QCOMPARE(shown, parts);
        QCOMPARE(h.view()->findChild<NoticeLine*>("noticeLine")->text(),
                 QStringLiteral("Entry split in two."));
        QVERIFY(!h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor));
    }

    // A form nobody changed cuts the stored entry as it is, confidence and seconds kept; a
    // changed one is written first, which makes a logged entry recalled.
    void aSplitOfAnUnchangedFormKeepsTheEntry_data() {
        // The stored entry runs from 09:00:20.500 to 13:00:40.000, while the fields show whole
        // minutes. Typing "09:00" again therefore changes nothing and must not cost the 20.5
        // seconds. A typed note makes the entry recalled but leaves both times exact, and a typed
        // start of 10:00 drops the seconds of the start only: the end, not touched, keeps its 40.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<Millis>("start");
        QTest::addColumn<Millis>("end");
        QTest::newRow("untouched") << ""
                                   << "" << true << on(9) + 20'500 << on(13) + 40'000;
        QTest::newRow("the same start typed again") << "start"
                                                    << "09:00" << true << on(9) + 20'500 << on(13) + 40'000;
        QTest::newRow("a note typed") << "note"
                                      << "Drawings" << false << on(9) + 20'500 << on(13) + 40'000;
        QTest::newRow("a start typed") << "start"
                                       << "10:00" << false << on(10) << on(13) + 40'000;
    }
    void aSplitOfAnUnchangedFormKeepsTheEntry() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, logged);
        QFETCH(Millis, start);
        QFETCH(Millis, end);
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9) + 20'500, on(13) + 40'000)}));
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_1"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        if (field == "start")
            typeInto(editor->findChild<TextField*>("startField"), typed);
        else if (field == "note")
            typeInto(editor->findChild<TextField*>("noteField"), typed);
        editor->findChild<Button*>("splitLink")->click();
        QApplication::processEvents();
        const auto& entries = h.app->db()->entries;
        QCOMPARE(int(entries.size()), 2);
        // The same midpoint the app must arrive at, to the millisecond, an odd length being
        // rounded up. For the untouched entry the length is 14,419,500 ms, so the cut comes
        // 7,209,750 ms after the start, at 11:00:30.250. The first half ends exactly where the
        // second begins, with no gap or overlap between them.
        const Millis cut = start + (end - start + 1) / 2;
        QCOMPARE(entries.front().start, start);
        QCOMPARE(entries.front().end, Nullable<Millis>(cut));
        QCOMPARE(entries.back().start, cut);
        QCOMPARE(entries.back().end, Nullable<Millis>(end));
        const Confidence want = logged ? Confidence::Logged : Confidence::Recalled;
        QVERIFY(entries.front().confidence == want && entries.back().confidence == want);
    }

    // "9:5" is not a time the form accepts, so there is nothing to cut. The document must stay as
    // it was, and the sheet must stay open with the wrong text in it, so that the person can
    // correct it and not type it again.
    void aSplitThatCannotBeMadeLeavesTheSheetAsItWas() {
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(13))}));
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_1"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        typeInto(editor->findChild<TextField*>("startField"), QStringLiteral("9:5"));
        // Holding the old document through the click lets the comparison show that no other took
        // its place. The sheet is compared by pointer in the same way: closing it and opening a
        // fresh one would not pass.
        const Db before = h.app->db();
        editor->findChild<Button*>("splitLink")->click();
        QApplication::processEvents();
        QCOMPARE(h.app->db(), before);
        QCOMPARE(h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor), editor);
        QCOMPARE(editor->findChild<TextField*>("startField")->text(), QStringLiteral("9:5"));
    }

    void escapeClosesTheEditorEvenWhileTyping() {
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(10))}));
        h.activate();
        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_1"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        // The focus sits in a text field because that is the hard case: the field sees the key
        // first and must not keep Escape to itself.
        editor->findChild<TextField*>("noteField")->setFocus();
        h.press(Qt::Key_Escape);
        // The state says closed as soon as the key is handled; the sheet itself is looked for only
        // after the event loop has run.
        QVERIFY(!h.viewState().editingEntry);
        QApplication::processEvents();
        QVERIFY(!h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor));
    }

    // The gap runs from 10:03:27 to 10:41:05, which is 37 minutes and 38 seconds. The sheet drops
    // the seconds at both ends and offers 10:03 to 10:41, so the figure shown is 38m and the entry
    // written has exactly that length. It counts as manual and recalled, since no timer measured
    // it.
    void aGapIsFilledWithWholeMinutes() {
        AppHarness h(ledger());
        h.app->sheets().openAddTime(CoverageGap{on(10, 3) + 27'000, on(10, 41) + 5'000});
        auto* sheet = h.app->sheets().host().as<AddTimeSheet>(Overlay::AddTime);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Fill this gap"));
        QCOMPARE(sheet->durationFigure()->text(), QStringLiteral("38m"));
        sheet->findChild<DropDown*>("taskField")->setValue(QStringLiteral("t_a1"));
        sheet->findChild<Button*>("addButton")->click();
        QApplication::processEvents();
        QCOMPARE(h.app->db()->entries.size(), std::size_t(1));
        const Entry& e = h.app->db()->entries[0];
        QCOMPARE(e.start, on(10, 3));
        QCOMPARE(e.end, Nullable<Millis>(on(10, 41)));
        QCOMPARE(e.taskId, Nullable<Id>("t_a1"));
        QVERIFY(e.source == EntrySource::Manual);
        QVERIFY(e.confidence == Confidence::Recalled);
        QVERIFY(!h.viewState().addingTime.open);
    }

    // Follows one plan line from an empty week through adding, deleting and undoing. The entry of
    // two hours is there beforehand and in the same project as the line, so the new line has work
    // to count from the moment it is written.
    void thePlanWritesThisWeekAndDeletesWithAnUndo() {
        AppHarness h(ledger({entryOf("e_1", "p_b", on(9), on(11))}));
        PlanList* plan = h.plan();
        // isVisibleTo asks only whether something between the plan and the view hides it, so the
        // answer does not depend on the window being on the screen.
        QVERIFY(plan && plan->isVisibleTo(h.view()));
        // The first forty characters end inside the month's name, just far enough to pin the week
        // to the 5th while the rest of the wording stays free to change.
        QCOMPARE(plan->findChild<EmptyNote*>("emptyNote")->text().left(40),
                 QStringLiteral("Nothing written down for the week of 5 O"));
        typeInto(plan->findChild<LineForm*>("addForm")->textField(), QStringLiteral("Drawings"));
        plan->findChild<LineForm*>("addForm")
            ->findChild<DropDown*>("projectField")
            ->setValue(QStringLiteral("p_b"));
        typeInto(plan->findChild<LineForm*>("addForm")->findChild<TextField*>("hoursField"),
                 QStringLiteral("12"));
        // Return in the hours field sends the whole form, so no button is looked for.
        QTest::keyClick(plan->findChild<LineForm*>("addForm")->findChild<TextField*>("hoursField"),
                        Qt::Key_Return);
        QApplication::processEvents();
        const Millis week = planWeekOf(*h.app->db(), h.clock.now());
        const Plan* written = planForWeek(*h.app->db(), week);
        QVERIFY(written);
        QCOMPARE(written->lines.size(), std::size_t(1));
        QCOMPARE(written->lines[0].targetMs, Nullable<Millis>(12 * HOUR));
        QCOMPARE(plan->rows().size(), 1);
        QCOMPARE(plan->rows()[0]->words()->text(), QStringLiteral("Drawings"));
        // Two hours done against a target of twelve leaves 2 - 12 = -10, written with a true minus
        // sign (U+2212) and not a hyphen.
        QCOMPARE(plan->rows()[0]->findChild<Label*>("note")->text(),
                 QStringLiteral("of 12h \u00b7 \u221210h"));
        QCOMPARE(plan->findChild<Label*>("summaryLine")->text(),
                 QStringLiteral("Planned 12h \u00b7 On plan 2h"));

        plan->rows()[0]->findChild<Button*>("deleteButton")->click();
        QApplication::processEvents();
        QVERIFY(!planForWeek(*h.app->db(), week)); // the last line took the plan with it
        QCOMPARE(h.view()->findChild<UndoToast*>("undoToast")->label(), QStringLiteral("Line deleted."));
        h.view()->findChild<UndoToast*>("undoToast")->findChild<Button*>("undoButton")->click();
        QApplication::processEvents();
        QVERIFY(planForWeek(*h.app->db(), week));
        QCOMPARE(plan->rows().size(), 1);
    }

    // The earlier plan is for the week of 21 September, two weeks before the current one. The week
    // between has no plan, so the offer must reach back to the latest plan there is and not only
    // to last week's.
    void anEarlierPlanIsCarriedOver() {
        Db db = ledger();
        // The document is changed through a copy, here and in the other tests that need more than
        // ledger() gives. The copy has to be complete before the harness gets it, since the app
        // starts from it.
        auto withPlan = std::make_shared<Database>(*db);
        Plan earlier;
        earlier.id = "pl_old";
        earlier.weekStart = at(2026, 9, 21);
        PlanLine line;
        line.id = "l_old";
        line.text = "Drawings";
        line.projectId = Id("p_b");
        earlier.lines = {line};
        withPlan->plans = List<Plan>{earlier};
        AppHarness h(withPlan);
        PlanList* plan = h.plan();
        QCOMPARE(plan->findChild<Button*>("carryLink")->text(),
                 QStringLiteral("Carry over the plan from 21 September"));
        plan->findChild<Button*>("carryLink")->click();
        QApplication::processEvents();
        QCOMPARE(plan->rows().size(), 1);
        QVERIFY(planForWeek(*h.app->db(), at(2026, 10, 5)));
    }

    // Nothing of the full window is drawn over the widget; an undo offer still standing is
    // there again when the full window returns.
    void anUndoOfferWaitsForTheFullWindow() {
        AppHarness h(ledger(
            {entryOf("e_1", "p_a", on(9), on(10)), entryOf("e_run", "p_a", on(14), Nullable<Millis>())}));
        h.activate();
        h.app->actions().deleteEntry("e_1");
        QApplication::processEvents();
        // The same toast is followed through both switches. It is hidden in the widget and shown
        // again afterwards, never asked for a second time, and the clock is not moved in between,
        // so the offer cannot have run out meanwhile.
        UndoToast* toast = h.view()->findChild<UndoToast*>("undoToast");
        QVERIFY(toast->isVisible());
        h.app->intents().action(Intent::Compact)->trigger();
        QApplication::processEvents();
        QVERIFY(h.app->compact());
        QVERIFY(!toast->isVisible());
        h.app->intents().action(Intent::Compact)->trigger();
        QApplication::processEvents();
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->label(), QStringLiteral("Entry deleted."));
    }

    // Goes back and forth between the two shapes by four different controls: the keys, the
    // widget's button, the menu's command and the masthead's button. At each switch the box the
    // window has just had is remembered for the shape being left, and the box remembered for the
    // other shape is sent to the shell.
    void theWidgetTakesItsShapeAndGivesTheFullPageBack() {
        AppHarness h(ledger({entryOf("e_run", "p_a", on(14), Nullable<Millis>())}));
        h.activate();
        // The fake shell reports this as the window's present box. Clearing the calls leaves out
        // what starting up asked for, so the count below covers the switch alone.
        h.shell.box = {100, 80, 1760, 1880};
        h.shell.clearCalls();
        h.press(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(h.app->compact());
        QCOMPARE(h.view()->shows(), MainView::Shows::Compact);
        const auto shapes = h.shell.callsOf("set_window_shape");
        QCOMPARE(shapes.size(), std::size_t(1));
        QVERIFY(shapes[0].args.at("compact").as_bool());
        // The widget has not been used before, so there is no box to give it and the size goes out
        // as null.
        QVERIFY(shapes[0].args.at("size").is_null());
        // The widget measured itself and the window follows, 280 points wide.
        QTRY_VERIFY(!h.shell.callsOf("set_window_size").empty());
        const auto size = h.shell.callsOf("set_window_size").back();
        QCOMPARE(size.args.at("width").to_number<double>(), 280.0);
        const double height = size.args.at("height").to_number<double>();
        QVERIFY(height >= COMPACT_MIN_HEIGHT && height <= COMPACT_MAX_HEIGHT);

        // Back by the widget's own control, then again by the menu's command: the full page
        // returns to the box it was left in each time.
        h.advance(SHAPE_SETTLE_MS);
        h.shell.box = {2416, 96, 560, 2 * height};
        h.widget()->expandButton()->click();
        QApplication::processEvents();
        QVERIFY(!h.app->compact());
        // The extra parentheses around the box are needed: the preprocessor does not treat braces
        // as grouping, and the commas inside would be taken for further arguments of QCOMPARE.
        QCOMPARE(boxOf(h.shell.callsOf("set_window_shape").back()), (WindowBox{100, 80, 1760, 1880}));
        h.advance(SHAPE_SETTLE_MS);
        h.shell.box = {100, 80, 1760, 1880};
        h.shell.emitCommand("compact");
        QApplication::processEvents();
        QCOMPARE(boxOf(h.shell.callsOf("set_window_shape").back()), (WindowBox{2416, 96, 560, 2 * height}));
        h.advance(SHAPE_SETTLE_MS);
        h.view()
            ->findChild<Button*>("compactButton")
            ->click(); // hidden in this shape; the masthead's toggle is the same switch
        QApplication::processEvents();
        QCOMPARE(boxOf(h.shell.callsOf("set_window_shape").back()), (WindowBox{100, 80, 1760, 1880}));
        QCOMPARE(h.stored()->settings.window.full,
                 Maybe<Nullable<WindowBox>>(WindowBox{100, 80, 1760, 1880}));
    }

    // A backup saved in the widget shape restores into the window as it is: the full page
    // keeps drawing the full page, and the next switch remembers its box as the full one.
    void aBackupSavedInTheWidgetRestoresIntoTheShapeTheWindowIsIn() {
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(10))}));
        h.activate();
        auto saved = std::make_shared<Database>(*ledger({entryOf("e_9", "p_a", on(8), on(9))}));
        saved->settings.compact = true;
        saved->settings.style = StyleChoice::Mono;
        saved->settings.window.compact = Nullable<WindowBox>(WindowBox{2416, 96, 560, 258});
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("hourglen-backup.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(serializeBackup(toBackup(saved, on(9), std::nullopt))));
        // Closing writes out what the file object still buffers; the import below opens the path
        // for itself and must find the whole backup there.
        file.close();
        h.shell.box = {100, 80, 1760, 1880};
        h.shell.clearCalls();

        h.app->importFromPath(path);
        QApplication::processEvents();
        QVERIFY(!h.app->compact());
        QCOMPARE(h.view()->shows(), MainView::Shows::Full);
        QVERIFY(h.shell.callsOf("set_window_shape").empty());
        QVERIFY(h.stored()->settings.style == StyleChoice::Mono); // the backup's own settings
        // One entry, not two: the import replaces the ledger and does not add to it, so e_1 is
        // gone.
        QCOMPARE(h.stored()->entries.size(), std::size_t(1));

        // The first switch after the import joins both sources: the widget opens at the box from
        // the backup, and the box the window has now is kept as the full one.
        h.app->intents().action(Intent::Compact)->trigger();
        QApplication::processEvents();
        QCOMPARE(boxOf(h.shell.callsOf("set_window_shape").back()), (WindowBox{2416, 96, 560, 258}));
        QVERIFY(h.app->compact());
        QCOMPARE(h.app->db()->settings.window.full,
                 Maybe<Nullable<WindowBox>>(WindowBox{100, 80, 1760, 1880}));
        QCOMPARE(h.app->db()->settings.window.compact,
                 Maybe<Nullable<WindowBox>>(WindowBox{2416, 96, 560, 258}));
    }

    void theWidgetStartsWhereItWasLeftAndAnswersTheCheck() {
        Db db = ledger({entryOf("e_run", "p_a", on(14), Nullable<Millis>())});
        auto compact = std::make_shared<Database>(*db);
        compact->settings.compact = true;
        compact->settings.window.compact = Nullable<WindowBox>(WindowBox{2416, 96, 560, 258});
        // The last argument lies twenty minutes before the present, and the time check is already
        // standing when the widget opens.
        AppHarness h(compact, AppHarness::defaultNow(), AppHarness::defaultNow() - 20 * MINUTE);
        QCOMPARE(h.view()->shows(), MainView::Shows::Compact);
        const auto shapes = h.shell.callsOf("set_window_shape");
        QCOMPARE(shapes.size(), std::size_t(1));
        QCOMPARE(boxOf(shapes[0]), (WindowBox{2416, 96, 560, 258}));
        Compact* widget = h.widget();
        QVERIFY(widget->timeCheck()->isVisibleTo(widget));
        QVERIFY(widget->keepGoingButton());
        // The window ends at the question's height, not the remembered resting one.
        QTRY_COMPARE(h.shell.callsOf("set_window_size").back().args.at("height").to_number<double>(),
                     double(std::clamp(widget->measuredHeight(), COMPACT_MIN_HEIGHT, COMPACT_MAX_HEIGHT)));
        // Any answer will do here. Once it is given the question must go, and the widget returns
        // to its resting content.
        widget->pickButtons().at(0)->click();
        QApplication::processEvents();
        QVERIFY(!widget->timeCheck()->isVisibleTo(widget));
        // The widget's close puts the window away.
        widget->closeButton()->click();
        QCOMPARE(h.shell.callsOf("hideWindow").size(), std::size_t(1));
    }

    void inTheWidgetAnAbsenceWaitsAndTheCheckIsStillOffered() {
        Db db = ledger({entryOf("e_run", "p_a", on(9), Nullable<Millis>())});
        auto compact = std::make_shared<Database>(*db);
        compact->settings.compact = true;
        AppHarness h(compact, AppHarness::defaultNow(), AppHarness::defaultNow() - 20 * MINUTE);
        // An absence takes two polls to make: the first finds the shell idle for fifteen minutes,
        // the second finds the person back. Only then is there something pending to settle.
        h.shell.idleSeconds = 15 * 60.0;
        h.advance(POLL_INTERVAL_MS);
        h.shell.idleSeconds = 0;
        h.advance(POLL_INTERVAL_MS);
        QVERIFY(h.app->idleWatch()->pending());
        Compact* widget = h.widget();
        QVERIFY(widget->timeCheck()->isVisibleTo(widget));
        // The card may not exist yet or may exist hidden, and both are right in the widget. After
        // the switch it is looked up afresh, because it may only then have been made.
        auto* card = h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard);
        QVERIFY(!card || !card->isVisible()); // the widget draws no sheets
        // Back in the full window the card is there, and the page's check waits behind it.
        h.advance(SHAPE_SETTLE_MS);
        widget->expandButton()->click();
        QApplication::processEvents();
        card = h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard);
        QVERIFY(card && card->isVisible());
        QVERIFY(std::holds_alternative<NudgeNone>(h.app->checkShowing()));
    }

    void theAwayCardSettlesTheAbsence_data() {
        // The same closing mark settles both rows; the length of the absence decides what it does.
        // Fifteen minutes stay in the entry, which runs on, while 200 minutes end the entry at the
        // moment the person left.
        QTest::addColumn<int>("awayMinutes");
        QTest::addColumn<bool>("stops");
        QTest::newRow("a coffee keeps the time") << 15 << false;
        QTest::newRow("a long stretch ends the entry") << 200 << true;
    }

    void theAwayCardSettlesTheAbsence() {
        QFETCH(int, awayMinutes);
        QFETCH(bool, stops);
        AppHarness h(ledger({entryOf("e_run", "p_a", on(9), Nullable<Millis>())}));
        // Away from the keyboard, then back.
        h.shell.idleSeconds = awayMinutes * 60.0;
        h.advance(POLL_INTERVAL_MS);
        h.shell.idleSeconds = 0;
        h.advance(POLL_INTERVAL_MS);
        auto* card = h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard);
        QVERIFY(card);
        QVERIFY(card->isVisible());
        h.activate();
        h.press(Qt::Key_Escape); // no way out
        QVERIFY(h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard));
        // Taken as a copy before the click, because the card is gone by the time the end is
        // compared with it.
        const AwayPeriod absence = card->absence();
        card->closeMark()->click();
        QApplication::processEvents();
        QVERIFY(!h.app->idleWatch()->pending());
        const Entry* e = stored(h.app->db(), "e_run");
        QCOMPARE(e->end.has_value(), stops);
        if (stops)
            QCOMPARE(*e->end, absence.from);
        QVERIFY(!h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard));
    }

    // Moving the running entry's start into the absence and onto other work: the card that
    // asks again names what now runs, not what ran before the edit.
    void theAwayCardNamesTheWorkAsEditedDuringTheAbsence() {
        AppHarness h(ledger({entryOf("e_run", "p_a", on(9), Nullable<Millis>())}));
        h.shell.idleSeconds = 45 * 60.0;
        h.advance(POLL_INTERVAL_MS);
        h.shell.idleSeconds = 0;
        h.advance(POLL_INTERVAL_MS);
        auto* card = h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard);
        QVERIFY(card);
        // The entry has no task, so the card names its project.
        QCOMPARE(card->facts().what, std::string("Client work"));

        h.app->sheets().openEntryEditor(*stored(h.app->db(), "e_run"));
        auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
        QVERIFY(editor);
        editor->findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_b"));
        // The new start lies ten minutes into the absence, so part of the absence is still inside
        // the entry and the question still stands. It is typed to the minute, as the field takes
        // it.
        typeInto(editor->findChild<TextField*>("startField"),
                 QString::fromStdString(fmtTimeOfDay(card->absence().from + 10 * MINUTE)));
        editor->findChild<Button*>("saveButton")->click();
        QApplication::processEvents();
        QCOMPARE(stored(h.app->db(), "e_run")->projectId, std::string("p_b"));
        // The card is asked for again, since the one from before the edit may have been replaced.
        card = h.app->sheets().host().as<IdlePrompt>(Overlay::AwayCard);
        QVERIFY(card);
        QCOMPARE(card->facts().what, std::string("Drawings"));
    }

    // The sheet stays open while work starts elsewhere. The finished entry gives 2h; after the
    // refresh interval the running one has to be counted as well, which makes it 2h 1m without the
    // sheet being opened again.
    void theAnalysisSheetFollowsTheDocument() {
        AppHarness h(ledger({entryOf("e_1", "p_a", on(9), on(11))}));
        h.app->sheets().openAnalysis();
        auto* sheet = h.app->sheets().host().as<AnalysisSheet>(Overlay::Analysis);
        QVERIFY(sheet);
        QCOMPARE(sheet->figureValues().at(0)->text(), QStringLiteral("2h"));
        h.app->actions().startWork("p_b", std::nullopt);
        h.advance(ANALYSIS_REFRESH_MS);
        QCOMPARE(sheet->figureValues().at(0)->text(), QStringLiteral("2h 1m"));
        h.activate();
        sheet->findChild<Button*>("closeButton")->setFocus();
        h.press(Qt::Key_Escape);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Analysis));
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a .cpp, so
// the moc output has to be included after it, or the Q_OBJECT parts would be left undefined at
// link time.
QTEST_MAIN(AppViewsTest)
#include "AppViewsTest.moc"
