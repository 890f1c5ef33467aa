/*
 * Checks three widgets that turn data into rows: ProjectList, EntryList and Totals. The tests
 * build a few projects, tasks, entries or totals by hand, pass them in through setInputs or
 * setTable, and read the rows back through the widgets' text methods or find buttons by accessible
 * name. What ProjectList and EntryList ask for comes out as signals, mostly gathered as strings so
 * that a wrong id or an extra signal shows up in one comparison. ProjectList is told which rows
 * are open, whereas Totals opens a row itself when its chevron is clicked.
 */
#include "ui/views/main/EntryList.h"
#include "ui/views/main/ProjectList.h"
#include "ui/views/main/Totals.h"

#include "ui/kit/Primitives.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

// Lets a whole table be a column in the data of totalsShowAPeriod.
Q_DECLARE_METATYPE(hourglen::ui::TotalsTable)

namespace {

Millis on(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// The button a screen reader names `name`, or none.
QAbstractButton* spoken(const QWidget* root, const QString& name, int nth = 0) {
    // nth counts down on a matching name alone, because && skips the decrement for other buttons.
    // With nth = 1 the first match fails the test 1 == 0 and leaves 0, and the second match is
    // returned. Hidden buttons are found too, so callers that care must check visibility
    // themselves.
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && nth-- == 0)
            return b;
    return nullptr;
}

/// A catalogue of two projects and an archived one; Client work has two tasks.
Names catalogue() {
    // The archived project is there to be left out: the project list must show p_client and
    // p_admin, in this order, and not p_old.
    Project archived = makeProject("p_old", "Old work");
    archived.archived = true;
    const Db db = makeDb(
        {makeProject("p_client", "Client work"), makeProject("p_admin", "Admin"), archived},
        {makeTask("t_design", "p_client", "Design review"), makeTask("t_invoices", "p_client", "Invoices")},
        {});
    return Names{db->projects, db->tasks};
}

/// The note a list shows while it is empty, when it shows one.
QString emptyNote(const QWidget* root) {
    // A note that exists but is hidden counts as no note. The null string returned then compares
    // equal to the empty text expected of a filled table.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* note = dynamic_cast<EmptyNote*>(w); note && note->isVisibleTo(root))
            return note->text();
    return {};
}

} // namespace

class ListsTest : public QObject {
    Q_OBJECT

    ScopedTimeZone m_zone{"Europe/London"};

private slots:
    // Archived projects stay out; an open project shows its tasks and offers to close, a
    // closed one hides them and offers to open.
    void projectRowsOpenAndClose_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("chevron");
        QTest::addColumn<bool>("tasksShown");

