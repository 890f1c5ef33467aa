/*
 * Checks the design tokens that tokensFor builds from a style, a dark flag, a density and
 * optionally a set of fonts. One table crosses all styles with both modes and asks that nothing is
 * left unset; the other tests pin chosen colours, shapes, sizes and slants to literal values. A
 * deliberate change to one of those values therefore has to be made here too. The tests build
 * their own tokens and share no state, so their order doesn't matter.
 */
#include "ui/look/Tokens.h"

#include <QTest>

using namespace hourglen;
using namespace hourglen::ui;

// QTest keeps table cells by metatype, so enums used as column types are declared to Qt, at global
// scope and ahead of the class that uses them.
Q_DECLARE_METATYPE(hourglen::StyleChoice)
Q_DECLARE_METATYPE(hourglen::ui::ColorRole)
Q_DECLARE_METATYPE(hourglen::ui::LeaderStyle)
Q_DECLARE_METATYPE(hourglen::ui::PaperTexture)

class TokensTest : public QObject {
    Q_OBJECT

private slots:
    void everyStyleAndModeHasEveryValue_data() {
        QTest::addColumn<StyleChoice>("style");
        QTest::addColumn<bool>("dark");
        // A style added to ALL_STYLES gets its two rows without a change here. The row name is
        // formatted with %s, so the text toString returns must end in a null.
        for (const StyleChoice style : ALL_STYLES)
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", toString(style).data(), dark ? "dark" : "light") << style << dark;
    }

    void everyStyleAndModeHasEveryValue() {
        QFETCH(StyleChoice, style);
        QFETCH(bool, dark);
        // Both bundled faces count as loaded, because with an empty FontSet a style's body list
        // can be empty, and the check on the faces below would fail.
        const Tokens t = tokensFor(style, dark, Density::Comfortable, FontSet{true, true, {}, {}});
        for (int role = 0; role < COLOR_ROLE_COUNT; ++role) {
            // Roles index the colour array directly, from 0 to COLOR_ROLE_COUNT - 1. Each must be
            // fully opaque, unlike the shadow colours below, which only need some alpha.
            const QColor c = t.colors[role];
            QVERIFY2(c.isValid() && c.alpha() == 255, qPrintable(QString("colour role %1").arg(role)));
        }
        // Every style lifts sheets off the page.
        QVERIFY(!t.shadowFloat.empty());
        // The card and raised layers may be empty, in which case the inner loop has nothing to
        // check; only the floating layer is required to have a shadow.
        for (const Shadows* layer : {&t.shadowCard, &t.shadowRaised, &t.shadowFloat})
            for (const Shadow& s : *layer)
                QVERIFY(s.color.isValid() && s.color.alpha() > 0 && s.blur > 0);
        QVERIFY(t.radiusControl >= 0 && t.radiusCard >= 0 && t.radiusHero >= 0);
        QVERIFY(t.labelSize >= 10 && t.labelSizeLarge > t.labelSize);
        QVERIFY(t.labelWeight >= 500);
        QVERIFY(!t.faces.body.isEmpty() && !t.faces.display.isEmpty());
        // The glass values are asked of every style, not just Glass, so reading them never depends
        // on the style.
        QVERIFY(t.glassTokens.fillFrom.isValid() && t.glassTokens.tint.isValid() &&
                !t.glassTokens.rim.empty());
        // Comparing the two conditions tests both directions: the TwoGlows texture without two
        // glows fails, and so do two glows under another texture.
        QCOMPARE(t.texture == PaperTexture::TwoGlows, t.glows.size() == 2);
        QVERIFY(t.style == style);
        QCOMPARE(t.dark, dark);
    }

