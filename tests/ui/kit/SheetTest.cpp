/*
 * Drives a Sheet over a Page with simulated mouse and key input and checks what asks it to close,
 * where the focus may go and how its card is laid out. Closing is a request: closeRequested
 * carries a CloseReason, and the sheet stays until its owner calls dismiss(). Most tests start
 * from a Scene, whose constructor leaves the sheet open; the motion test builds its own page
 * because the tokens must be set before the sheet opens. The layout tests swap the body after
 * opening and let the layouts settle before they measure.
 */
#include "ui/kit/Sheet.h"
#include "ui/kit/Button.h"
#include "ui/kit/TextField.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace hourglen::ui;

// QSignalSpy stores signal arguments as QVariant, and this lets value<CloseReason>() read the enum
// back. The macro has to stand at global scope, hence the full name outside the namespace below.
Q_DECLARE_METATYPE(hourglen::ui::Sheet::CloseReason)

namespace {

// QApplication::focusWidget() is null while no window of the application is active, so the focus
// checks depend on this wait. It aborts with qFatal() because QVERIFY would only return from this
// helper and let the test run on.
void waitActive(QWidget* window) {
    if (!QTest::qWaitForWindowActive(window))
        qFatal("the test window never became active");
}

// A window page with one field of its own and a sheet with two fields and two footer buttons.
struct Scene {
    // Declared first because the initialisers of outside and sheet use page.get(). The page owns
    // its child widgets, so the raw pointers below are not deleted by hand.
    std::unique_ptr<Page> page = std::make_unique<Page>();
    TextField* outside = new TextField(page.get());
    Sheet* sheet = new Sheet(QStringLiteral("Delete “Admin”?"), page.get());
    TextField* first = new TextField;
    TextField* second = new TextField;
    Button* keep = new Button(ButtonKind::Quiet, QStringLiteral("Keep it"));
    Button* remove = new Button(ButtonKind::Danger, QStringLiteral("Delete"));

    // The order matters: the window must be active before a field can take the focus, and outside
    // must hold the focus before open(), so that there is a place to give it back to on dismiss().
    explicit Scene(int height = 700) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // The layout is already installed on body, so adding the fields makes them children of
        // body.
        column->addWidget(first);
        column->addWidget(second);
        sheet->setBody(body);
        sheet->addFooterButton(keep);
        sheet->addFooterButton(remove);
        page->resize(800, height);
        page->show();
        page->activateWindow();
        waitActive(page.get());
        outside->setFocus();
        sheet->open();
    }
};

} // namespace

class SheetTest : public QObject {
    Q_OBJECT

private slots:
    void pressesCloseOnlyOnTheBackdrop() {
        Scene scene;
        QSignalSpy closes(scene.sheet, &Sheet::closeRequested);
        const QRect card = scene.sheet->findChild<QWidget*>("sheetCard")->geometry();
        // A drag that starts on the card and ends on the backdrop, such as a text selection that
        // overshoots, must not count as a backdrop click.
        QTest::mousePress(scene.sheet->findChild<QWidget*>("sheetCard"), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(scene.sheet, Qt::LeftButton, {}, QPoint(5, 5)); // ends on the backdrop
        QCOMPARE(closes.count(), 0);
        // Eight pixels up and left of the card's corner, which is just outside it. The card's
        // geometry is in the sheet's coordinates, so it can be used directly as a click position.
        QTest::mouseClick(scene.sheet, Qt::LeftButton, {}, QPoint(card.left() - 8, card.top() - 8));
        QCOMPARE(closes.count(), 1);
        QCOMPARE(closes.at(0).at(0).value<Sheet::CloseReason>(), Sheet::CloseReason::Backdrop);

        scene.sheet->setBackdropCloses(false);
        QTest::mouseClick(scene.sheet, Qt::LeftButton, {}, QPoint(5, 5));
        // The spy's count is cumulative: still 1 means that the second click added nothing.
        QCOMPARE(closes.count(), 1);
    }

    void theCloseMarkAsksToClose() {
        Scene scene;
        QSignalSpy closes(scene.sheet, &Sheet::closeRequested);
        QCOMPARE(scene.sheet->closeMark()->accessibleName(), QStringLiteral("Close"));
        scene.sheet->closeMark()->click();
        QCOMPARE(closes.count(), 1);
        QCOMPARE(closes.at(0).at(0).value<Sheet::CloseReason>(), Sheet::CloseReason::CloseMark);
        QVERIFY(scene.sheet->isVisible()); // the owner decides
    }

    void escapeClosesOnlyWhereAllowed_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("not allowed") << false;
    }

