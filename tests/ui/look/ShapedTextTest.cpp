/*
 * Compares drawText and lineWidth, which remember shaped text, with what QPainter and
 * QFontMetricsF give directly. The paint helper renders a drawing callback into an image under
 * fixed conditions, so the direct drawing and the remembered one differ only in the callback. The
 * images must match exactly, so the helper that draws tabular figures directly has to place its
 * digits by the same arithmetic as drawText.
 */
#include "ui/look/Fonts.h"
#include "ui/look/Text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace hourglen::ui;

namespace {

// The way a tabular figure was drawn before its glyphs were remembered: each digit centred
// in the widest digit's cell, every other run as it comes.
void drawTabularDirectly(QPainter& painter, QPointF origin, const QString& text) {
    const QFontMetricsF fm(painter.font());
    // The cell is as wide as the widest of the ten digits. If that were 8 px and a "1" 5 px, the
    // "1" would start 1.5 px into its cell and the next character 8 px after the cell began.
    qreal cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QChar(d)));
    qreal x = origin.x();
    QString run;
    // Draws the waiting non-digits as one run, which keeps kerning inside it, and moves x past it.
    // "1h 47m" is drawn as "1", "h ", "4", "7", "m".
    const auto flush = [&] {
        if (!run.isEmpty())
            painter.drawText(QPointF(x, origin.y()), run);
        x += run.isEmpty() ? 0 : fm.horizontalAdvance(run);
        run.clear();
    };
    for (const QChar c : text) {
        if (!c.isDigit()) {
            run += c;
            continue;
        }
        flush();
        painter.drawText(QPointF(x + (cell - fm.horizontalAdvance(c)) / 2, origin.y()), QString(c));
        x += cell;
    }
    // Without this last call, text after the final digit, such as the "m" of "1h 47m", would never
    // be drawn.
    flush();
}

QImage paint(qreal ratio, const QFont& font, const std::function<void(QPainter&)>& draw) {
    // The image is sized in device pixels, and the ratio set next lets the callback go on working
    // in 260 by 40 logical units: at ratio 2 the image holds 520 by 80 pixels.
    QImage image(QSize(260, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(3, 1); // as a child widget is painted into its window
    painter.setFont(font);
    painter.setPen(QColor(40, 30, 20));
    draw(painter);
    return image;
}

} // namespace

class ShapedTextTest : public QObject {
    Q_OBJECT

private slots:
    // The fonts are asked for by family name, so the bundled files must be registered before the
    // first row runs.
    void initTestCase() { loadFonts(bundledFontFiles()); }

    // Remembered glyphs must land on exactly the pixels the painter's own text drawing gives,
    // at every fraction of a pixel, at both pixel ratios, the second time as the first.
    void drawsAsThePainterDoes_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tabular");
        QTest::addColumn<bool>("underline");
        QTest::newRow("a label") << "Inter" << 13 << "Client work · Design review" << false << false;
        QTest::newRow("a heading") << "Fraunces" << 22 << "Where the hours went" << false << false;
        QTest::newRow("kerning and ligatures") << "Inter" << 15 << "AVAWAY ffi fl Te Ty" << false << false;
        QTest::newRow("right to left among left")
            << "Inter" << 13 << "Notes: שלום עולם and مرحبا" << false << false;
        QTest::newRow("other scripts") << "Inter" << 13 << "会議 · Встреча · Ελληνικά" << false << false;
        QTest::newRow("a tab is the painter's") << "Inter" << 13 << "a\tb" << false << false;
        QTest::newRow("a break is the painter's") << "Inter" << 13 << "one\ntwo" << false << false;
        QTest::newRow("underlined") << "Inter" << 13 << "Show the walkthrough" << false << true;
        QTest::newRow("a tabular range") << "Inter" << 12 << "09:15 – 10:30" << true << false;
        QTest::newRow("a tabular figure") << "Fraunces" << 28 << "1h 47m" << true << false;
        QTest::newRow("tabular and underlined") << "Inter" << 12 << "11:58" << true << true;
    }

    void drawsAsThePainterDoes() {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(QString, text);
        QFETCH(bool, tabular);
        QFETCH(bool, underline);
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setUnderline(underline);
        for (const qreal ratio : {1.0, 2.0}) {
            // The offsets run from whole pixels to a fraction as small as 1/64 (12.015625), so
            // glyphs kept for one fraction and reused at another would show as a difference.
            for (const qreal x : {0.0, 0.3, 7.49, 12.015625, 20.5, 31.9}) {
                const QPointF origin(x, 26.25);
                const QImage direct = paint(ratio, font, [&](QPainter& p) {
                    if (tabular)
                        drawTabularDirectly(p, origin, text);
                    else
                        p.drawText(origin, text);
                });
                // The second pass meets whatever the first one left remembered, and both are held
                // against the same direct image.
                for (int time = 0; time < 2; ++time) {
                    const QImage kept =
                        paint(ratio, font, [&](QPainter& p) { drawText(p, origin, text, tabular); });
                    QVERIFY2(
                        kept == direct,
                        qPrintable(QStringLiteral("ratio %1, x %2, time %3").arg(ratio).arg(x).arg(time)));
                }
            }
        }
    }

    void remembersWidthsAsTheMetricsGiveThem() {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(13);
        for (const QString& text :
             {QStringLiteral("Stop"), QStringLiteral("Add time"), QStringLiteral("שלום")}) {
            // The comparison is repeated on purpose: the first call may have to measure, while the
            // second should find the width already kept.
            QCOMPARE(lineWidth(font, text), QFontMetricsF(font).horizontalAdvance(text));
            QCOMPARE(lineWidth(font, text), QFontMetricsF(font).horizontalAdvance(text));
        }
        // A larger size is not the smaller one remembered.
        QFont larger = font;
        larger.setPixelSize(20);
        QCOMPARE(lineWidth(larger, QStringLiteral("Stop")),
                 QFontMetricsF(larger).horizontalAdvance(QStringLiteral("Stop")));
    }
};

QTEST_MAIN(ShapedTextTest)
#include "ShapedTextTest.moc"