        QTest::newRow("closed") << false << "Expand Client work" << false;
        QTest::newRow("open") << true << "Collapse Client work" << true;
    }

    void projectRowsOpenAndClose() {
        QFETCH(bool, open);
        QFETCH(QString, chevron);
        QFETCH(bool, tasksShown);

        ProjectList list;
        // p_admin has no entry in the open states, and a project without one counts as closed;
        // "Expand Admin" below checks that.
        list.setInputs(ProjectListInputs{catalogue(), {{"p_client", open}}});
        QCOMPARE(list.rowIds(), (QStringList{"p_client", "p_admin"}));
        QVERIFY(spoken(&list, chevron));
        QVERIFY(spoken(&list, "Expand Admin"));
        for (const QString task : {"Start Design review", "Start Invoices"}) {
            // The task buttons exist in both states and differ only in visibility, so finding one
            // is not enough to know that the row is open.
            QVERIFY(spoken(&list, task));
            QCOMPARE(spoken(&list, task)->isVisibleTo(&list), tasksShown);
        }
        // Times arrive apart from the inputs, after the rows are made. 75 minutes read "1h 15m",
        // and a project missing from the map reads "0m" rather than blank.
        list.setTimes({{"p_client", HOUR + 15 * MINUTE}});
        QCOMPARE(list.figureOf("p_client"), QStringLiteral("1h 15m"));
        QCOMPARE(list.figureOf("p_admin"), QStringLiteral("0m"));
    }

    void projectRowsAskForTheirIntent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("intent");

        QTest::newRow("open a project") << "Expand Admin"
                                        << "toggle p_admin";
        QTest::newRow("start a task") << "Start Invoices"
                                      << "start p_client t_invoices";
        QTest::newRow("delete a project") << "Delete Admin"
                                          << "deleteProject p_admin";
        QTest::newRow("delete a task") << "Delete Design review"
                                       << "deleteTask t_design";
    }

    void projectRowsAskForTheirIntent() {
        QFETCH(QString, button);
        QFETCH(QString, intent);

        ProjectList list;
        // The four signals write to one list, so comparing it with a single line checks the
        // signal, its ids and that no other signal came along.
        QStringList said;
        connect(&list, &ProjectList::toggle, this, [&](const QString& p) { said << "toggle " + p; });
        connect(&list, &ProjectList::start, this,
                [&](const QString& p, const QString& t) { said << "start " + p + u' ' + t; });
        connect(&list, &ProjectList::deleteProject, this,
                [&](const QString& p) { said << "deleteProject " + p; });
        connect(&list, &ProjectList::deleteTask, this, [&](const QString& t) { said << "deleteTask " + t; });
        // Client work is open so that its task buttons are on offer, while Admin stays closed and
        // keeps its "Expand" name.
        list.setInputs(ProjectListInputs{catalogue(), {{"p_client", true}}});
        QAbstractButton* b = spoken(&list, button);
        QVERIFY(b);
        b->click();
        QCOMPARE(said, QStringList{intent});
    }

    // A click on a project's name opens or closes its row; a double-click renames it and
    // does nothing else.
    void aProjectNameOpensOnAClickAndRenamesOnADoubleClick_data() {
        QTest::addColumn<bool>("twice");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<bool>("renaming");
        QTest::newRow("a click") << false << 1 << false;
        QTest::newRow("a double-click") << true << 0 << true;
    }

    void aProjectNameOpensOnAClickAndRenamesOnADoubleClick() {
        QFETCH(bool, twice);
        QFETCH(int, toggles);
        QFETCH(bool, renaming);
        ProjectList list;
        list.resize(600, 400);
        list.setInputs(ProjectListInputs{catalogue(), {}});
        list.show();
        // The label and the rename field are picked by isVisible, which is false for as long as
        // the window is not shown.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        int toggled = 0;
        connect(&list, &ProjectList::toggle, this, [&] { ++toggled; });
        Label* name = nullptr;
        for (Label* l : list.findChildren<Label*>())
            if (l->text() == QStringLiteral("Admin") && l->isVisible())
                name = l;
        QVERIFY(name);
        const QPoint middle = name->rect().center();
        // The first press and release are the same in both cases, so at this point the list cannot
        // yet tell a click from the start of a double-click.
        QTest::mousePress(name, Qt::LeftButton, {}, middle);
        QTest::mouseRelease(name, Qt::LeftButton, {}, middle);
        if (twice) {
            QTest::mousePress(name, Qt::LeftButton, {}, middle);
            // The double-click event is made and sent by hand, between the second press and its
            // release. It needs the position both within the label and on the screen.
            QMouseEvent doubled(QEvent::MouseButtonDblClick, QPointF(middle),
                                name->mapToGlobal(QPointF(middle)), Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(name, &doubled);
            QTest::mouseRelease(name, Qt::LeftButton, {}, middle);
        }
        // Waits past the time in which a second click could still come. A toggle held back until
        // then has arrived before it is counted, and after a double-click a late, unwanted toggle
        // has had its chance to show. An interval of 400 ms makes this 500 ms.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(toggled, toggles);
        // Renaming is recognised by a visible field that holds the project's present name.
        QLineEdit* shown = nullptr;
        for (QLineEdit* field : list.findChildren<QLineEdit*>())
            if (field->isVisible() && field->text() == QStringLiteral("Admin"))
                shown = field;
        QCOMPARE(shown != nullptr, renaming);
        if (shown)
            QTest::keyClick(shown, Qt::Key_Escape);
    }

    // Each row shows its times, what it was (the task under its project, or the project), its
    // note and its finished pauses; a running row reads "now" and follows the clock.
    void entryRowsShowTheirEntries() {
        const Names names = catalogue();
        // 09:00 to 09:45 is 45 minutes; less the break of 15 from 09:10 to 09:25, the row must
        // show 30m.
        Entry design = entryOn("e_design", "p_client", Id("t_design"), on(9), on(9, 45),
                               {Break{on(9, 10), on(9, 25), std::string("Coffee"), {}}});
        design.note = "Slides for Ada";
        const Entry admin = entryOn("e_admin", "p_admin", Nullable<Id>(), on(10), on(11));
        // No project in the catalogue has this id, so the row falls back to "Untitled" but still
        // shows its times and length.
        const Entry gone = entryOn("e_gone", "p_gone", Nullable<Id>(), on(12), on(12, 30));
        const Entry running = entryOn("e_now", "p_client", Id("t_invoices"), on(13, 30), Nullable<Millis>());
        // The rows are expected in the order given here, latest start first.
        const std::vector<List<Entry>::Ref> refs{
            std::make_shared<const Entry>(running), std::make_shared<const Entry>(gone),
            std::make_shared<const Entry>(admin), std::make_shared<const Entry>(design)};

        EntryList list;
        list.setInputs(EntryListInputs{refs, names, on(14)});
        // The texts of a row are its times, title, project, length and note, followed by a line
        // for a finished pause. The project is empty where it already serves as the title, as for
        // Admin. The running row has 30m because the time now is 14:00 and it began at 13:30.
        const QList<QStringList> rows{{"13:30 – now", "Invoices", "· Client work", "30m", ""},
                                      {"12:00 – 12:30", "Untitled", "", "30m", ""},
                                      {"10:00 – 11:00", "Admin", "", "1h", ""},
                                      {"09:00 – 09:45", "Design review", "· Client work", "30m",
                                       "Slides for Ada", "Paused 09:10 – 09:25 · Coffee · 15m"}};
        QCOMPARE(list.rowCount(), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(list.rowTexts(i), rows.at(i));

        // The clock moves the running row only; a renamed project renames the rows under it.
        list.setNow(on(15));
        // 13:30 to 15:00 is 1h 30m, while the finished entry keeps its 30m.
        QCOMPARE(list.rowTexts(0).at(3), QStringLiteral("1h 30m"));
        QCOMPARE(list.rowTexts(3).at(3), QStringLiteral("30m"));
        // The ids stay as they were and just the name changes. The entries passed next are the
        // very same pointers, so a list that looked for changes in them alone would keep showing
        // the old name.
        const Db renamed = makeDb({makeProject("p_client", "Clients"), makeProject("p_admin", "Admin")},
                                  {makeTask("t_design", "p_client", "Design review"),
                                   makeTask("t_invoices", "p_client", "Invoices")},
                                  {});
        list.setInputs(EntryListInputs{refs, Names{renamed->projects, renamed->tasks}, on(15)});
        QCOMPARE(list.rowTexts(3).at(2), QStringLiteral("· Clients"));
        QCOMPARE(list.rowTexts(0).at(2), QStringLiteral("· Clients"));
    }

    void entryRowsAskForTheirIntent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("intent");

        // The row picks the nth button of that name, and the intent then proves that it belongs to
        // the entry in that row.
        QTest::newRow("edit the first") << "Edit this entry" << 0 << "edit e_late";
        QTest::newRow("delete the second") << "Delete this entry" << 1 << "remove e_early";
    }

    void entryRowsAskForTheirIntent() {
        QFETCH(QString, button);
        QFETCH(int, row);
        QFETCH(QString, intent);

        const Entry late = entryOn("e_late", "p_admin", Nullable<Id>(), on(10), on(11));
        const Entry early = entryOn("e_early", "p_admin", Nullable<Id>(), on(8), on(9));
        EntryList list;
        QStringList said;
        connect(&list, &EntryList::edit, this, [&](const QString& id) { said << "edit " + id; });
        connect(&list, &EntryList::remove, this, [&](const QString& id) { said << "remove " + id; });
        list.setInputs(
            EntryListInputs{{std::make_shared<const Entry>(late), std::make_shared<const Entry>(early)},
                            catalogue(),
                            on(14)});
        // This relies on the buttons being found in the order of the rows, with one button of this
        // name in a row.
        QAbstractButton* b = spoken(&list, button, row);
        QVERIFY(b);
        b->click();
        QCOMPARE(said, QStringList{intent});
    }

    // A period's table: a line per project with its share and time, the tasks of an open one
    // under it, and the total; an empty period shows a line saying so.
    void totalsShowAPeriod_data() {
        QTest::addColumn<TotalsTable>("table");
        QTest::addColumn<bool>("clientOpen");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("note");

        // The figures agree with one another: the tasks make 2 + 1 = 3 hours, and the projects 3 +
        // 1 = 4. The shares follow as 3/4 = 75% and 1/4 = 25%.
        const TotalsTable week{{{"p_client",
                                 "Client work",
                                 3 * HOUR,
                                 {{"t_design", "Design review", 2 * HOUR}, {"t_invoices", "Invoices", HOUR}}},
                                {"p_admin", "Admin", HOUR, {}}},
                               4 * HOUR};
        QTest::newRow("closed") << week << false << QStringList{"Client work|75%|3h", "Admin|25%|1h"} << "4h"
                                << QString();
        // Task lines are indented by two spaces and have no share, just a name and a time. Admin
        // follows after the tasks of Client work.
        QTest::newRow("open to its tasks")
            << week << true
            << QStringList{"Client work|75%|3h", "  Design review|2h", "  Invoices|1h", "Admin|25%|1h"}
            << "4h" << QString();
        // With no rows the total is blank as well, not "0m", and the note takes the place of the
        // table.
        QTest::newRow("nothing logged")
            << TotalsTable{} << false << QStringList{} << QString() << "No time logged in this period.";
    }

    void totalsShowAPeriod() {
        QFETCH(TotalsTable, table);
        QFETCH(bool, clientOpen);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        QFETCH(QString, note);

        Totals totals;
        totals.setTable(table);
        // The table carries no open state, so a new Totals starts with its projects closed and the
        // test opens one as a person would.
        if (clientOpen) {
            QAbstractButton* chevron = spoken(&totals, "Expand Client work");
            QVERIFY(chevron);
            chevron->click();
            // The table is made again once the press is over.
            QCoreApplication::processEvents();
            // Looked up afresh by its new name, because the button clicked above may be gone once
            // the table has been made again.
            QVERIFY(spoken(&totals, "Collapse Client work"));
        }
        QCOMPARE(totals.lines(), lines);
        QCOMPARE(totals.totalText(), total);
        // A filled table expects no note, which also catches one that stays visible beside the
        // rows.
        QCOMPARE(emptyNote(&totals), note);
    }
};

QTEST_MAIN(ListsTest)
#include "ListsTest.moc"
