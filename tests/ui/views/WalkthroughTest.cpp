/*
 * Tests the guided tour in two layers. The pure functions that place the card, pick a step, judge
 * it done and read the ledger are checked with plain values; the tour itself then runs over a
 * small page of marked controls. There a test starts the tour with a snapshot of the ledger, feeds
 * it later snapshots or clicks its buttons, and moves the fake clock to let a waiting advance
 * happen. The step index, the focus, the spotlight and the closed signal show the outcome.
 */
#include "ui/views/guidance/Walkthrough.h"
#include "ui/kit/Button.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/TextField.h"
#include "ui/look/Page.h"

#include "support/FakeClock.h"
#include "support/Ledger.h"

#include <QApplication>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

using OptionalRect = std::optional<QRect>;
// The alias gives the optional rectangle a single name to register and to fetch by in the tables.
Q_DECLARE_METATYPE(OptionalRect)
Q_DECLARE_METATYPE(hourglen::ui::TourSnapshot)

namespace {

// A page that marks the controls the walkthrough points at, in a scrolling column; motion
// is reduced so that the card and the spotlight rest where they go at once.
struct Scene {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    QScrollArea* scroll = new QScrollArea(page.get());
    // The widgets made without a parent get one when the column takes them in, so the page ends up
    // owning them all and these pointers are only for reaching them.
    TextField* addProject = new TextField;
    QWidget* addTaskBox = new QWidget;
    // The field sits inside the box, and it is the box that is marked as the target. This lets a
    // test see that focus goes to a field within the target.
    TextField* addTask = new TextField(addTaskBox);
    Button* startTask = new Button(ButtonKind::Quiet, "Emails");
    QWidget* hero = new QWidget;
    Button* addTime = new Button(ButtonKind::Link, "Add time");
    QWidget* plan = new QWidget;
    Button* compact = new Button(ButtonKind::NavIcon);
    Button* settings = new Button(ButtonKind::Link, "Settings");
    FakeClock clock;
    // Declared last so that it is destroyed first, while the page and the clock it was given still
    // exist.
    std::unique_ptr<Walkthrough> tour;

    explicit Scene(QSize size = {800, 600}) {
        Tokens tokens = tokensFor(StyleChoice::Ledger, false, Density::Comfortable);
        tokens.reducedMotion = true;
        setTokensOf(page.get(), tokens);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // The casts give the braced list one element type, which the loop needs in order to deduce
        // it.
        for (QWidget* w :
             {static_cast<QWidget*>(addTime), static_cast<QWidget*>(compact), static_cast<QWidget*>(settings),
              hero, static_cast<QWidget*>(addProject), addTaskBox, static_cast<QWidget*>(startTask), plan})
            column->addWidget(w);
        // Bare widgets have no size hint, so without a fixed height the layout could squeeze these
        // areas to nothing and there would be no rectangle worth measuring.
        hero->setFixedHeight(120);
        plan->setFixedHeight(300);
        addTaskBox->setFixedHeight(40);
        new QVBoxLayout(addTaskBox);
        addTaskBox->layout()->addWidget(addTask);
        // These names must match the target names held by the steps, for example "add-project" for
        // step 0 and "settings" for step 7.
        setTarget(addProject, "add-project");
        setTarget(addTaskBox, "add-task");
        setTarget(startTask, "start-task");
        setTarget(hero, "hero");
        setTarget(addTime, "add-time");
        setTarget(plan, "plan");
        setTarget(compact, "compact");
        setTarget(settings, "settings");
        compact->setGlyph(Icon::CompactToggle);
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        auto* layout = new QVBoxLayout(page.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        page->resize(size);
        page->show();
        page->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks would fail for a misleading reason. Stopping here names the real cause.
        if (!QTest::qWaitForWindowActive(page.get()))
            qFatal("the test window never became active");
        tour = std::make_unique<Walkthrough>(page.get(), clock);
    }

    // Gives a widget's rectangle in page coordinates, the same ones that the spotlight uses,
    // however deeply the widget is nested in the scroll area.
    QRect rectOf(QWidget* w) const { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); }
};

// The counts cover unarchived projects and tasks only, as snapshotOf() delivers them.
TourSnapshot snap(int projects, int tasks, bool running) {
    return TourSnapshot{projects, tasks, running};
}

} // namespace

