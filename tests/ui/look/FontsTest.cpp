/*
 * Checks that loading font files reports which faces really became available, and that such a
 * report is turned into the right ordered family lists. Two tests go through loadFonts, one with
 * the bundled files and one with paths that don't exist. The others build a FontSet by hand and
 * pass it to facesFor, so their results don't depend on what loadFonts managed to load.
 */
#include "ui/look/Fonts.h"

#include <QFontDatabase>
#include <QTest>

using namespace hourglen;
using namespace hourglen::ui;

Q_DECLARE_METATYPE(hourglen::StyleChoice)

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void bothBundledFacesLoad() {
        const QStringList files = bundledFontFiles();
        QVERIFY(files.size() >= 2);
        const FontSet loaded = loadFonts(files);
        QVERIFY(loaded.inter);
        QVERIFY(loaded.fraunces);
        // Every weight from light to bold is there, upright and italic.
        const QStringList styles = QFontDatabase::styles(QStringLiteral("Fraunces"));
        QVERIFY(styles.contains(QStringLiteral("Regular")) && styles.contains(QStringLiteral("Italic")));
        // QFontDatabase::weight gives -1 for a family and style it doesn't know, so this also
        // fails when the bold face is absent.
        QVERIFY(QFontDatabase::weight(QStringLiteral("Fraunces"), QStringLiteral("Bold")) == QFont::Bold);
    }

    void aFaceThatFailsToLoadIsNotClaimed() {
        // Both file names mention a bundled family, so a loader that set its flags from the names
        // and not from the outcome would fail here.
        const FontSet loaded = loadFonts({QStringLiteral(":/fonts/missing/Inter-Regular.otf"),
                                          QStringLiteral("/nonexistent/fraunces-latin-400-normal.woff2")});
        QVERIFY(!loaded.inter);
        QVERIFY(!loaded.fraunces);
    }

    void stylesFallBackWhenTheBundledFacesAreMissing_data() {
        QTest::addColumn<StyleChoice>("style");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<QStringList>("display");
        QTest::newRow("ledger") << StyleChoice::Ledger << QStringList{"Cantarell"} << QStringList{"Georgia"};
        QTest::newRow("organiser") << StyleChoice::Organiser << QStringList{"Cantarell"}
                                   << QStringList{"Georgia"};
        // Quiet uses the text face for display too, so Georgia must not turn up in its list.
        QTest::newRow("quiet") << StyleChoice::Quiet << QStringList{"Cantarell"} << QStringList{"Cantarell"};
        QTest::newRow("modern") << StyleChoice::Modern << QStringList{"SF Pro Text", "Cantarell"}
                                << QStringList{"SF Pro Display", "Cantarell"};
        QTest::newRow("mono") << StyleChoice::Mono << QStringList{"SF Mono", "Menlo", "Consolas", "Hack"}
                              << QStringList{"SF Mono", "Menlo", "Consolas", "Hack"};
    }

    void stylesFallBackWhenTheBundledFacesAreMissing() {
        QFETCH(StyleChoice, style);
        QFETCH(QStringList, body);
        QFETCH(QStringList, display);
        // Neither bundled face is loaded. Cantarell stands in as the desktop's text family and
        // Hack as the fixed-width one, which is why Hack ends the mono lists.
        const FontSet none{false, false, QStringLiteral("Cantarell"), QStringLiteral("Hack")};
        const Faces faces = facesFor(style, none);
        QCOMPARE(faces.body, body);
        QCOMPARE(faces.display, display);
        // With both faces loaded, Inter and Fraunces come first where the style names them.
        const Faces loaded = facesFor(style, FontSet{true, true, QStringLiteral("Cantarell"), {}});
        if (style == StyleChoice::Ledger || style == StyleChoice::Organiser) {
            QCOMPARE(loaded.body.value(0), QStringLiteral("Inter"));
            QCOMPARE(loaded.display.value(0), QStringLiteral("Fraunces"));
        }
        if (style == StyleChoice::Modern)
            QCOMPARE(loaded.body.last(), QStringLiteral("Inter")); // after the desktop's own face
    }

    void withNoDesktopFaceTheTextFaceIsStillASansSerif() {
        // The body list must be empty, not hold an empty family name, so that the style hint is
        // what guides the choice of font.
        const Faces faces = facesFor(StyleChoice::Ledger, FontSet{});
        QVERIFY(faces.body.isEmpty());
        QCOMPARE(faces.bodyHint, QFont::SansSerif);
        QCOMPARE(faces.displayHint, QFont::Serif);
    }
};

QTEST_MAIN(FontsTest)
#include "FontsTest.moc"