    void escapeClosesOnlyWhereAllowed() {
        QFETCH(bool, allowed);
        Scene scene;
        scene.sheet->setEscapeCloses(allowed);
        QSignalSpy closes(scene.sheet, &Sheet::closeRequested);
        // Shows that open() moves the focus from the page to the first field of the body, where
        // the key is then sent.
        QCOMPARE(QApplication::focusWidget(), scene.first);
        QTest::keyClick(scene.first, Qt::Key_Escape); // even while typing in a field
        QCOMPARE(closes.count(), allowed ? 1 : 0);
        // Only an allowed Escape leaves an entry in the spy; at(0) on an empty one would be out of
        // range.
        if (allowed)
            QCOMPARE(closes.at(0).at(0).value<Sheet::CloseReason>(), Sheet::CloseReason::Escape);
    }

    void tabKeepsTheFocusInside() {
        Scene scene;
        QCOMPARE(QApplication::focusWidget(), scene.first);
        QList<QWidget*> visited;
        // Six presses are one more than the five stops, so the focus has to wrap at least once.
        // The key goes to whichever widget has the focus at that moment, as it would for a user.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        for (QWidget* w : visited)
            QVERIFY(scene.sheet->findChild<QWidget*>("sheetCard")->isAncestorOf(w));
        // The cycle covers the close mark, both fields and both buttons, then wraps.
        QVERIFY(visited.contains(scene.sheet->closeMark()));
        QVERIFY(visited.contains(scene.second) && visited.contains(scene.keep) &&
                visited.contains(scene.remove));
        // Backwards is checked for a single step: it too must stay inside the card.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(scene.sheet->findChild<QWidget*>("sheetCard")->isAncestorOf(QApplication::focusWidget()));
    }

    void focusPulledOutsideComesBack() {
        Scene scene;
        // No events are processed between this call and the check, so the sheet has to take the
        // focus back at once and not on a later turn of the event loop.
        scene.outside->setFocus(Qt::OtherFocusReason);
        QVERIFY(scene.sheet->findChild<QWidget*>("sheetCard")->isAncestorOf(QApplication::focusWidget()));
        scene.sheet->dismiss();
        QCOMPARE(QApplication::focusWidget(), scene.outside); // given back on closing
    }

    void withReducedMotionTheSheetAppearsInPlace_data() {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("reduced motion") << true;
        QTest::newRow("motion") << false;
    }

    void withReducedMotionTheSheetAppearsInPlace() {
        QFETCH(bool, reduced);
        Page page;
        Tokens tokens = tokensFor(hourglen::StyleChoice::Ledger, false, hourglen::Density::Comfortable);
        tokens.reducedMotion = reduced;
        // Set before the sheet is made and opened, since open() is where the card either starts to
        // rise or appears in place.
        setTokensOf(&page, tokens);
        page.resize(800, 600);
        page.show();
        // Declared after page, so it is destroyed first and leaves the page's list of children. In
        // the opposite order the page would try to delete an object on the stack.
        Sheet sheet(QStringLiteral("Settings"), &page);
        sheet.open();
        // Rising, the card starts transparent and six pixels low; at rest it has no effect.
        QCOMPARE(sheet.findChild<QWidget*>("sheetCard")->graphicsEffect() == nullptr, reduced);
        const QRect card = sheet.findChild<QWidget*>("sheetCard")->geometry();
        // The resting place is centred: a card 300 high rests at (600 - 300) / 2 = 150, so with
        // motion its top is read as 156. The reading comes straight after open(), before the event
        // loop can advance the rise.
        const int resting = (600 - card.height()) / 2;
        QCOMPARE(card.top() - resting, reduced ? 0 : 6);
    }