class WalkthroughTest : public QObject {
    Q_OBJECT

private slots:
    // The expected rectangles follow from a card 384 wide, a gap of 14 to the target and a margin
    // of 16 to the window's edges. Below the target is tried first, then above, then the bottom
    // margin.
    void placesTheCard_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<OptionalRect>("target");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("card");
        // The target ends at 100 + 40 = 140, and the gap of 14 puts the card at 154, with its left
        // edge on the target's.
        QTest::newRow("below the target")
            << QSize(800, 600) << OptionalRect(QRect(100, 100, 200, 40)) << 150 << QRect(100, 154, 384, 150);
        // The card runs from 270 + 150 + 14 = 434 to 584, which is exactly 600 - 16. One pixel
        // more would no longer fit below.
        QTest::newRow("below, ending exactly at the margin")
            << QSize(800, 600) << OptionalRect(QRect(100, 270, 200, 150)) << 150 << QRect(100, 434, 384, 150);
        // Below, the card would run from 554 to 704, past the limit of 584, so it goes above: 500
        // - 14 - 150 = 336.
        QTest::newRow("above a target near the bottom")
            << QSize(800, 600) << OptionalRect(QRect(100, 500, 200, 40)) << 150 << QRect(100, 336, 384, 150);
        // Below would end at 354, past 284, and above would start at -114. The card rests on the
        // bottom margin at 300 - 16 - 200 = 84 and is allowed to cover the target.
        QTest::newRow("neither fits: against the bottom")
            << QSize(800, 300) << OptionalRect(QRect(100, 100, 200, 40)) << 200 << QRect(100, 84, 384, 200);
        // Starting at the target's 700 would run out of the window, so the left edge is pulled
        // back to 800 - 16 - 384 = 400.
        QTest::newRow("kept off the right edge")
            << QSize(800, 600) << OptionalRect(QRect(700, 100, 60, 30)) << 100 << QRect(400, 144, 384, 100);
        QTest::newRow("kept off the left edge")
            << QSize(800, 600) << OptionalRect(QRect(2, 100, 60, 30)) << 100 << QRect(16, 144, 384, 100);
        // Only 300 - 2 * 16 = 268 is left between the margins, so the card takes that width and
        // starts at 16.
        QTest::newRow("a narrow window narrows the card")
            << QSize(300, 600) << OptionalRect(QRect(100, 100, 60, 30)) << 100 << QRect(16, 144, 268, 100);
        // Centred means (800 - 384) / 2 = 208, and the top is 600 - 16 - 150 = 434.
        QTest::newRow("no target: centred at the bottom")
            << QSize(800, 600) << OptionalRect() << 150 << QRect(208, 434, 384, 150);
    }

    void placesTheCard() {
        QFETCH(QSize, window);
        QFETCH(OptionalRect, target);
        QFETCH(int, height);
        QFETCH(QRect, card);
        QCOMPARE(placeCard(window, target, height), card);
    }

    // The eight steps have the indices 0 to 7. Anything below gives the first and anything above
    // gives the last, so a caller needs no range check of its own.
    void clampsTheStepIndex() {
        QCOMPARE(stepAt(-1).target, std::string_view("add-project"));
        QCOMPARE(stepAt(0).target, std::string_view("add-project"));
        QCOMPARE(stepAt(7).target, std::string_view("settings"));
        QCOMPARE(stepAt(8).target, std::string_view("settings"));
        QCOMPARE(stepAt(100).title, std::string_view("Everything else is in Settings."));
    }

    // Each of the first three steps looks at one part of the snapshot: step 0 at projects, step 1
    // at tasks, step 2 at the running entry.
    void judgesStepsDone_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<TourSnapshot>("snapshot");
        QTest::addColumn<bool>("done");
        QTest::newRow("no project yet") << 0 << snap(0, 0, false) << false;
        QTest::newRow("a project") << 0 << snap(1, 0, false) << true;
        QTest::newRow("no task yet") << 1 << snap(1, 0, false) << false;
        QTest::newRow("a task") << 1 << snap(1, 1, false) << true;
        QTest::newRow("nothing running") << 2 << snap(1, 1, false) << false;
        QTest::newRow("running") << 2 << snap(1, 1, true) << true;
        // Even an empty snapshot counts as done here, because the step asks for nothing to be
        // created.
        QTest::newRow("an explaining step is always done") << 3 << snap(0, 0, false) << true;
    }

    void judgesStepsDone() {
        QFETCH(int, step);
        QFETCH(TourSnapshot, snapshot);
        QFETCH(bool, done);
        QCOMPARE(stepDone(stepAt(step), snapshot), done);
    }

    void isOfferedOnlyOnAnUntouchedLedger() {
        // An archived project still shows that the ledger has been used, so it prevents the offer,
        // although snapshotOf() does not count it.
        Project archived = makeProject("p1", "Old");
        archived.archived = true;
        const Db empty = makeDb({}, {}, {});
        const Db onlyArchived = makeDb({archived}, {}, {});
        // The entry names a project that is not in the ledger. Being there is enough to prevent
        // the offer.
        const Db onlyEntries = makeDb({}, {}, {makeEntry("e1", "gone", 1000, 2000)});
        // A copy of the empty ledger with just this flag changed, so that nothing else can be the
        // reason for the refusal.
        auto seen = std::make_shared<Database>(*empty);
        seen->settings.walkthroughSeen = true;
        QVERIFY(shouldOfferWalkthrough(*empty));
        QVERIFY(!shouldOfferWalkthrough(*seen));
        QVERIFY(!shouldOfferWalkthrough(*onlyArchived));
        QVERIFY(!shouldOfferWalkthrough(*onlyEntries));
    }

    void seesUnarchivedProjectsTasksAndTheRunningEntry() {
        Project archived = makeProject("p2", "Old");
        archived.archived = true;
        Task archivedTask = makeTask("t2", "p1", "Gone");
        archivedTask.archived = true;
        const Db db =
            makeDb({makeProject("p1", "Work"), archived}, {makeTask("t1", "p1", "Emails"), archivedTask},
                   {makeEntry("e1", "p1", 1000, std::nullopt)});
        QCOMPARE(snapshotOf(*db), snap(1, 1, true));
    }

    void aStepDoneDuringItMovesOnAfter700ms() {
        Scene scene;
        // With no project yet, step 0 opens unfinished, and this is what allows it to move on by
        // itself later.
        scene.tour->start(snap(0, 0, false));
        QCOMPARE(scene.tour->stepIndex(), 0);
        // The card and its buttons are looked up from the tour's parent, where findChild()
        // searches all descendants.
        QVERIFY(scene.tour->parentWidget()->findChild<Button*>("walkthroughLater")->isVisible());
        QVERIFY(!scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->isVisible());
        QCOMPARE(QApplication::focusWidget(), scene.addProject); // the caret waits in the box

        scene.tour->setSnapshot(snap(1, 0, false));
        QVERIFY(scene.tour->parentWidget()
                    ->findChild<Button*>("walkthroughNext")
                    ->isVisible()); // done: Next instead of "I'll do this later"
        // Finishing the step only schedules the move. The index stays at 0 for 699 ms and changes
        // on the 700th.
        QVERIFY(scene.tour->advancePending());
        scene.clock.advance(699);
        QCOMPARE(scene.tour->stepIndex(), 0);
        scene.clock.advance(1);
        QCOMPARE(scene.tour->stepIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), scene.addTask); // the first field inside the target

        scene.tour->setSnapshot(snap(1, 1, false));
        scene.clock.advance(700);
        QCOMPARE(scene.tour->stepIndex(), 2);
        // Starting the timer finishes step 2. Step 3 is an explaining one, already done when it
        // opens, so the chain of automatic moves ends there.
        scene.tour->setSnapshot(snap(1, 1, true));
        scene.clock.advance(700);
        QCOMPARE(scene.tour->stepIndex(), 3);
        // Explaining steps wait for Next, however long.
        scene.tour->setSnapshot(snap(2, 3, true));
        scene.clock.advance(60'000);
        QCOMPARE(scene.tour->stepIndex(), 3);
    }

    void aReplayOnAFullLedgerWaitsForNext() {
        Scene scene;
        // Step 0 is already done when it opens. Only a change from not done to done during a step
        // schedules a move, otherwise a replay would rush through the steps before they could be
        // read.
        scene.tour->start(snap(3, 7, true));
        QVERIFY(scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->isVisible());
        QVERIFY(!scene.tour->parentWidget()->findChild<Button*>("walkthroughLater")->isVisible());
        QVERIFY(!scene.tour->advancePending());
        scene.tour->setSnapshot(snap(4, 7, true)); // another project added: still done at opening
        scene.clock.advance(10'000);
        QCOMPARE(scene.tour->stepIndex(), 0);
        scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click();
        QCOMPARE(scene.tour->stepIndex(), 1);
        // Back appears once there is an earlier step and disappears again on step 0.
        QVERIFY(scene.tour->parentWidget()->findChild<Button*>("walkthroughBack")->isVisible());
        scene.tour->parentWidget()->findChild<Button*>("walkthroughBack")->click();
        QCOMPARE(scene.tour->stepIndex(), 0);
        QVERIFY(!scene.tour->parentWidget()->findChild<Button*>("walkthroughBack")->isVisible());
    }

    void theAdvanceIsDroppedWhenThingsChangeFirst() {
        Scene scene;
        scene.tour->start(snap(0, 0, false));
        scene.tour->setSnapshot(snap(1, 0, false));
        scene.tour->setSnapshot(snap(0, 0, false)); // the project went again (undo)
        QVERIFY(!scene.tour->advancePending());
        scene.clock.advance(1000);
        QCOMPARE(scene.tour->stepIndex(), 0);

        scene.tour->setSnapshot(snap(1, 0, false));
        QVERIFY(scene.tour->advancePending());
        scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click(); // moved on by hand first
        // The tour is now on step 1, which the snapshot with no tasks leaves unfinished. If the
        // old wait had survived the click, the next second would carry the tour on to step 2.
        QCOMPARE(scene.tour->stepIndex(), 1);
        QVERIFY(!scene.tour->advancePending());
        scene.clock.advance(1000);
        QCOMPARE(scene.tour->stepIndex(), 1);
    }

    void theLastStepNeverMovesOnAndDoneCloses() {
        Scene scene;
        QSignalSpy closed(scene.tour.get(), &Walkthrough::closed);
        scene.tour->start(snap(1, 1, true));
        // Seven clicks lead from index 0 to index 7, the last step. The same button then reads
        // Done, and it takes an eighth click to close.
        for (int i = 0; i < 7; ++i)
            scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click();
        QCOMPARE(scene.tour->stepIndex(), 7);
        QCOMPARE(scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->text(),
                 QStringLiteral("Done"));
        QCOMPARE(closed.count(), 0);
        scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!scene.tour->isOpen());
        // isHidden() is true only if the card itself was hidden, not merely because a parent is
        // out of sight.
        QVERIFY(scene.tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->isHidden());
    }

    void everyRouteOfClosingIsReported_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("Escape while typing") << "escape";
        QTest::newRow("the skip mark") << "skip";
        QTest::newRow("Done") << "done";
    }

    void everyRouteOfClosingIsReported() {
        QFETCH(QString, route);
        Scene scene;
        QSignalSpy closed(scene.tour.get(), &Walkthrough::closed);
        scene.tour->start(snap(1, 1, true));
        if (route == "escape") {
            // The key goes to a field of the page and not to the card, so the tour has to notice
            // Escape wherever the user is typing.
            QTest::keyClick(scene.addProject, Qt::Key_Escape);
        } else if (route == "skip") {
            QCOMPARE(scene.tour->parentWidget()->findChild<Button*>("walkthroughSkip")->accessibleName(),
                     QStringLiteral("Skip the walkthrough"));
            scene.tour->parentWidget()->findChild<Button*>("walkthroughSkip")->click();
        } else {
            // Clicks on through the remaining steps, and the click on Done ends the loop by
            // closing the tour.
            while (scene.tour->isOpen())
                scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click();
        }
        QCOMPARE(closed.count(), 1);
        QVERIFY(!scene.tour->isOpen());
        // A second Escape must not send closed again: a listener hears of each closing once.
        QTest::keyClick(scene.addProject, Qt::Key_Escape); // once closed, it says nothing more
        QCOMPARE(closed.count(), 1);
    }

    void theCardSitsBesideTheMeasuredTarget() {
        Scene scene(QSize(800, 600));
        scene.tour->start(snap(1, 1, true));
        // Three clicks lead to index 3. The spoken label counts from one, so it says step 4 of 8.
        for (int i = 0; i < 3; ++i)
            scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click(); // step 4, the hero
        QCOMPARE(scene.tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->accessibleName(),
                 QStringLiteral("Walkthrough, step 4 of 8"));
        const QRect hero = scene.rectOf(scene.hero);
        QCOMPARE(scene.tour->spotlight(), OptionalRect(hero));
        const QRect card =
            scene.tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->geometry();
        // The card's height comes from its contents, so the expected place is worked out from the
        // measured height and not from a fixed number.
        QCOMPARE(card, placeCard(scene.page->size(), hero, card.height()));
        // The layout moves under it: the card follows when measured again.
        scene.hero->setFixedHeight(200);
        // The layout applies the new height only when its events are processed. Measuring before
        // that would still find the old rectangle.
        QApplication::processEvents();
        scene.tour->remeasure();
        QCOMPARE(scene.tour->spotlight(), OptionalRect(scene.rectOf(scene.hero)));
        QCOMPARE(
            scene.tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->geometry(),
            placeCard(scene.page->size(), scene.rectOf(scene.hero),
                      scene.tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->height()));
    }

    void aTargetOffThePageLeavesNoSpotlightAndACardAtTheBottom() {
        Scene scene(QSize(800, 600));
        // The target keeps its name but is hidden, and a hidden target is treated like none at
        // all.
        scene.addTaskBox->hide(); // the first project is closed
        scene.tour->start(snap(1, 0, false));
        scene.tour->parentWidget()->findChild<Button*>("walkthroughNext")->click();
        QCOMPARE(scene.tour->stepIndex(), 1);
        QCOMPARE(scene.tour->spotlight(), OptionalRect());
        const QRect card =
            scene.tour->parentWidget()->findChild<WalkthroughCard*>("walkthroughCard")->geometry();
        // QRect::bottom() is top + height - 1, so one is added to get the edge that rests on the
        // margin.
        QCOMPARE(card.bottom() + 1, 600 - walkthrough::MARGIN);
        QCOMPARE(card.left(), (800 - walkthrough::CARD_WIDTH) / 2);
    }
};

QTEST_MAIN(WalkthroughTest)
#include "WalkthroughTest.moc"
