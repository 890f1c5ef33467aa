#include "AppHarness.h"

#include "domain/plans.h"
#include "domain/time.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/main/CoverageBar.h"
#include "ui/views/main/Hero.h"
#include "ui/views/main/ProjectList.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// Three projects, the first with two tasks, and three of today's entries.
Db ledger() {
    return makeDb(
        {makeProject("p_client", "Client work"), makeProject("p_admin", "Admin"),
         makeProject("p_garden", "Garden")},
        {makeTask("t_review", "p_client", "Design review"), makeTask("t_invoice", "p_client", "Invoices")},
        {entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
         entryOn("e2", "p_admin", std::nullopt, today(10), today(11)),
         entryOn("e3", "p_client", Id("t_invoice"), today(11), today(12))});
}

bool holds(const Db& db, const QString& kind, const std::string& id) {
    if (kind == "entry")
        return db->entries.findWhere([&](const Entry& e) { return e.id == id; }) != nullptr;
    if (kind == "task")
        return db->tasks.findWhere([&](const Task& t) { return t.id == id; }) != nullptr;
    return db->projects.findWhere([&](const Project& p) { return p.id == id; }) != nullptr;
}

/// The n-th visible button under `root` spoken as `name`.
QAbstractButton* spoken(QWidget* root, const QString& name, int n = 0) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible() && n-- == 0)
            return b;
    return nullptr;
}