    // The title stands as clear of the first label under it as of the card's edge above
    // it, whether the body starts with a field or a heading of its own.
    void theTitleHasRoomAboveTheFirstField_data() {
        QTest::addColumn<bool>("heading");
        QTest::newRow("a field first") << false;
        QTest::newRow("a heading first") << true;
    }
    void theTitleHasRoomAboveTheFirstField() {
        QFETCH(bool, heading);
        Scene scene;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // Without this the layout's default margins would add to the gap below the title and hide
        // a header that leaves too little room itself.
        column->setContentsMargins(0, 0, 0, 0);
        // The two branches have different pointer types, so each is cast to the common base for
        // the conditional to compile.
        QWidget* first = heading ? static_cast<QWidget*>(new Label(QStringLiteral("TIME CHECKS")))
                                 : static_cast<QWidget*>(new TextField);
        column->addWidget(first);
        scene.sheet->setBody(body);
        QApplication::processEvents();
        const auto* title = scene.sheet->findChild<QWidget*>("sheetHeader")->findChild<Label*>();
        QVERIFY(title);
        // Above: from the header's top, inside the card's border. Below: to the first widget.
        const auto above = [&] {
            return title->mapTo(scene.sheet->findChild<QWidget*>("sheetHeader"), QPoint(0, 0)).y();
        };
        // Title and first widget sit under different parents, so both are mapped to the card. With
        // the title at 20 and 24 high, and the widget at 68, the gap is 68 - 44 = 24.
        const auto below = [&] {
            QWidget* card = scene.sheet->findChild<QWidget*>("sheetCard");
            return first->mapTo(card, QPoint(0, 0)).y() - title->mapTo(card, QPoint(0, title->height())).y();
        };
        // The lambdas measure anew on each retry until the layouts settle. Requiring above() > 0
        // keeps a header not yet laid out, with both distances at 0, from passing.
        QTRY_VERIFY2(above() > 0 && below() >= above(),
                     qPrintable(QStringLiteral("%1 above the title, %2 below").arg(above()).arg(below())));
    }

    void aTallBodyScrollsUnderAFixedHeaderAndFooter() {
        // The window is low and the body holds thirty fields, so the content cannot fit and the
        // card has to stop at the window's height.
        Scene scene(480);
        auto* tall = new QWidget;
        auto* column = new QVBoxLayout(tall);
        for (int i = 0; i < 30; ++i)
            column->addWidget(new TextField);
        scene.sheet->setBody(tall);
        QApplication::processEvents();
        const QRect card = scene.sheet->findChild<QWidget*>("sheetCard")->geometry();
        QVERIFY(card.top() >= 0 && card.bottom() < 480);
        // The footer is mapped into the sheet's coordinates, the same ones as card, so that
        // contains() compares like with like.
        const QRect footer(scene.sheet->findChild<QWidget*>("sheetFooter")->mapTo(scene.sheet, QPoint(0, 0)),
                           scene.sheet->findChild<QWidget*>("sheetFooter")->size());
        QVERIFY(card.contains(footer));
        QVERIFY(scene.sheet->findChild<QWidget*>("sheetHeader")->isVisible() &&
                scene.sheet->findChild<QWidget*>("sheetHeader")->height() > 0);
        auto* scroll = scene.sheet->findChild<QWidget*>("sheetCard")->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0); // once the layouts have settled
    }
};

QTEST_MAIN(SheetTest)
#include "SheetTest.moc"
