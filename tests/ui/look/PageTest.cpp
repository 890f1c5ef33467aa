#include "ui/look/Page.h"

#include <QPaintEvent>
#include <QTest>

using namespace hourglen::ui;

namespace {

// A host that keeps what it was asked to repaint.
class RecordingHost : public TokenWidget, public ShadowHost {
public:
    using TokenWidget::TokenWidget;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override { painted += event->region(); }
};

SurfaceLook floating() {
    SurfaceLook look;
    look.lift = SurfaceLook::Lift::Float;
    return look;
}

} // namespace

class PageTest : public QObject {
    Q_OBJECT

private slots:
    // A caster remembers the host that paints its shadow; when it or a box holding it goes
    // under another host, the shadow is painted there, not in the host it left.
    void aShadowFollowsItsCasterToAnotherHost_data() {
        QTest::addColumn<bool>("boxMoves");
        QTest::newRow("the caster moves") << false;
        QTest::newRow("a box holding it moves") << true;
    }

    void aShadowFollowsItsCasterToAnotherHost() {
        QFETCH(bool, boxMoves);
        QWidget window;
        window.resize(400, 300);
        auto* first = new RecordingHost(&window);
        auto* second = new RecordingHost(&window);
        first->setGeometry(0, 0, 200, 300);
        second->setGeometry(200, 0, 200, 300);
        auto* box = new Box(first);
        box->setGeometry(0, 0, 200, 300);
        auto* caster = new Surface(floating(), box);
        caster->setGeometry(70, 130, 60, 40);
        const int reach = caster->castShadowReach();
        QVERIFY(reach > 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Moved once under the first host, so that it has found and kept it.
        caster->move(70, 120);
        QCoreApplication::processEvents();
        QVERIFY(first->painted.contains(QPoint(70 - reach / 2, 140)));

        second->painted = {};
        if (boxMoves) {
            box->setParent(second);
            box->setGeometry(0, 0, 200, 300);
            box->show();
        } else {
            caster->setParent(second);
            caster->setGeometry(70, 120, 60, 40);
            caster->show();
        }
        QCoreApplication::processEvents();
        // The shadow outside the caster's own rectangle, in the host it lies on now.
        QVERIFY(second->painted.contains(QPoint(70 - reach / 2, 140)));
        QVERIFY(second->painted.contains(QPoint(100, 160 + reach / 2)));
    }
};

QTEST_MAIN(PageTest)
#include "PageTest.moc"
