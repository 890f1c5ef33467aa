#include "AppHarness.h"

#include "domain/plans.h"
#include "domain/time.h"
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/guidance/Walkthrough.h"
#include "ui/views/plan/Plan.h"
#include "ui/views/settings/Settings.h"

#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

Millis today(int hour, int minute = 0) {
    return at(2026, 10, 8, hour, minute);
}

/// Two projects with tasks, entries today with a gap between them, one still running, and
/// a plan line this week.
Db ledger(bool running = true) {
    std::vector<Entry> entries = {entryOn("e1", "p_client", Id("t_review"), today(9), today(10)),
                                  entryOn("e2", "p_admin", std::nullopt, today(11), today(12))};
    if (running)
        entries.push_back(entryOn("e_run", "p_client", Id("t_invoice"), today(13), std::nullopt));
    Db db = makeDb(
        {makeProject("p_client", "Client work"), makeProject("p_admin", "Admin")},
        {makeTask("t_review", "p_client", "Design review"), makeTask("t_invoice", "p_client", "Invoices")},
        std::move(entries));
    auto doc = std::make_shared<Database>(*db);
    Plan plan;
    plan.id = "plan";
    plan.weekStart = planWeekOf(*doc, today(12));
    PlanLine line;
    line.id = "line";
    line.text = "Drawings";
    line.projectId = "p_client";
    plan.lines.push_back(line);
    doc->plans = List<Plan>(List<Plan>::Refs{std::make_shared<const Plan>(plan)});
    return doc;
}

bool paused(const Db& db) {
    const Entry* run = findRunning(db->entries);
    return run && isPaused(*run);
}

void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

class KeysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLondonTime(); }

    // Tab runs down the page as it is read: the masthead, the time check, the running timer,
    // the gaps, then the four sections in their order, whatever order the controls were
    // made in. Shift+Tab runs back the same way.
    void tabFollowsThePageSectionBySection() {
        const Millis now = today(14, 30);
        AppHarness h(ledger(), now, now - 20 * MINUTE);
        h.activate();
        h.button("Expand Admin")->click();
        QApplication::processEvents();
        MainView* v = h.view();
        const QList<QWidget*> parts = {v->findChild<Button*>("addTimeButton")->parentWidget(),
                                       v->findChild<NudgeCard*>("nudgeCard"),
                                       v->findChild<Hero*>("hero"),
                                       v->findChild<CoverageBar*>("coverageBar"),
                                       v->findChild<Section*>("projectsSection"),
                                       v->findChild<Section*>("entriesSection"),
                                       v->findChild<Section*>("planSection"),
                                       v->findChild<Section*>("totalsSection")};
        const auto partOf = [&](QWidget* w) -> int {
            for (int i = 0; i < parts.size(); ++i)
                if (w && (w == parts[i] || parts[i]->isAncestorOf(w)))
                    return i;
            return -1;
        };
        v->findChild<Button*>("addTimeButton")->setFocus(Qt::TabFocusReason);
        QList<int> forward{0};
        for (int i = 0; i < 200; ++i) {
            h.press(Qt::Key_Tab);
            const int part = partOf(QApplication::focusWidget());
            if (part == 0 && forward.last() != 0)
                break; // round again
            forward << part;
        }
        QVERIFY2(!forward.contains(-1), "Tab left the page's parts");
        QVERIFY2(std::is_sorted(forward.begin(), forward.end()),
                 qPrintable(QStringLiteral("parts visited: ") + [&] {
                     QStringList s;
                     for (int p : forward)
                         s << QString::number(p);
                     return s.join(' ');
                 }()));
        for (int i = 0; i < parts.size(); ++i)
            QVERIFY2(forward.contains(i), qPrintable(QStringLiteral("part %1 never reached").arg(i)));

        // Backwards from the first control: the totals, then up the page.
        v->findChild<Button*>("addTimeButton")->setFocus(Qt::TabFocusReason);
        QList<int> backward;
        for (int i = 0; i < forward.size() - 1; ++i) {
            h.press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward << partOf(QApplication::focusWidget());
        }
        QVERIFY(std::is_sorted(backward.rbegin(), backward.rend()));
        QCOMPARE(backward.first(), int(parts.size()) - 1);
    }

    // Tab brings a control out of sight into view; nothing else scrolls the page.
    void tabScrollsTheFocusIntoView() {
        AppHarness h(ledger());
        h.view()->resize(880, 500);
        h.activate();
        QApplication::processEvents();
        QScrollBar* page = h.view()->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QVERIFY(page->maximum() > 0);
        QWidget* last = h.view()->periodButtons()[2];
        h.view()->periodButtons()[1]->setFocus(Qt::TabFocusReason);
        QCOMPARE(page->value(), 0);
        h.press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        QVERIFY(page->value() > 0);
        const QRect seen(QPoint(0, 0), h.view()->findChild<QScrollArea*>("scrollArea")->viewport()->size());
        QVERIFY(seen.contains(
            last->mapTo(h.view()->findChild<QScrollArea*>("scrollArea")->viewport(), last->rect().center())));
    }

    // Enter presses a focused button, on the page and in sheets; Space presses it in a sheet.
    void enterAndSpacePressAFocusedButton_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::newRow("Enter on the page") << "page" << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad, on the page") << "page" << int(Qt::Key_Enter);
        QTest::newRow("Enter on Add") << "add" << int(Qt::Key_Return);
        QTest::newRow("Space on Add") << "add" << int(Qt::Key_Space);
        QTest::newRow("Enter on Save") << "save" << int(Qt::Key_Return);
        QTest::newRow("Space on Save") << "save" << int(Qt::Key_Space);
    }
    void enterAndSpacePressAFocusedButton() {
        QFETCH(QString, where);
        QFETCH(int, key);
        AppHarness h(ledger());
        h.activate();
        if (where == "page") {
            h.button("Expand Admin")->setFocus(Qt::TabFocusReason);
            h.press(Qt::Key(key));
            QVERIFY(h.viewState().expanded.at("p_admin"));
            QVERIFY(!paused(h.app->db()));
            return;
        }
        const std::size_t before = h.app->db()->entries.size();
        if (where == "add") {
            h.app->sheets().openAddTime();
            auto* sheet = h.app->sheets().host().as<AddTimeSheet>(Overlay::AddTime);
            sheet->findChild<Button*>("addButton")->setFocus(Qt::TabFocusReason);
        } else {
            h.app->sheets().openEntryEditor(
                *h.app->db()->entries.findWhere([](const Entry& e) { return e.id == "e1"; }));
            auto* editor = h.app->sheets().host().as<EntryEditor>(Overlay::EntryEditor);
            typeInto(editor->findChild<TextField*>("noteField"), QStringLiteral("Drawings"));
            editor->findChild<Button*>("saveButton")->setFocus(Qt::TabFocusReason);
        }
        h.press(Qt::Key(key));
        QApplication::processEvents();
        QVERIFY(!h.viewState().addingTime.open && !h.viewState().editingEntry);
        if (where == "add")
            QCOMPARE(h.app->db()->entries.size(), before + 1);
        else
            QCOMPARE(h.app->db()->entries.findWhere([](const Entry& e) { return e.id == "e1"; })->note,
                     std::string("Drawings"));
        QVERIFY2(!paused(h.app->db()), "Space under a sheet reached the timer");
    }

    // Enter in a one-line field of a sheet carries out its primary action, when it can.
    void enterInAFieldCarriesOutTheSheetsAction_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("done");
        QTest::newRow("Add time, in the note") << "add"
                                               << "Call with the printer" << true;
        QTest::newRow("the editor, in the start time") << "editor"
                                                       << "08:30" << true;
        QTest::newRow("the editor, with a start that does not read") << "editor"
                                                                     << "8:3" << false;
        QTest::newRow("settings, in the target hours") << "settings"
                                                       << "6" << true;
    }
    void enterInAFieldCarriesOutTheSheetsAction() {
        QFETCH(QString, sheet);
        QFETCH(QString, typed);
        QFETCH(bool, done);
        AppHarness h(ledger());
        h.activate();
        const Db before = h.app->db();
        if (sheet == "add") {
            h.app->sheets().openAddTime();
            typeInto(
                h.app->sheets().host().as<AddTimeSheet>(Overlay::AddTime)->findChild<TextField*>("noteField"),
                typed);
        } else if (sheet == "editor") {
            h.app->sheets().openEntryEditor(
                *before->entries.findWhere([](const Entry& e) { return e.id == "e1"; }));
            typeInto(h.app->sheets()
                         .host()
                         .as<EntryEditor>(Overlay::EntryEditor)
                         ->findChild<TextField*>("startField"),
                     typed);
        } else {
            h.app->sheets().openSettings();
            for (QLineEdit* f : h.view()->findChildren<QLineEdit*>())
                if (f->accessibleName() == QStringLiteral("Target hours per day"))
                    typeInto(f, typed);
        }
        h.press(Qt::Key_Return);
        QApplication::processEvents();
        const ViewState& state = h.viewState();
        const bool open =
            state.addingTime.open || state.editingEntry || h.app->sheets().host().isOpen(Overlay::Settings);
        QCOMPARE(open, !done);
        if (sheet == "add")
            QCOMPARE(h.app->db()->entries.size(), before->entries.size() + 1);
        if (sheet == "editor" && done)
            QCOMPARE(h.app->db()->entries.findWhere([](const Entry& e) { return e.id == "e1"; })->start,
                     today(8, 30));
        if (sheet == "editor" && !done)
            QCOMPARE(h.app->db(), before);
    }

    // While a sheet or the walkthrough is open, Space never reaches the timer; on the page
    // alone it pauses.
    void spaceReachesTheTimerOnlyWithNothingOver_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("the settings sheet") << "settings" << false;
        QTest::newRow("the walkthrough") << "walkthrough" << false;
    }
    void spaceReachesTheTimerOnlyWithNothingOver() {
        QFETCH(QString, over);
        QFETCH(bool, pauses);
        AppHarness h(ledger());
        h.activate();
        if (over == "settings") {
            h.app->sheets().openSettings();
            // On something that is neither a button nor a field: the sheet's own text.
            h.app->sheets().host().widget(Overlay::Settings)->setFocus(Qt::OtherFocusReason);
        } else if (over == "walkthrough") {
            h.app->sheets().openWalkthrough();
            h.view()->findChild<Hero*>("hero")->setFocus(Qt::OtherFocusReason);
        } else {
            h.view()->findChild<Hero*>("hero")->setFocus(Qt::OtherFocusReason);
        }
        QApplication::processEvents();
        h.press(Qt::Key_Space);
        QCOMPARE(paused(h.app->db()), pauses);
    }

    // The walkthrough's card takes the focus on Next; Enter and Space press it, Tab moves
    // on with the outline showing, and the timer behind hears none of it.
    void theWalkthroughIsUsedFromTheKeyboard() {
        AppHarness h(ledger());
        h.activate();
        h.app->sheets().openWalkthrough();
        QApplication::processEvents();
        auto* tour = h.app->sheets().host().as<Walkthrough>(Overlay::Walkthrough);
        QVERIFY(tour);
        // The first step asks for a project: its caret goes into the box.
        QCOMPARE(QApplication::focusWidget(),
                 h.view()->findChild<ProjectList*>("projectList")->newProjectField());
        tour->next();
        tour->next();
        tour->next(); // "Then let the app do the remembering."
        QApplication::processEvents();
        QCOMPARE(tour->stepIndex(), 3);
        QCOMPARE(QApplication::focusWidget(), tour->parentWidget()->findChild<Button*>("walkthroughNext"));
        h.press(Qt::Key_Return);
        QCOMPARE(tour->stepIndex(), 4);
        QCOMPARE(QApplication::focusWidget(), tour->parentWidget()->findChild<Button*>("walkthroughNext"));
        h.press(Qt::Key_Space);
        QCOMPARE(tour->stepIndex(), 5);
        QVERIFY(!paused(h.app->db()));
        // The page's glide to the step's target is over before the key.
        for (QPropertyAnimation* glide : tour->findChildren<QPropertyAnimation*>())
            glide->setCurrentTime(glide->totalDuration());
        h.press(Qt::Key_Tab);
        QApplication::processEvents(); // the outline follows a scrolled page on the next turn
        QWidget* tabbed = QApplication::focusWidget();
        QVERIFY(tabbed && tabbed != tour->parentWidget()->findChild<Button*>("walkthroughNext"));
        QWidget* ring = nullptr;
        for (QWidget* w : h.view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (QString::fromLatin1(typeid(*w).name()).contains("FocusRing"))
                ring = w;
        QVERIFY(ring && ring->isVisible());
        QVERIFY(ring->geometry().contains(QRect(tabbed->mapTo(h.view(), QPoint(0, 0)), tabbed->size())));
        // Done on the last step from the keyboard: the focus goes to Settings, which it was about.
        while (tour->stepIndex() < TOUR_STEP_COUNT - 1)
            tour->next();
        tour->parentWidget()->findChild<Button*>("walkthroughNext")->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Walkthrough));
        QCOMPARE(QApplication::focusWidget(), h.view()->findChild<Button*>("settingsButton"));
    }

    // While the walkthrough is open the keyboard stays with it: Tab goes round its card and
    // the step's target, and whatever in the card holds the focus shows its outline.
    void theWalkthroughKeepsTheKeyboardWithItsCard_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("Next pressed with the mouse") << true;
        QTest::newRow("Next pressed from the keyboard") << false;
    }
    void theWalkthroughKeepsTheKeyboardWithItsCard() {
        QFETCH(bool, byMouse);
        AppHarness h(ledger(false));
        h.activate();
        h.app->actions().toggleExpanded("p_client"); // its task box is where the second step points
        h.app->sheets().openWalkthrough();
        QApplication::processEvents();
        auto* tour = h.app->sheets().host().as<Walkthrough>(Overlay::Walkthrough);
        QVERIFY(tour);
        tour->next(); // "Now the parts of it."
        QApplication::processEvents();
        QCOMPARE(tour->stepIndex(), 1);
        if (byMouse) {
            QTest::mouseClick(tour->parentWidget()->findChild<Button*>("walkthroughNext"), Qt::LeftButton);
        } else {
            tour->parentWidget()->findChild<Button*>("walkthroughNext")->setFocus(Qt::TabFocusReason);
            h.press(Qt::Key_Return);
        }
        QApplication::processEvents();
        // "Tap a task to start the clock": nothing runs, so the card waits, and its way on
        // has the focus with its outline showing.
        QCOMPARE(tour->stepIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), tour->parentWidget()->findChild<Button*>("walkthroughLater"));
        QApplication::processEvents(); // the outline follows on the next turn
        QWidget* ring = nullptr;
        for (QWidget* w : h.view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (QString::fromLatin1(typeid(*w).name()).contains("FocusRing"))
                ring = w;
        QVERIFY(ring && ring->isVisible());
        QVERIFY(ring->geometry().contains(
            QRect(tour->parentWidget()->findChild<Button*>("walkthroughLater")->mapTo(h.view(), QPoint(0, 0)),
                  tour->parentWidget()->findChild<Button*>("walkthroughLater")->size())));

        // Back to the tasks: the caret is in the task box, and Next is a few Tabs away.
        tour->parentWidget()->findChild<Button*>("walkthroughBack")->setFocus(Qt::TabFocusReason);
        h.press(Qt::Key_Return);
        QCOMPARE(tour->stepIndex(), 1);
        QWidget* box = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(box));
        int tabs = 0;
        while (QApplication::focusWidget() != tour->parentWidget()->findChild<Button*>("walkthroughNext") &&
               tabs < 20) {
            h.press(Qt::Key_Tab);
            ++tabs;
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            QVERIFY2(
                now == box ||
                    tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->isAncestorOf(now),
                qPrintable(now->objectName()));
        }
        QVERIFY2(tabs <= 3, qPrintable(QString::number(tabs)));
        // And on round, back to the box.
        while (QApplication::focusWidget() != box && tabs < 20) {
            h.press(Qt::Key_Tab);
            ++tabs;
        }
        QCOMPARE(QApplication::focusWidget(), box);
        h.press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), tour->parentWidget()->findChild<Button*>("walkthroughNext"));
    }

    // After a line is added with Enter, the caret is back in the text box for the next.
    void addingAPlanLineWithEnterReturnsToTheText_data() {
        QTest::addColumn<bool>("fromHours");
        QTest::newRow("Enter in the text") << false;
        QTest::newRow("Enter in the hours") << true;
    }
    void addingAPlanLineWithEnterReturnsToTheText() {
        QFETCH(bool, fromHours);
        AppHarness h(ledger());
        h.activate();
        LineForm* form = h.plan()->findChild<LineForm*>("addForm");
        typeInto(form->textField(), QStringLiteral("Invoices"));
        if (fromHours)
            typeInto(form->findChild<TextField*>("hoursField"), QStringLiteral("3"));
        h.press(Qt::Key_Return);
        QCOMPARE(planForWeek(*h.app->db(), planWeekOf(*h.app->db(), h.clock.now()))->lines.size(),
                 std::size_t(2));
        QCOMPARE(QApplication::focusWidget(), form->textField());
        QCOMPARE(form->textField()->text(), QString());
    }

    // The wheel over a drop-down that is not being used scrolls the sheet and leaves the
    // value; once the drop-down has the focus, the wheel is its own.
    void theWheelScrollsPastADropDown() {
        AppHarness h(ledger());
        h.view()->resize(880, 520);
        h.activate();
        h.app->sheets().openSettings();
        QApplication::processEvents();
        auto* sheet = h.app->sheets().host().as<SettingsSheet>(Overlay::Settings);
        DropDown* weekStart = sheet->weekStartChoice();
        QScrollArea* body = nullptr;
        for (QScrollArea* area : sheet->findChildren<QScrollArea*>())
            if (area->isAncestorOf(weekStart))
                body = area;
        QVERIFY(body);
        body->ensureWidgetVisible(weekStart);
        QApplication::processEvents();
        QVERIFY(!weekStart->hasFocus());
        const int scrolled = body->verticalScrollBar()->value();
        QVERIFY(scrolled < body->verticalScrollBar()->maximum());
        const int chosen = weekStart->currentIndex();
        const auto wheel = [&](int delta) {
            const QPointF centre = QRectF(weekStart->rect()).center();
            QWheelEvent event(centre, weekStart->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // As from the mouse (sendEvent would make it the program's own): only such an
            // event goes on to the parents when ignored.
            QSpontaneKeyEvent::setSpontaneous(&event);
            qApp->notify(weekStart, &event);
            QApplication::processEvents();
        };
        wheel(-120);
        QCOMPARE(weekStart->currentIndex(), chosen);
        QCOMPARE(h.app->db()->settings.weekStartsOn, ledger()->settings.weekStartsOn);
        QVERIFY(body->verticalScrollBar()->value() > scrolled);

        weekStart->setFocus(Qt::TabFocusReason);
        const int at = body->verticalScrollBar()->value();
        wheel(chosen == 0 ? -120 : 120);
        QVERIFY(weekStart->currentIndex() != chosen);
        QCOMPARE(body->verticalScrollBar()->value(), at);
    }
};

QTEST_MAIN(KeysTest)
#include "KeysTest.moc"
