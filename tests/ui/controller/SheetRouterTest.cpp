/*
 * Drives the sheet router through a whole application built by AppHarness and checks what a user
 * would meet: which overlays are open, what they are about, and where scroll and focus end up. A
 * shared table pairs the way to open a sheet with the way to close it; one test takes its cases
 * singly by index, and the Escape test opens them together. The tests start from the same small
 * ledger of two projects, one task and two entries. A replaced sheet may be deleted after the call
 * that replaced it, so the tests that look for leftovers deliver deferred deletions first.
 */
#include "AppHarness.h"

#include "domain/catalogue.h"
#include "domain/time.h"
#include "ui/controller/Intents.h"
#include "ui/controller/SheetRouter.h"
#include "ui/views/analysis/Analysis.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/settings/Settings.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

// Times on one fixed date, so the entries and the gap between them line up exactly: today(10) is
// both the end of e1 and the start of the gap.
Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// Two projects, a task, and two finished entries today with a gap between them.
Db ledger() {
    // The entries run 09:00 to 10:00 and 11:00 to 12:00, which leaves 10:00 to 11:00 as the gap
    // that "Fill this gap" asks about. The second entry has no task, so the ledger holds both
    // forms.
    return makeDb({makeProject("p_client", "Client work"), makeProject("p_admin", "Admin")},
                  {makeTask("t_review", "p_client", "Design review")},
                  {entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
                   entryOn("e2", "p_admin", std::nullopt, today(11), today(12))});
}

// The id must be in the ledger, since the result of the search is dereferenced without a check.
// The reference belongs to the ledger's entry, so callers hand it straight on to the router.
const Entry& entry(const Db& db, const Id& id) {
    return *db->entries.findWhere([&](const Entry& e) { return e.id == id; });
}

/// A sheet as the router opens and closes it, and what the page's state says while it is open.
struct SheetCase {
    // Becomes the name of the test row, so it has to tell two cases of the same kind apart.
    const char* name;
    Overlay kind;
    std::function<void(App&)> open;
    // Filled with pointers to SheetRouter's member functions; std::function calls them on the
    // router it is given.
    std::function<void(SheetRouter&)> close;
    // Left empty for sheets that have nothing in the view state. Calling an empty std::function
    // throws, so it is tested before use.
    std::function<bool(const ViewState&)> about; ///< what the open sheet is about
};