/// Gives `b` the keyboard focus, then presses it with the mouse, as a person who tabbed
/// there and then clicked would.
void focusAndClick(QAbstractButton* b) {
    b->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace

class FocusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLondonTime(); }

    // A row is taken down while one of its buttons holds the keyboard focus: the program
    // lives on, the store no longer holds the item, and the focus lands in the row that took
    // its place, on the same control.
    void deletingWhatHoldsTheFocus_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("confirm"); // the sheet's button that carries it out, if any
        QTest::addColumn<QString>("heir");    // the control that has the focus afterwards
        QTest::newRow("an entry, by its row's bin") << "entry"
                                                    << "e3"
                                                    << "Delete this entry"
                                                    << ""
                                                    << "Delete this entry";
        QTest::newRow("an entry, from the editor") << "entry"
                                                   << "e3"
                                                   << "Edit this entry"
                                                   << "Delete"
                                                   << "Edit this entry";
        QTest::newRow("a task") << "task"
                                << "t_review"
                                << "Delete Design review"
                                << "Delete"
                                << "Delete Invoices";
        QTest::newRow("a project") << "project"
                                   << "p_admin"
                                   << "Delete Admin"
                                   << "Delete"
                                   << "Delete Garden";
        QTest::newRow("the last project") << "project"
                                          << "p_garden"
                                          << "Delete Garden"
                                          << "Delete"
                                          << "Delete Admin";
    }
    void deletingWhatHoldsTheFocus() {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, control);
        QFETCH(QString, confirm);
        QFETCH(QString, heir);
        AppHarness h(ledger());
        h.activate();
        h.button("Expand Client work")->click();
        QApplication::processEvents();
        QScrollBar* page = h.view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        const int scrolled = page->value();

        QAbstractButton* first = spoken(h.view(), control);
        QVERIFY(first);
        QPointer<QWidget> row = first->parentWidget();
        focusAndClick(first);
        if (!confirm.isEmpty()) {
            QAbstractButton* carry = nullptr;
            for (QAbstractButton* b : h.view()->findChildren<QAbstractButton*>())
                if (b->text() == confirm && b->isVisible() && b != first)
                    carry = b;
            QVERIFY(carry);
            focusAndClick(carry);
        }
        // Let every deferred deletion run.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();

        QVERIFY(!holds(h.app->db(), kind, id.toStdString()));
        h.app->flush();
        QVERIFY(!holds(h.stored(), kind, id.toStdString()));
        QVERIFY(!row);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->accessibleName(), heir);
        QCOMPARE(page->value(), scrolled);
    }

    // An answered time check goes away with the focus: it lands on the running timer's card
    // under it, and the page stays where it was.
    void answeringTheTimeCheckHandsTheFocusToTheTimer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("running");
        QTest::newRow("yes, still on it") << "Yes, still on it" << true;
        QTest::newRow("a pick") << "Admin" << true;
        QTest::newRow("nothing work-related") << "Nothing work-related" << false;
    }
    void answeringTheTimeCheckHandsTheFocusToTheTimer() {
        QFETCH(QString, answer);
        QFETCH(bool, running);
        Db db = ledger();
        auto doc = std::make_shared<Database>(*db);
        doc->entries = db->entries.filtered([](const Entry& e) { return e.id != "e3"; });
        Entry run = entryOn("e_run", "p_client", Id("t_review"), today(13), std::nullopt);
        doc->entries = List<Entry>([&] {
            auto refs = doc->entries.refs();
            refs.push_back(std::make_shared<const Entry>(run));
            return refs;
        }());
        const Millis now = AppHarness::defaultNow();
        AppHarness h(doc, now, now - 20 * MINUTE);
        h.view()->resize(880, 600);
        h.activate();
        emit h.view()->periodChosen(Period::All);
        QApplication::processEvents();
        QScrollBar* page = h.view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QVERIFY(h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        QAbstractButton* chosen = nullptr;
        for (Button* b : h.view()->findChild<NudgeCard*>("nudgeCard")->answers())
            if (b->text() == answer)
                chosen = b;
        QVERIFY(chosen);
        chosen->setFocus(Qt::TabFocusReason);
        const int scrolled = page->value();
        h.press(Qt::Key_Return);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.advance(30'000); // the totals are rebuilt
        QVERIFY(!h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        QCOMPARE(QApplication::focusWidget(), h.view()->findChild<Hero*>("hero"));
        QCOMPARE(page->value(), scrolled);
        QCOMPARE(findRunning(h.app->db()->entries) != nullptr, running);
    }

    // Filling the last gap through its link leaves no gap to go back to: the focus goes to
    // the timer's card, never into the field for a new project, where Space would type.
    void fillingTheLastGapHandsTheFocusToTheTimer_data() {
        QTest::addColumn<int>("gaps");
        QTest::newRow("the last gap") << 1;
        QTest::newRow("one of two") << 2;
    }
    void fillingTheLastGapHandsTheFocusToTheTimer() {
        QFETCH(int, gaps);
        std::vector<Entry> entries = {entryOn("e1", "p_admin", std::nullopt, today(8), today(12)),
                                      entryOn("e2", "p_admin", std::nullopt, today(13), today(14))};
        if (gaps == 2)
            entries.push_back(entryOn("e3", "p_admin", std::nullopt, today(6), today(7)));
        AppHarness h(makeDb({makeProject("p_admin", "Admin"), makeProject("p_garden", "Garden")}, {},
                            std::move(entries)));
        h.activate();
        QList<Button*> links = h.view()->findChild<CoverageBar*>("coverageBar")->gapLinks();
        QCOMPARE(links.size(), gaps);
        Button* link = links.last();
        const QString filled = link->text();
        link->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        auto* sheet = h.app->sheets().host().as<AddTimeSheet>(Overlay::AddTime);
        QVERIFY(sheet);
        sheet->findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_garden"));
        sheet->findChild<Button*>("addButton")->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Space);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::AddTime));
        QVERIFY(!h.view()->findChild<CoverageBar*>("coverageBar")->gapTexts().contains(filled));
        if (gaps == 1) {
            QCOMPARE(QApplication::focusWidget(), h.view()->findChild<Hero*>("hero"));
            // Space is the timer's again: nothing is typed anywhere.
            h.press(Qt::Key_Space);
            for (QLineEdit* field : h.view()->findChildren<QLineEdit*>())
                QVERIFY2(field->text().trimmed().isEmpty() || !field->hasFocus(),
                         qPrintable(field->accessibleName()));
        } else {
            // A gap left keeps the focus among the gaps.
            QVERIFY(
                h.view()->findChild<CoverageBar*>("coverageBar")->isAncestorOf(QApplication::focusWidget()));
        }
    }

    // A totals row is rebuilt whenever the figures move; its chevron keeps the focus.
    void theTotalsKeepTheFocusOnTheirRow() {
        Db db = ledger();
        auto doc = std::make_shared<Database>(*db);
        doc->entries = List<Entry>([&] {
            auto refs = doc->entries.refs();
            refs.push_back(std::make_shared<const Entry>(
                entryOn("e_run", "p_admin", std::nullopt, today(13), std::nullopt)));
            return refs;
        }());
        AppHarness h(doc);
        h.activate();
        QAbstractButton* chevron = spoken(h.view()->findChild<Totals*>("totals"), "Expand Admin");
        QVERIFY(chevron);
        chevron->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Collapse Admin"));
        const QString before = h.view()->findChild<Totals*>("totals")->totalText();
        h.advance(30 * MINUTE);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(h.view()->findChild<Totals*>("totals")->totalText() != before);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Collapse Admin"));
    }

    // A plan line deleted from its bin hands the focus to the next line's bin; the last one
    // hands it to the box a new line is written in.
    void aDeletedPlanLineHandsTheFocusOn() {
        Db db = ledger();
        auto doc = std::make_shared<Database>(*db);
        Plan plan;
        plan.id = "plan";
        plan.weekStart = planWeekOf(*doc, today(12));
        for (const char* text : {"Drawings", "Invoices"}) {
            PlanLine line;
            line.id = std::string("line_") + text;
            line.text = text;
            plan.lines.push_back(line);
        }
        doc->plans = List<Plan>(List<Plan>::Refs{std::make_shared<const Plan>(plan)});
        AppHarness h(doc);
        h.activate();
        spoken(h.view(), "Delete \"Drawings\"")->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Delete \"Invoices\""));
        h.press(Qt::Key_Return);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!planForWeek(*h.app->db(), plan.weekStart));
        QCOMPARE(QApplication::focusWidget(), h.plan()->findChild<LineForm*>("addForm")->textField());
    }

    // The notice dismissed from the keyboard: the focus goes to the next control down the
    // page, not round to the end of it, and the page stays put.
    void aDismissedNoticeHandsTheFocusDown() {
        AppHarness h(ledger());
        h.view()->resize(880, 600);
        h.activate();
        h.app->setNotice(QStringLiteral("Entry split in two."));
        QApplication::processEvents();
        QScrollBar* page = h.view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        const int scrolled = page->value();
        QAbstractButton* dismiss = spoken(h.view()->findChild<NoticeLine*>("noticeLine"), "Dismiss");
        QVERIFY(dismiss);
        dismiss->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QVERIFY(!h.view()->findChild<NoticeLine*>("noticeLine")->isVisible());
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused->isVisible());
        // The first control after the notice: the projects' new-project box (nothing runs).
        QCOMPARE(focused, h.view()->findChild<ProjectList*>("projectList")->newProjectField());
        QCOMPARE(page->value(), scrolled);
    }

    // Stopping the timer from its own button leaves the focus on the timer's card; "Undo"
    // on the toast gives it back to where the keyboard came from.
    void theTimerAndTheToastKeepTheFocusNearby() {
        Db db = ledger();
        auto doc = std::make_shared<Database>(*db);
        doc->entries = List<Entry>([&] {
            auto refs = doc->entries.refs();
            refs.push_back(std::make_shared<const Entry>(
                entryOn("e_run", "p_admin", std::nullopt, today(13), std::nullopt)));
            return refs;
        }());
        AppHarness h(doc);
        h.activate();
        h.view()->findChild<Hero*>("hero")->stopButton()->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QVERIFY(!findRunning(h.app->db()->entries));
        QCOMPARE(QApplication::focusWidget(), h.view()->findChild<Hero*>("hero"));

        QAbstractButton* bin = spoken(h.view(), "Delete this entry", 1);
        bin->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* heir = QApplication::focusWidget();
        QCOMPARE(heir->accessibleName(), QStringLiteral("Delete this entry"));
        h.view()
            ->findChild<UndoToast*>("undoToast")
            ->findChild<Button*>("undoButton")
            ->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QVERIFY(!h.view()->findChild<UndoToast*>("undoToast")->isVisible());
        QCOMPARE(h.app->db()->entries.size(), doc->entries.size());
        QCOMPARE(QApplication::focusWidget(), heir);
    }
};

QTEST_MAIN(FocusTest)
#include "FocusTest.moc"
