/*
 * Checks how an AppearanceChoice and the desktop's dark preference turn into the tokens that
 * widgets draw with. Most tests hand an AppearanceWatch a root widget and a fake desktop, change
 * one of the inputs, and read the result from the tokens, the palette or the root's dynamic
 * properties. How often the look was applied is compared with a count taken after the set-up, so
 * that only the change under test is measured. The others do without a watch: one compares the
 * portal with the palette, one applies a look directly and adds a widget afterwards.
 */
#include "ui/look/Appearance.h"
#include "ui/look/TokenWidget.h"

#include <QTest>

using namespace hourglen;
using namespace hourglen::ui;

namespace {

// The desktop's preference, set by the test.
class FakeSystemAppearance : public SystemAppearance {
public:
    bool prefersDark() const override { return dark; }
    // Stores the value before it emits, so a listener that calls prefersDark() from the signal
    // already reads the new one.
    void set(bool prefers) {
        dark = prefers;
        emit changed();
    }
    // Public so that a test can preset it before a watch exists, without a signal.
    bool dark = false;
};

// Counts the redraws the appearance asks of it.
class Probe : public TokenWidget {
public:
    using TokenWidget::TokenWidget;
    int changes = 0;

protected:
    // Passes the call on to the base class, so the probe still reacts as an ordinary TokenWidget
    // while it counts.
    void tokensChanged() override {
        ++changes;
        TokenWidget::tokensChanged();
    }
};

} // namespace

// QTest::addColumn() and QFETCH accept only types known to the meta-type system, so both column
// types are declared here, at global scope.
Q_DECLARE_METATYPE(hourglen::ui::AppearanceChoice)
Q_DECLARE_METATYPE(hourglen::ThemeChoice)

class AppearanceTest : public QObject {
    Q_OBJECT

private slots:
    // Each axis alone re-applies at once; a style change must not wait for another axis.
    void appliesOnEveryChange_data() {
        QTest::addColumn<AppearanceChoice>("next");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("rem");
        // The same choice the test applies first, so each row differs from the starting point in a
        // single axis.
        const AppearanceChoice base{ThemeChoice::Light, StyleChoice::Ledger, Density::Comfortable, false};
        auto with = [base](auto change) {
            AppearanceChoice c = base;
            change(c);
            return c;
        };
        QTest::newRow("style") << with([](auto& c) { c.style = StyleChoice::Glass; }) << "glass" << false
                               << 16.0;
        QTest::newRow("theme") << with([](auto& c) { c.theme = ThemeChoice::Dark; }) << "ledger" << true
                               << 16.0;
        QTest::newRow("density") << with([](auto& c) { c.density = Density::Compact; }) << "ledger" << false
                                 << 14.0;
        // Style, darkness and rem all stay as in the base, so for this row only the two counters
        // prove that the change was applied.
        QTest::newRow("shape") << with([](auto& c) { c.compactShape = true; }) << "ledger" << false << 16.0;
    }

    void appliesOnEveryChange() {
        QFETCH(AppearanceChoice, next);
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QFETCH(qreal, rem);
        QWidget root;
        auto* probe = new Probe(&root);
        FakeSystemAppearance system;
        // Declared after root and system, so it is destroyed before the two objects it was given
        // pointers to.
        AppearanceWatch watch(&root, &system, FontSet{});
        watch.setChoice({ThemeChoice::Light, StyleChoice::Ledger, Density::Comfortable, false});
        // Building the watch already applies a look, so the counts are not zero here and the
        // checks below use differences.
        const int applied = watch.appliedCount();
        const int changes = probe->changes;

        watch.setChoice(next);
        // Exactly one more: a single application, and a single call to the probe, for one changed
        // axis.
        QCOMPARE(watch.appliedCount(), applied + 1);
        QCOMPARE(probe->changes, changes + 1);
        QCOMPARE(root.property("data-style").toString(), style);
        QCOMPARE(tokensOf(probe).dark, dark);
        QCOMPARE(tokensOf(probe).rem, rem);
        QVERIFY(tokensOf(probe).style == watch.tokens().style);

        watch.setChoice(next); // the same choice again changes nothing
        QCOMPARE(watch.appliedCount(), applied + 1);
    }

