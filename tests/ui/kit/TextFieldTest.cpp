#include "ui/kit/TextField.h"
#include "ui/look/Fonts.h"
#include "ui/look/Page.h"

#include <QApplication>
#include <QTest>

#include <memory>

using namespace hourglen::ui;

namespace {

// The field as the line edit paints it every time, measuring and eliding its placeholder anew.
class AsTheLineEditPaints : public TextField {
protected:
    void paintEvent(QPaintEvent* event) override {
        paintFrame();
        QLineEdit::paintEvent(event);
    }
};

struct Pair {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    TextField* kept = new TextField(page.get());
    TextField* direct = new AsTheLineEditPaints;

    Pair() { direct->setParent(page.get()); }

    template <class F> void both(F&& f) {
        f(*kept);
        f(*direct);
    }
    bool same() const { return kept->grab().toImage() == direct->grab().toImage(); }
};

} // namespace

class TextFieldTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { loadFonts(bundledFontFiles()); }

    // An empty field out of focus keeps its placeholder's measures; it must still paint
    // exactly as the line edit does, and follow every change of words, width or look.
    void anEmptyFieldPaintsItsPlaceholderAsTheLineEditDoes_data() {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("frameless");
        QTest::addColumn<int>("size");
        QTest::newRow("a short hint")
            << "Add a project" << 240 << int(Qt::AlignLeft) << false << int(TextSize::Small);
        QTest::newRow("cut short") << "What are you working on right now, in a few words?" << 120
                                   << int(Qt::AlignLeft) << false << int(TextSize::Small);
        QTest::newRow("frameless, larger")
            << "Add a task" << 200 << int(Qt::AlignLeft) << true << int(TextSize::Base);
        QTest::newRow("centred") << "Search" << 180 << int(Qt::AlignHCenter) << false << int(TextSize::Small);
        QTest::newRow("right, at the top")
            << "0:00" << 90 << int(Qt::AlignRight | Qt::AlignTop) << false << int(TextSize::Small);
        QTest::newRow("right to left")
            << "הוסף פרויקט" << 200 << int(Qt::AlignLeft) << false << int(TextSize::Small);
    }

    void anEmptyFieldPaintsItsPlaceholderAsTheLineEditDoes() {
        QFETCH(QString, placeholder);
        QFETCH(int, width);
        QFETCH(int, alignment);
        QFETCH(bool, frameless);
        QFETCH(int, size);
        Pair pair;
        pair.both([&](TextField& f) {
            f.setPlaceholderText(placeholder);
            f.setAlignment(Qt::Alignment(alignment));
            f.setFrameless(frameless);
            f.setTextSize(TextSize(size));
            f.resize(width, f.sizeHint().height());
        });
        QVERIFY(pair.same());
        QVERIFY(pair.same()); // painted again from what was kept
        pair.both([&](TextField& f) { f.resize(width / 2, f.height() + 9); });
        QVERIFY(pair.same());
        pair.both([&](TextField& f) { f.setPlaceholderText(placeholder + QStringLiteral(" (optional)")); });
        QVERIFY(pair.same());
        pair.both([&](TextField& f) { f.setTextSize(TextSize::Large); });
        QVERIFY(pair.same());
        // With words in it, or with the focus, the field is the line edit's to paint.
        pair.both([&](TextField& f) { f.setText(QStringLiteral("Drawings")); });
        QVERIFY(pair.same());
        pair.both([&](TextField& f) { f.clear(); });
        QVERIFY(pair.same());
    }
};

QTEST_MAIN(TextFieldTest)
#include "TextFieldTest.moc"