// The rows that both the open-and-close test and the Escape test walk through, so a case added
// here is covered by both. Add time and the delete confirmation have two cases, since what they
// are about can differ while the overlay is the same.
const std::vector<SheetCase>& sheetCases() {
    // Built once, on first use, and constant from then on, so an index taken while the rows are
    // made still names the same case when the test runs.
    static const std::vector<SheetCase> cases = {
        {"the editor", Overlay::EntryEditor, [](App& a) { a.sheets().openEntryEditor(entry(a.db(), "e2")); },
         &SheetRouter::closeEntryEditor,
         [](const ViewState& s) { return s.editingEntry && s.editingEntry->id == "e2"; }},
        {"Add time", Overlay::AddTime, [](App& a) { a.sheets().openAddTime(); }, &SheetRouter::closeAddTime,
         [](const ViewState& s) { return s.addingTime.open && !s.addingTime.range; }},
        {"Fill this gap", Overlay::AddTime,
         [](App& a) {
             // Exactly the space between e1 and e2 in the ledger.
             a.sheets().openAddTime(CoverageGap{today(10), today(11)});
         },
         &SheetRouter::closeAddTime,
         [](const ViewState& s) {
             // With no range set the comparison is false, so this also fails if the sheet opened
             // as plain Add time.
             return s.addingTime.range == CoverageGap{today(10), today(11)};
         }},
        {"deleting a project", Overlay::DeleteConfirm,
         [](App& a) { a.sheets().openDeleteProject("p_admin"); }, &SheetRouter::closeDeleteConfirm,
         [](const ViewState& s) {
             // confirmDelete is a variant: monostate when nothing is being asked, otherwise the
             // record in question. get_if gives null for another alternative, so a task here fails
             // the check instead of being misread. Comparing the name shows that the project
             // itself was found from its id.
             const auto* p = std::get_if<Project>(&s.confirmDelete);
             return p && p->name == "Admin";
         }},
        {"deleting a task", Overlay::DeleteConfirm, [](App& a) { a.sheets().openDeleteTask("t_review"); },
         &SheetRouter::closeDeleteConfirm,
         [](const ViewState& s) {
             const auto* t = std::get_if<Task>(&s.confirmDelete);
             return t && t->id == "t_review";
         }},
        {"the settings",
         Overlay::Settings,
         [](App& a) { a.sheets().openSettings(); },
         &SheetRouter::closeSettings,
         {}},
        {"the analysis",
         Overlay::Analysis,
         [](App& a) { a.sheets().openAnalysis(); },
         &SheetRouter::closeAnalysis,
         {}},
        {"the import report", Overlay::ImportReport,
         [](App& a) {
             // The count is just a mark to recognise: if 3 comes back in the state, it is this
             // report that the sheet was given.
             MigrationReport report;
             report.entries = 3;
             a.sheets().openImportReport(report);
         },
         &SheetRouter::closeImportReport,
         [](const ViewState& s) { return s.importReport && s.importReport->entries == 3; }},
        {"the glossary",
         Overlay::Glossary,
         [](App& a) { a.sheets().openGlossary(); },
         &SheetRouter::closeGlossary,
         {}},
        {"what's new",
         Overlay::WhatsNew,
         [](App& a) { a.sheets().openWhatsNew(); },
         &SheetRouter::closeWhatsNew,
         {}},
        {"starting again",
         Overlay::StartAgain,
         [](App& a) { a.sheets().openStartAgain(); },
         &SheetRouter::closeStartAgain,
         {}},
        {"the walkthrough",
         Overlay::Walkthrough,
         [](App& a) { a.sheets().openWalkthrough(); },
         &SheetRouter::closeWalkthrough,
         {}},
    };
    return cases;
}

// Checks the four parts of the state that the table's about functions read. A sheet that closes
// but leaves its subject behind is caught here even though its overlay is gone.
bool nothingAbout(const ViewState& s) {
    return !s.editingEntry && !s.addingTime.open && std::holds_alternative<std::monostate>(s.confirmDelete) &&
           !s.importReport;
}

} // namespace

class SheetRouterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the local times in these tests mean the
    // same on a machine set to another zone.
    void initTestCase() { useLondonTime(); }

    // Each sheet opens over the page and closes again. Whether it is open is the overlay
    // host's answer, and what it is about is read off the sheet itself.
    void eachSheetOpensAndCloses_data() {
        QTest::addColumn<int>("index");
        // The row carries an index because an int goes through the test table as it is, where a
        // SheetCase would first have to be registered as a metatype.
        for (std::size_t i = 0; i < sheetCases().size(); ++i)
            QTest::newRow(sheetCases()[i].name) << int(i);
    }
    void eachSheetOpensAndCloses() {
        QFETCH(int, index);
        const SheetCase& c = sheetCases()[std::size_t(index)];
        AppHarness h(ledger());
        SheetRouter& router = h.app->sheets();
        QSignalSpy changed(&router, &SheetRouter::changed);

        c.open(*h.app);
        // Lets queued events run, so that visibility is judged after the sheet has settled.
        QApplication::processEvents();
        QVERIFY(router.isOpen(c.kind));
        QVERIFY(h.app->sheets().host().widget(c.kind)->isVisible());
        // Goes through the kinds from 0 to OVERLAY_COUNT - 1 and expects open for the one asked
        // for and closed for the others, so a sheet that brings up a second one fails too.
        for (int k = 0; k < OVERLAY_COUNT; ++k)
            QCOMPARE(router.isOpen(Overlay(k)), Overlay(k) == c.kind);
        if (c.about)
            QVERIFY(c.about(h.viewState()));
        // The spy's count runs on through the test: one signal for opening makes 1 here, and one
        // more for closing makes 2 below. A router that announced a step twice would fail.
        QCOMPARE(changed.count(), 1);

        c.close(router);
        QApplication::processEvents();
        QVERIFY(!router.isOpen(c.kind));
        // Closing has to clear the state as well as the overlay.
        QVERIFY(nothingAbout(h.viewState()));
        QCOMPARE(changed.count(), 2);
    }

    // A sheet opened while one of its kind is open takes its place.
    void aSecondSheetOfAKindReplacesTheFirst() {
        AppHarness h(ledger());
        h.app->sheets().openEntryEditor(entry(h.app->db(), "e1"));
        // A QPointer turns null when its widget is destroyed, which is how the test can ask about
        // the old sheet without touching a dangling pointer.
        QPointer<QWidget> first = h.app->sheets().host().widget(Overlay::EntryEditor);
        h.app->sheets().openEntryEditor(entry(h.app->db(), "e2"));
        // Widgets given to deleteLater() wait for a DeferredDelete event, which processEvents()
        // does not deliver; sending those events here makes the old sheet go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // The search covers the whole window, so an old editor that was hidden but kept would be
        // counted as well.
        QCOMPARE(h.view()->findChildren<EntryEditor*>().size(), 1);
        QCOMPARE(h.viewState().editingEntry->id, Id("e2"));
    }

    // Settings asked for while they are open stay as they are: the same sheet, its scroll
    // and its focus; asked for by the update check, they show the updates group.
    void settingsAskedForAgainStayAsTheyAre_data() {
        QTest::addColumn<int>("intent");
        QTest::addColumn<bool>("toUpdates");
        // Both rows start from open settings. The flag says whether the second request is expected
        // to move the scroll or leave it.
        QTest::newRow("the settings key again") << int(Intent::Settings) << false;
        QTest::newRow("the update check") << int(Intent::CheckForUpdates) << true;
    }
    void settingsAskedForAgainStayAsTheyAre() {
        QFETCH(int, intent);
        QFETCH(bool, toUpdates);
        AppHarness h(ledger());
        // Small enough that the body of the settings overflows; the check on the scroll bar's
        // maximum below depends on it.
        h.view()->resize(880, 600);
        // QApplication::focusWidget() is null unless one of the application's windows is active,
        // so the focus checks need this first.
        h.activate();
        h.app->intents().action(Intent::Settings)->trigger();
        QApplication::processEvents();
        QPointer<QWidget> sheet = h.app->sheets().host().widget(Overlay::Settings);
        QVERIFY(sheet);
        auto* scroll = sheet->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        // Moves the focus on from where opening the sheet put it. Otherwise a sheet that was
        // rebuilt and focused afresh could look the same as one left alone.
        h.press(Qt::Key_Tab);
        h.press(Qt::Key_Tab);
        // A third of the way down is neither the top nor the end, so a jump to either shows. With
        // a maximum of 300 the body stands at 100.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 3);
        const int scrolled = scroll->verticalScrollBar()->value();
        QPointer<QWidget> focused = QApplication::focusWidget();
        QVERIFY(focused && sheet->isAncestorOf(focused));

        h.app->intents().action(Intent(intent))->trigger();
        QApplication::processEvents();
        // If the request had replaced the sheet, this destroys the old one, and the QPointer
        // checked next is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sheet);
        QCOMPARE(h.app->sheets().host().widget(Overlay::Settings), sheet.data());
        QCOMPARE(h.view()->findChildren<SettingsSheet*>().size(), 1);
        QCOMPARE(QApplication::focusWidget(), focused.data());
        // The settings key must leave the scroll where it was; the update check may move it and
        // goes on to the heading.
        if (!toUpdates) {
            QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
            return;
        }
        // The group's heading is at the top of the body, or the body is scrolled to its end.
        const QWidget* heading = static_cast<SettingsSheet*>(sheet.data())->versionHeading();
        // The heading's corner in the viewport's own coordinates: 0 is exactly at the top edge,
        // and a negative value means it has been scrolled out of sight.
        const int top = heading->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        // A group near the end of the body may not reach the top. With a heading at 700 and a
        // maximum of 900, top is 0; with the heading at 1000 the scroll stops at 900, top is 100,
        // and that is accepted because the body can go no further.
        QVERIFY2(top == 0 || (top > 0 &&
                              scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->maximum()),
                 qPrintable(QString::number(top)));
    }

    // The update check asked for with the settings closed opens them at the updates group.
    void theUpdateCheckOpensTheSettingsAtTheUpdates() {
        AppHarness h(ledger());
        h.view()->resize(880, 600);
        h.activate();
        h.app->intents().action(Intent::CheckForUpdates)->trigger();
        QApplication::processEvents();
        auto* sheet = h.app->sheets().host().as<SettingsSheet>(Overlay::Settings);
        QVERIFY(sheet);
        auto* scroll = sheet->findChild<QScrollArea*>();
        // A value above 0 shows that the request scrolled the new sheet; one merely opened at its
        // top would fail.
        QVERIFY(scroll && scroll->verticalScrollBar()->value() > 0);
        const int top = sheet->versionHeading()->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        QVERIFY2(top == 0 || (top > 0 &&
                              scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->maximum()),
                 qPrintable(QString::number(top)));
    }

    // Escape closes the editor, Add time, the settings, the analysis and the delete
    // confirmation; the other sheets close by their own buttons.
    void escapeClosesOnlyTheSheetsThatCloseWithIt() {
        AppHarness h(ledger());
        SheetRouter& router = h.app->sheets();
        // Sheets of different kinds can be open together, while the two cases of Add time and of
        // the delete confirmation replace one another. Nine kinds are therefore open when Escape
        // is tried.
        for (const SheetCase& c : sheetCases())
            if (c.kind != Overlay::Walkthrough)
                c.open(*h.app);
        // One call has to close all five of the kinds listed next, not just the topmost.
        router.closeOnEscape();
        for (const Overlay kind : {Overlay::EntryEditor, Overlay::AddTime, Overlay::Settings,
                                   Overlay::Analysis, Overlay::DeleteConfirm})
            QVERIFY(!router.isOpen(kind));
        for (const Overlay kind :
             {Overlay::ImportReport, Overlay::Glossary, Overlay::WhatsNew, Overlay::StartAgain})
            QVERIFY(router.isOpen(kind));
    }

    // The confirmation deletes what it asked about, named as it was when it asked.
    void deletingAProjectNamesItAsAsked() {
        AppHarness h(ledger());
        h.app->sheets().openDeleteProject("p_client");
        // Renamed while the question is on screen. The ledger now says "Clients", but the undo
        // label checked below must still say "Client work", the name in the question.
        h.app->actions().renameProject("p_client", "Clients");
        h.app->sheets().confirmDelete();
        QVERIFY(!h.app->sheets().isOpen(Overlay::DeleteConfirm));
        QVERIFY(!projectById(*h.app->db(), "p_client"));
        QCOMPARE(h.app->holder().undoState()->label, std::string("\u201cClient work\u201d deleted."));
    }

    // The analysis is saved as the exports are: the save dialog, the file, the line that says where.
    void theAnalysisIsSavedThroughTheSaveDialog() {
        AppHarness h(ledger());
        h.app->sheets().openAnalysis();
        auto* sheet = h.app->sheets().host().as<AnalysisSheet>(Overlay::Analysis);
        QVERIFY(sheet);
        const QString saved = QStringLiteral("Saved time-analysis.md in Documents.");
        // isVisibleTo(sheet) asks whether the label would show if the sheet did, so the answer
        // does not depend on the window being on screen.
        const auto lineShown = [&] {
            for (Label* label : sheet->findChildren<Label*>())
                if (label->text() == saved && label->isVisibleTo(sheet))
                    return true;
            return false;
        };
        // What the fake save dialog will answer. The line shown afterwards keeps just the file
        // name and its folder, "time-analysis.md" in "Documents".
        h.shell.savePath = std::string("/home/me/Documents/time-analysis.md");
        sheet->save();
        QCOMPARE(h.shell.callsOf("showSaveDialog").size(), std::size_t(1));
        QCOMPARE(h.shell.files.at(*h.shell.savePath), sheet->model().pack());
        QVERIFY(lineShown());

        // No path stands for a dialog that was cancelled. The second save must also take down the
        // line left by the first, or it would seem to have saved again.
        h.shell.savePath.reset();
        sheet->save();
        QVERIFY(!lineShown());
    }
};

// Makes a main() with a QApplication, which widgets need. The class lives in a .cpp file, so its
// moc output is included after it.
QTEST_MAIN(SheetRouterTest)
#include "SheetRouterTest.moc"
