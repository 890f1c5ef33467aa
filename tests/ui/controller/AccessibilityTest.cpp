/*
 * Fills the real window with a big made-up ledger, opens its rows, cards and toasts, and fails if
 * a control that Tab can reach has no accessible name. largeLedger() builds the data, unnamed()
 * walks the Tab order as it stands, and unnamedAnywhere() also takes in hidden controls; both give
 * back descriptions, so an empty list is a pass. The one test runs twice, checks the page first,
 * then opens the sheets in turn and checks those. The walkthrough has to come last, as it stays
 * open for the final check of the page.
 */
#include "AppHarness.h"

#include "domain/plans.h"
#include "domain/time.h"
#include "ui/kit/Focus.h"
#include "ui/kit/Sheet.h"
#include "ui/views/away/IdlePrompt.h"

#include <QAbstractScrollArea>
#include <QAccessible>

#include <typeinfo>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// A large ledger: twenty projects of three tasks, years of entries, a busy today with
/// notes, pauses and hand-entered time, a running entry (or none) and a plan of six lines
/// this week (or last week's to carry over).
Db largeLedger(bool running, bool planThisWeek) {
    std::vector<Project> projects;
    std::vector<Task> tasks;
    std::vector<Entry> entries;
    for (int p = 0; p < 20; ++p) {
        const std::string pid = "p_" + std::to_string(p);
        projects.push_back(makeProject(pid, "Project " + std::to_string(p)));
        for (int t = 0; t < 3; ++t)
            tasks.push_back(makeTask(pid + "_t" + std::to_string(t), pid, "Task " + std::to_string(t)));
    }
    // One entry a week for ten years.
    for (int w = 0; w < 520; ++w) {
        // Twenty projects and three tasks share no factor, so the pairs run through all sixty
        // before one repeats: w = 0 is p_0_t0, w = 20 is p_0_t2.
        const std::string pid = "p_" + std::to_string(w % 20);
        // Subtracting a fixed number of milliseconds keeps each entry two hours long. w = 0 lands
        // on 1 October, w = 519 on a day 3640 days back.
        Entry e = makeEntry("old_" + std::to_string(w), pid, today(9) - (w + 1) * 7 * DAY,
                            today(11) - (w + 1) * 7 * DAY);
        e.taskId = pid + "_t" + std::to_string(w % 3);
        entries.push_back(e);
    }
    // Slots of forty minutes from 7:00 to 12:40 that never overlap, each with five minutes of
    // pause, all done before the running entry begins at 14:00.
    for (int h = 0; h < 6; ++h) {
        const std::string pid = "p_" + std::to_string(h);
        Entry e =
            makeEntry("today_" + std::to_string(h), pid, today(7 + h), today(7 + h, 40),
                      {Break{today(7 + h, 10), Nullable<Millis>(today(7 + h, 15)), std::string("tea"), {}}});
        e.taskId = pid + "_t0";
        e.note = "Note " + std::to_string(h);
        e.confidence = h % 2 ? Confidence::Recalled : Confidence::Logged;
        entries.push_back(e);
    }
    if (running) {
        Entry run = makeEntry("run", "p_1", today(14), std::nullopt);
        run.taskId = "p_1_t1";
        entries.push_back(run);
    }
    Db db = makeDb(std::move(projects), std::move(tasks), std::move(entries));
    auto doc = std::make_shared<Database>(*db);
    Plan plan;
    plan.id = "plan";
    plan.weekStart = planWeekOf(*doc, today(12)) - (planThisWeek ? 0 : 7 * DAY);
    for (int i = 0; i < 6; ++i) {
        PlanLine line;
        line.id = "line_" + std::to_string(i);
        line.text = "Line " + std::to_string(i);
        // The two remainders mix the kinds of line: 0 has neither project nor target, 1 and 5 have
        // both, 2 and 4 a target alone, 3 a project alone.
        if (i % 2)
            line.projectId = "p_" + std::to_string(i);
        if (i % 3)
            line.targetMs = (i + 1) * HOUR;
        plan.lines.push_back(line);
    }
    doc->plans = List<Plan>(List<Plan>::Refs{std::make_shared<const Plan>(plan)});
    return doc;
}

/// Where a control is, for the failure message: its kind, its hover text and its parents.
QString describe(QWidget* w) {
    QStringList chain;
    for (QWidget* p = w; p && chain.size() < 5; p = p->parentWidget())
        chain << QString::fromLatin1(typeid(*p).name());
    return chain.join(" < ") + QStringLiteral(" \"") + w->toolTip() + u'"';
}

/// The controls under `root` that Tab reaches and a screen reader would name nothing.
QStringList unnamed(QWidget* root) {
    QStringList out;
    for (QWidget* w : focusOrder(root)) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // Set DUMP_NAMES in the environment to print the class, role and name of the controls
        // while hunting for one that fails.
        if (qEnvironmentVariableIsSet("DUMP_NAMES") && a)
            qDebug() << w->metaObject()->className() << a->role() << a->text(QAccessible::Name);
        // A control with no accessible interface counts as unnamed, and so does a name made of
        // spaces.
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << describe(w);
    }
    return out;
}

