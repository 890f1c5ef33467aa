#include "AppHarness.h"

#include "domain/time.h"
#include "ui/EntryEditor.h"
#include "ui/Hero.h"
#include "ui/Lists.h"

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

Entry entryOn(std::string id, std::string project, Nullable<Id> task, Millis start, Nullable<Millis> end) {
    Entry e = makeEntry(std::move(id), std::move(project), start, end);
    e.taskId = std::move(task);
    return e;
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
        QScrollBar* page = h.view()->scrollArea()->verticalScrollBar();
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
};

QTEST_MAIN(FocusTest)
#include "FocusTest.moc"