    // Spot checks across the colour tables catch a transposed row or column.
    void coloursComeFromTheirTable_data() {
        QTest::addColumn<StyleChoice>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<ColorRole>("role");
        QTest::addColumn<QString>("hex");
        QTest::newRow("ledger light paper") << StyleChoice::Ledger << false << ColorRole::Paper << "#f8f4ec";
        QTest::newRow("ledger dark paper") << StyleChoice::Ledger << true << ColorRole::Paper << "#17150f";
        QTest::newRow("modern light ink-faint")
            << StyleChoice::Modern << false << ColorRole::InkFaint << "#6d6d72";
        QTest::newRow("organiser dark amber")
            << StyleChoice::Organiser << true << ColorRole::Amber << "#e0a45f";
        QTest::newRow("mono dark red") << StyleChoice::Mono << true << ColorRole::Red << "#ff7b72";
        QTest::newRow("quiet light leader-dot")
            << StyleChoice::Quiet << false << ColorRole::LeaderDot << "#e0e0e0";
        QTest::newRow("glass dark indigo") << StyleChoice::Glass << true << ColorRole::Indigo << "#4da2ff";
        QTest::newRow("glass light rule-amber")
            << StyleChoice::Glass << false << ColorRole::RuleAmber << "#cfd4e6";
        QTest::newRow("organiser light card")
            << StyleChoice::Organiser << false << ColorRole::Card << "#fffdf7";
        QTest::newRow("mono light green") << StyleChoice::Mono << false << ColorRole::Green << "#2a6a2a";
        QTest::newRow("modern dark paper-3") << StyleChoice::Modern << true << ColorRole::Paper3 << "#2c2c2e";
    }

    void coloursComeFromTheirTable() {
        QFETCH(StyleChoice, style);
        QFETCH(bool, dark);
        QFETCH(ColorRole, role);
        QFETCH(QString, hex);
        // QColor::name() gives lower-case #rrggbb without alpha, so the expected values must be in
        // lower case.
        QCOMPARE(tokensFor(style, dark, Density::Comfortable).color(role).name(), hex);
    }

    void shapeAndOrnamentFollowTheStyle_data() {
        QTest::addColumn<StyleChoice>("style");
        // A cell must have exactly its column's type, so the radii are written 2.0 and not 2,
        // which would be an int.
        QTest::addColumn<qreal>("radiusControl");
        QTest::addColumn<LeaderStyle>("leader");
        QTest::addColumn<bool>("ornament"); // numerals and rails
        QTest::addColumn<PaperTexture>("texture");
        QTest::addColumn<bool>("uppercase");
        QTest::newRow("ledger") << StyleChoice::Ledger << 2.0 << LeaderStyle::Dotted << true
                                << PaperTexture::None << true;
        QTest::newRow("modern") << StyleChoice::Modern << 8.0 << LeaderStyle::None << false
                                << PaperTexture::None << true;
        QTest::newRow("organiser") << StyleChoice::Organiser << 2.0 << LeaderStyle::Solid << true
                                   << PaperTexture::RuledLines << true;
        QTest::newRow("mono") << StyleChoice::Mono << 0.0 << LeaderStyle::Dashed << true << PaperTexture::None
                              << true;
        QTest::newRow("quiet") << StyleChoice::Quiet << 4.0 << LeaderStyle::None << false
                               << PaperTexture::None << false;
        QTest::newRow("glass") << StyleChoice::Glass << 999.0 << LeaderStyle::None << false
                               << PaperTexture::TwoGlows << true;
    }

    void shapeAndOrnamentFollowTheStyle() {
        QFETCH(StyleChoice, style);
        QFETCH(qreal, radiusControl);
        QFETCH(LeaderStyle, leader);
        QFETCH(bool, ornament);
        QFETCH(PaperTexture, texture);
        QFETCH(bool, uppercase);
        // Shape and ornament don't depend on the mode, so light and dark are held against the same
        // row.
        for (const bool dark : {false, true}) {
            const Tokens t = tokensFor(style, dark, Density::Comfortable);
            QCOMPARE(t.radiusControl, radiusControl);
            QVERIFY(t.leader == leader);
            QCOMPARE(t.numeralDisplay, ornament);
            QCOMPARE(t.railDisplay, ornament);
            QVERIFY(t.texture == texture);
            QCOMPARE(t.labelUppercase, uppercase);
            // The upper case must reach the font itself as its capitalisation, and must be absent
            // where the token is off, as for Quiet.
            QCOMPARE(t.font(TextStyle::smallCaps()).capitalization() == QFont::AllUppercase, uppercase);
        }
    }