/// The same for every control there is, shown or not: a screen reader lists hidden ones too.
QStringList unnamedAnywhere(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Left out are widgets Tab does not stop at, scroll areas, and widgets that pass their
        // focus on to a proxy.
        if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractScrollArea*>(w) || w->focusProxy())
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << describe(w);
    }
    return out;
}

// Counts Tab stops whether or not they have a name; the test uses it to be sure there was plenty
// to check.
int named(QWidget* root) {
    return int(focusOrder(root).size());
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLondonTime(); }

    // Every control the keyboard reaches, on the page and in every sheet, has a name a
    // screen reader can say; so has every control that is there but hidden.
    void everyControlHasAName_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("planThisWeek");
        QTest::newRow("running, with this week's plan") << true << true;
        QTest::newRow("idle, with last week's plan") << false << false;
    }
    void everyControlHasAName() {
        QFETCH(bool, running);
        QFETCH(bool, planThisWeek);
        const Millis now = today(14, 30);
        // The last check is stored as 14:10, twenty minutes before now; the nudge card is expected
        // on the page further down.
        AppHarness h(largeLedger(running, planThisWeek), now, now - 20 * MINUTE);
        h.view()->resize(880, 1200);
        for (int p = 0; p < 20; ++p)
            h.app->actions().toggleExpanded("p_" + std::to_string(p));
        emit h.view()->periodChosen(Period::All);
        QApplication::processEvents();
        // The list of buttons is taken before the first click, so buttons that a click brings in
        // are not clicked themselves.
        for (QAbstractButton* b : h.view()->findChild<Totals*>("totals")->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && b->accessibleName().startsWith("Expand"))
                b->click();
        QApplication::processEvents();
        h.app->setNotice(QStringLiteral("Entry split in two."));
        h.app->actions().deleteEntry("today_0"); // the undo toast
        if (planThisWeek)
            h.plan()->editLine("line_1");
        QApplication::processEvents();
        // These three guard against an empty success: with no card, no toast or a nearly bare
        // page, the name checks below would pass without having looked at much.
        QVERIFY(h.view()->findChild<NudgeCard*>("nudgeCard")->isVisible());
        QVERIFY(h.view()->findChild<UndoToast*>("undoToast")->isVisible());
        QVERIFY(named(h.view()) > 300);
        QCOMPARE(unnamed(h.view()), QStringList());
        QVERIFY2(unnamedAnywhere(h.view()).isEmpty(), qPrintable(unnamedAnywhere(h.view()).join(", ")));

        // today_0 was deleted above for its toast, so the editor gets the next entry.
        const Entry* entry = h.app->db()->entries.findWhere([](const Entry& e) { return e.id == "today_1"; });
        QVERIFY(entry);
        const std::vector<std::function<void()>> opens = {
            [&] { h.app->sheets().openEntryEditor(*entry); },
            [&] { h.app->sheets().openAddTime(); },
            [&] { h.app->sheets().openDeleteProject("p_3"); },
            [&] { h.app->sheets().openDeleteTask("p_3_t1"); },
            [&] { h.app->sheets().openSettings(); },
            [&] { h.app->sheets().openAnalysis(); },
            [&] { h.app->sheets().openGlossary(); },
            [&] { h.app->sheets().openWhatsNew(); },
            [&] { h.app->sheets().openStartAgain(); },
            [&] {
                MigrationReport report;
                report.entries = 3;
                report.skipped = {SkippedItem{"no start", boost::json::value()}};
                h.app->sheets().openImportReport(report);
            },
            [&] {
                // Built here by hand and given the view, so that the search for sheets below finds
                // it like the rest.
                auto* card =
                    new IdlePrompt(AwayPeriod{today(13), today(14), "today_1"}, std::string("Task 0"),
                                   {makeProject("p_0", "Project 0")}, h.app->db()->tasks, h.view());
                card->open();
            },
            [&] { h.app->sheets().openWalkthrough(); },
        };
        for (const auto& open : opens) {
            open();
            QApplication::processEvents();
            for (Sheet* sheet : h.view()->findChildren<Sheet*>()) {
                if (!sheet->isVisible())
                    continue;
                QVERIFY2(unnamed(sheet).isEmpty(),
                         qPrintable(sheet->title() + QStringLiteral(": ") + unnamed(sheet).join(", ")));
                QVERIFY2(unnamedAnywhere(sheet).isEmpty(), qPrintable(sheet->title() + QStringLiteral(": ") +
                                                                      unnamedAnywhere(sheet).join(", ")));
                // The prompt made by hand is deleted; the others are closed by their own mark, as
                // a user would, before the next one opens.
                if (auto* away = qobject_cast<IdlePrompt*>(sheet))
                    away->deleteLater();
                else
                    sheet->closeMark()->click();
            }
            QApplication::processEvents();
        }
        // The walkthrough's card is part of the page while it is open.
        QVERIFY(h.app->sheets().host().isOpen(Overlay::Walkthrough));
        QCOMPARE(unnamed(h.view()), QStringList());
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
