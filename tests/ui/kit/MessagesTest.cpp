/*
 * Exercises the undo toast, the error banner and the notice line through their buttons and
 * signals. A test builds and shows its own Page, because isVisible() on a child is true only when
 * its parent is visible too, and the Page deletes the child at the end. Buttons are looked up by
 * object name and clicked in code, with the QSignalSpy set up before the click so that the signal
 * is counted. For the toast and the banner a click is only a request: they stay visible, and the
 * toast hides when withdraw() is called.
 */
#include "ui/kit/Messages.h"
#include "ui/look/Page.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::ui;

class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    void theToastOffersUndoAndNeverLeavesByItself() {
        Page page;
        page.resize(800, 600);
        page.show();
        auto* toast = new UndoToast(&page);
        QSignalSpy undo(toast, &UndoToast::undoRequested);
        QSignalSpy dismiss(toast, &UndoToast::dismissRequested);
        toast->offer(QStringLiteral("Entry deleted."));
        QVERIFY(toast->isVisible());
        toast->findChild<Button*>("undoButton")->click();
        QCOMPARE(undo.count(), 1);
        toast->findChild<Button*>("dismissButton")->click();
        QCOMPARE(dismiss.count(), 1);
        QCOMPARE(toast->findChild<Button*>("dismissButton")->accessibleName(), QStringLiteral("Dismiss"));
        QVERIFY(toast->isVisible()); // the holder's offer decides when it goes
        // Offered again without a withdraw() in between, so the visible toast has to swap its
        // words in place.
        toast->offer(QStringLiteral("Line deleted."));
        QCOMPARE(toast->label(), QStringLiteral("Line deleted."));
        toast->withdraw();
        QVERIFY(!toast->isVisible());
    }

    void theToastSitsAtTheBottomCentreWithinItsLimits_data() {
        QTest::addColumn<int>("hostWidth");
        QTest::newRow("wide") << 1200;
        QTest::newRow("narrow") << 380;
        QTest::newRow("tiny") << 260;
    }

    void theToastSitsAtTheBottomCentreWithinItsLimits() {
        QFETCH(int, hostWidth);
        Page page;
        page.resize(hostWidth, 600);
        page.show();
        auto* toast = new UndoToast(&page);
        toast->offer(QStringLiteral("“A rather long project name that goes on and on” deleted."));
        // Runs the pending layout work first; geometry read sooner could be from before the toast
        // was sized and placed.
        QApplication::processEvents();
        const Tokens& t = tokensOf(toast);
        const QRect g = toast->geometry();
        // Both width limits hold at once, so the smaller one bounds the toast.
        QVERIFY(g.width() <= t.px(30));
        QVERIFY(g.width() <= hostWidth - t.px(2));
        // QRect::center() rounds to whole pixels: a page 380 wide has its centre at (0 + 379) / 2
        // = 189. The tolerance of one pixel absorbs that rounding.
        QVERIFY(std::abs(g.center().x() - page.rect().center().x()) <= 1);
        // QRect::bottom() is top + height - 1, so 599 is the last row inside the page.
        QVERIFY(g.bottom() < 600 && g.bottom() > 600 - t.px(3));
    }

    void theBannerSaysNotSavedUntilDismissed() {
        auto column = std::make_unique<Page>();
        auto* banner = new ErrorBanner(column.get());
        column->show();
        QSignalSpy dismiss(banner, &ErrorBanner::dismissRequested);
        banner->showError(QStringLiteral("The disk is full."));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->message(), QStringLiteral("The disk is full."));
        QCOMPARE(banner->accessibleName(), QStringLiteral("Not saved"));
        banner->findChild<Button*>("dismissButton")->click();
        QCOMPARE(dismiss.count(), 1);
        QVERIFY(banner->isVisible()); // it never dismisses itself
    }

    void aNewNoticeReplacesTheOld() {
        auto column = std::make_unique<Page>();
        auto* notice = new NoticeLine(column.get());
        column->show();
        QSignalSpy dismiss(notice, &NoticeLine::dismissRequested);
        notice->showNotice(QStringLiteral("Entry split in two."));
        // The first notice is still up here, so text() must return the second alone, not a queue
        // or a joined string.
        notice->showNotice(QStringLiteral("Saved."));
        QCOMPARE(notice->text(), QStringLiteral("Saved."));
        notice->findChild<Button*>("dismissButton")->click();
        QCOMPARE(dismiss.count(), 1);
    }
};

QTEST_MAIN(MessagesTest)
#include "MessagesTest.moc"