    void systemPreferenceMattersOnlyForTheSystemTheme_data() {
        QTest::addColumn<ThemeChoice>("theme");
        QTest::addColumn<bool>("darkAfterSwitch");
        QTest::addColumn<int>("reapplied");
        QTest::newRow("system follows") << ThemeChoice::System << true << 1;
        QTest::newRow("light stays") << ThemeChoice::Light << false << 0;
        QTest::newRow("dark stays") << ThemeChoice::Dark << true << 0;
    }

    void systemPreferenceMattersOnlyForTheSystemTheme() {
        QFETCH(ThemeChoice, theme);
        QFETCH(bool, darkAfterSwitch);
        QFETCH(int, reapplied);
        QWidget root;
        FakeSystemAppearance system;
        AppearanceWatch watch(&root, &system, FontSet{});
        watch.setChoice({theme, StyleChoice::Organiser, Density::Comfortable, false});
        const int applied = watch.appliedCount();

        // The fake starts out light, so this is a real switch. Only the System row applies again;
        // the Dark row is dark before and after, and its unchanged count shows that nothing was
        // redone.
        system.set(true);
        QCOMPARE(watch.appliedCount(), applied + reapplied);
        QCOMPARE(tokensOf(&root).dark, darkAfterSwitch);
        QVERIFY(tokensOf(&root).style == StyleChoice::Organiser);
        // The property names only an explicit theme. For System it reads as an empty string, which
        // is also what an unset property gives.
        QCOMPARE(root.property("data-theme").toString(),
                 theme == ThemeChoice::System ? QString() : QString::fromUtf8(toString(theme)));
    }

    void desktopControlsFollowLightOrDark() {
        QWidget root;
        FakeSystemAppearance system;
        // Preset without a signal, so the dark palette below can only come from the watch reading
        // the preference when it is built.
        system.dark = true;
        AppearanceWatch watch(&root, &system, FontSet{});
        QCOMPARE(root.palette().color(QPalette::Window),
                 tokensFor(StyleChoice::Ledger, true, {}).color(ColorRole::Paper));
        // An explicit Light wins over a desktop that still prefers dark.
        watch.setChoice({ThemeChoice::Light, StyleChoice::Ledger, Density::Comfortable, false});
        QCOMPARE(root.palette().color(QPalette::Window), QColor("#f8f4ec"));
    }

    // With no desktop portal to ask (no session bus here), the palette decides.
    void withoutThePortalThePaletteDecides() {
        PortalSystemAppearance portal;
        PaletteSystemAppearance palette;
        QCOMPARE(portal.prefersDark(), palette.prefersDark());
        QVERIFY(!portal.prefersReducedMotion());
    }

    void widgetsJoiningLaterDrawWithTheWindowsTokens() {
        QWidget root;
        // The choice and the tokens are passed separately, so both have to describe the same look:
        // Mono, dark and Compact.
        applyAppearance(&root, {ThemeChoice::Dark, StyleChoice::Mono, Density::Compact, false},
                        tokensFor(StyleChoice::Mono, true, Density::Compact));
        auto* orphan = new Probe;
        QVERIFY(tokensOf(orphan).style == StyleChoice::Ledger); // none applied yet
        // Joining the tree is what changes the tokens: the probe had the Ledger defaults while it
        // had no parent, and now finds those applied to root. From here on root owns it too.
        orphan->setParent(&root);
        // At least one call, not exactly one: what matters is that the widget hears of the new
        // look, not how many events reparenting causes.
        QVERIFY(orphan->changes >= 1);
        QVERIFY(tokensOf(orphan).style == StyleChoice::Mono);
        QCOMPARE(tokensOf(orphan).rem, 14.0);
    }
};

QTEST_MAIN(AppearanceTest)
#include "AppearanceTest.moc"