    void compactDensityShrinksTheRem() {
        const Tokens comfortable = tokensFor(StyleChoice::Ledger, false, Density::Comfortable);
        const Tokens compact = tokensFor(StyleChoice::Ledger, false, Density::Compact);
        QCOMPARE(comfortable.rem, 16.0);
        QCOMPARE(compact.rem, 14.0);
        QCOMPARE(compact.font(TextStyle::body()).pixelSize(), 14);
        // 1.75 × 14 is 24.5 and a pixel size is a whole number, so the half has to round up to 25;
        // truncating would give 24.
        QCOMPARE(compact.font(TextStyle::display(TextSize::XLarge)).pixelSize(), 25); // 1.75 rem
        QCOMPARE(compact.spacing.heroPadY, 1.1 * 14);
        QCOMPARE(compact.spacing.mastheadBelow, 1.25 * 14);
        QCOMPARE(compact.spacing.rowPadY, 0.3 * 14);
        // Here the factor changes with the density as well as the rem: compact gives 1.5 × 14 =
        // 21, comfortable 3 × 16 = 48. Scaling the comfortable factor by the compact rem would
        // give 42.
        QCOMPARE(compact.spacing.sectionAfter, 1.5 * 14);
        QCOMPARE(comfortable.spacing.sectionAfter, 3.0 * 16);
        // Labels are sized in pixels, so the density leaves them alone.
        QCOMPARE(compact.font(TextStyle::smallCaps()).pixelSize(),
                 comfortable.font(TextStyle::smallCaps()).pixelSize());
    }

    void displaySlantFollowsTheStyle() {
        // The same request for italics has three outcomes: Ledger slants only when asked,
        // Organiser slants its display text even unasked, and the four styles in the loop stay
        // upright although asked.
        const TextStyle asked = TextStyle::display().withItalic();
        QVERIFY(tokensFor(StyleChoice::Ledger, false, Density::Comfortable).font(asked).italic());
        QVERIFY(
            !tokensFor(StyleChoice::Ledger, false, Density::Comfortable).font(TextStyle::display()).italic());
        QVERIFY(tokensFor(StyleChoice::Organiser, false, Density::Comfortable)
                    .font(TextStyle::display())
                    .italic());
        for (const StyleChoice style :
             {StyleChoice::Modern, StyleChoice::Mono, StyleChoice::Quiet, StyleChoice::Glass})
            QVERIFY(!tokensFor(style, true, Density::Comfortable).font(asked).italic());
    }

    void glassHoverTintIsTheSameWhicheverWayDarkWasChosen() {
        const Tokens dark = tokensFor(StyleChoice::Glass, true, Density::Comfortable);
        // 77, 162, 255 is #4da2ff, the dark Indigo of Glass in the colour table above, at full
        // opacity.
        QCOMPARE(dark.glassTokens.tintHover, QColor(77, 162, 255, 255));
        QVERIFY(dark.glass);
        QVERIFY(!tokensFor(StyleChoice::Ledger, true, Density::Comfortable).glass);
    }

    void bootBackgroundIsFixed() {
        // bootBackground takes only the mode, not a style. Both values equal the Ledger Paper
        // colours checked above, so a change to that paper needs a matching change here.
        QCOMPARE(bootBackground(false), QColor("#F8F4EC"));
        QCOMPARE(bootBackground(true), QColor("#17150F"));
    }
};

QTEST_MAIN(TokensTest)
#include "TokensTest.moc"
