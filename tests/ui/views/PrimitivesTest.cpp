/*
 * Lays out and operates the kit's small widgets in a real window and checks where their texts
 * land, what gives way when room is short, and what is shown, spoken or focused. A typical test
 * builds a styled window, hangs raw widgets on it, gives them sizes by hand, shows the window,
 * forces the pending layout through, and then compares geometry in one common coordinate system.
 * The window owns the widgets, so they go when the test's smart pointer does. Tests of focus also
 * wait until the window is active, because focus is not reported before that.
 */
#include "ui/kit/Primitives.h"
#include "ui/kit/AddBox.h"
#include "ui/kit/Button.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/TextField.h"
#include "ui/look/Appearance.h"
#include "ui/views/main/ProjectList.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace hourglen;
using namespace hourglen::ui;

// Qt Test carries table values inside QVariant, so the types used as columns are declared as
// metatypes. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(hourglen::StyleChoice)
Q_DECLARE_METATYPE(hourglen::Confidence)

namespace {

// The caller owns the window, and widgets parented to it are deleted with it. The style goes in
// twice, once as the choice and once through its tokens, so that the two agree.
std::unique_ptr<QWidget> windowIn(StyleChoice style) {
    auto window = std::make_unique<QWidget>();
    applyAppearance(window.get(), {ThemeChoice::Light, style, Density::Comfortable, false},
                    tokensFor(style, false, Density::Comfortable, FontSet{true, true, {}, {}}));
    return window;
}

// A label's baseline is measured from its own top, so it is mapped into the parent before labels
// of different heights are compared: a label at y 6 with its baseline at 14 gives 20. The parent
// must be an ancestor of the label, as mapTo requires.
int baselineIn(const QWidget* parent, const Label* label) {
    return label->mapTo(parent, QPoint(0, label->baseline())).y();
}

} // namespace

class PrimitivesTest : public QObject {
    Q_OBJECT

private slots:
    // A name, its leader and its figure in different faces and sizes share one baseline.
    void aRowLinesUpItsTextsOnOneBaseline() {
        auto window = windowIn(StyleChoice::Ledger);
        auto* row = new Box(window.get());
        auto* layout = new BaselineLayout(row);
        auto* small = new Label(QStringLiteral("3 · 7 TASKS"), TextStyle::smallCaps());
        auto* title = new Label(QStringLiteral("Projects"), TextStyle::display(TextSize::XLarge));
        auto* leader = new Leader;
        auto* figure = new Label(QStringLiteral("2h 05m"), TextStyle::body(TextSize::XSmall).withTabular());
        layout->addWidget(small);
        layout->addWidget(title);
        layout->addWidget(leader, 1);
        layout->addWidget(figure);
        // The window has no layout of its own, so the row keeps whatever size it is given here.
        // 600 pixels leave the leader spare room to take up.
        row->resize(600, layout->sizeHint().height());
        window->show();
        // Runs the layout now instead of waiting for the event loop, so the geometry read below is
        // current.
        layout->activate();
        const int base = baselineIn(row, title);
        QCOMPARE(baselineIn(row, small), base);
        QCOMPARE(baselineIn(row, figure), base);
        // The leader fills the room between and stays at least 2 rem wide (1 rem plus margins).
        QCOMPARE(leader->geometry().left(), title->geometry().right() + 1 + layout->spacing());
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. With a spacing of
        // 8, a leader ending at pixel 179 puts the figure's left edge at 188.
        QCOMPARE(leader->geometry().right() + 1 + layout->spacing(), figure->geometry().left());
        QVERIFY(leader->width() >= tokensOf(leader).px(2));
    }

    void aShortRowElidesTheNameButNeverTheFigure() {
        auto window = windowIn(StyleChoice::Ledger);
        auto* row = new Box(window.get());
        auto* layout = new BaselineLayout(row);
        auto* name = new Label(QStringLiteral("A project name far too long for a narrow window"),
                               TextStyle::display(TextSize::Medium));
        auto* figure =
            new Label(QStringLiteral("12h 45m"), TextStyle::display(TextSize::Medium).withTabular());
        layout->addWidget(name);
        layout->addWidget(new Leader, 1);
        layout->addWidget(figure);
        // 200 pixels are too few for the name and the figure at their full widths, so one of them
        // has to give way.
        row->resize(200, 40);
        window->show();
        layout->activate();
        QCOMPARE(figure->width(), figure->sizeHint().width());
        // Being narrower than its hint is the sign that the name was cut; the painted text itself
        // is not looked at.
        QVERIFY(name->width() < name->sizeHint().width());
        // right() is inclusive, so a row 200 wide ends at pixel 199 and the figure must stop there
        // or earlier.
        QVERIFY(figure->geometry().right() < 200);
    }

    // An entry's name beside its times and figure: one line while there is room, wrapped
    // (the row growing taller, its first line still on the shared baseline) when there is not,
    // and the side note after it gives up its room first.
    void aNameThatWrapsWhenShortKeepsItsWordsAndTheRowGrows() {
        auto window = windowIn(StyleChoice::Ledger);
        auto* row = new Box(window.get());
        auto* column = new QVBoxLayout(row);
        // Without margins the row's width is also the baseline layout's width, which the sum for
        // the narrow case below relies on.
        column->setContentsMargins(0, 0, 0, 0);
        auto* layout = new BaselineLayout;
        column->addLayout(layout);
        auto* times =
            new Label(QStringLiteral("10:45 – 12:15"), TextStyle::body(TextSize::XSmall).withTabular());
        auto* name = new Label(QStringLiteral("Chapter three"), TextStyle::display(TextSize::Medium));
        // Lets this label answer a shortage by taking more lines. The project label is not given
        // this and has to shrink instead.
        name->setWrapWhenShort();
        auto* project = new Label(QStringLiteral("· Writing"), TextStyle::body(TextSize::XSmall));
        auto* figure =
            new Label(QStringLiteral("1h 30m"), TextStyle::display(TextSize::Medium).withTabular());
        layout->addWidget(times);
        layout->addWidget(name);
        layout->addWidget(project);
        layout->addStretch(1);
        layout->addWidget(figure);
        window->show();

        // 800 pixels are ample, so this height is that of a single line and serves as the measure
        // for the wrapped case.
        const int oneLine = row->heightForWidth(800);
        row->resize(800, oneLine);
        layout->activate();
        QCOMPARE(name->width(), name->sizeHint().width());
        QCOMPARE(project->width(), project->sizeHint().width());

        // Room for everything at its least, the name at 4 rem, and a little over.
        const int narrow = times->sizeHint().width() + name->minimumSizeHint().width() +
                           project->minimumSizeHint().width() + figure->sizeHint().width() +
                           4 * layout->spacing() + 10;
        // The width allows four gaps because the layout holds five items, the stretch included.
        // The times and the figure are counted at full width, the name and the project at their
        // minimum.
        QVERIFY(row->heightForWidth(narrow) > oneLine);
        row->resize(narrow, row->heightForWidth(narrow));
        layout->activate();
        QVERIFY(project->width() < project->sizeHint().width());
        // The height for the label's full hint width is its height on one line, so anything taller
        // has wrapped.
        QVERIFY(name->height() > name->heightForWidth(name->sizeHint().width()));
        QCOMPARE(baselineIn(row, name), baselineIn(row, figure));
        QCOMPARE(baselineIn(row, times), baselineIn(row, figure));
        QVERIFY(figure->geometry().right() < narrow);
    }

    // Reduced motion asked for while the first-project box breathes: it stops, and does not
    // start again.
    void theBreathingStopsWhenMotionIsReduced() {
        auto window = windowIn(StyleChoice::Ledger);
        auto* box = new AddBox(false, window.get());
        window->show();
        box->setEmphasised(true);
        // Shows that the box was breathing to begin with; without this the later checks would pass
        // on a box that never moved.
        QVERIFY(box->breathing());
        // The same tokens as windowIn uses, with one field changed, so nothing but the motion can
        // account for the difference.
        Tokens reduced =
            tokensFor(StyleChoice::Ledger, false, Density::Comfortable, FontSet{true, true, {}, {}});
        reduced.reducedMotion = true;
        applyAppearance(window.get(), {ThemeChoice::Light, StyleChoice::Ledger, Density::Comfortable, false},
                        reduced);
        QVERIFY(!box->breathing());
        // Switching the emphasis off and on repeats what started the breathing the first time, now
        // under the reduced tokens.
        box->setEmphasised(false);
        box->setEmphasised(true);
        QTRY_VERIFY(!box->breathing());
    }

    void sectionNumeralsFollowTheStyle_data() {
        QTest::addColumn<StyleChoice>("style");
        QTest::addColumn<bool>("numeral");
        QTest::newRow("ledger") << StyleChoice::Ledger << true;
        QTest::newRow("organiser") << StyleChoice::Organiser << true;
        QTest::newRow("mono") << StyleChoice::Mono << true;
        QTest::newRow("modern") << StyleChoice::Modern << false;
        QTest::newRow("quiet") << StyleChoice::Quiet << false;
        QTest::newRow("glass") << StyleChoice::Glass << false;
    }

    void sectionNumeralsFollowTheStyle() {
        QFETCH(StyleChoice, style);
        QFETCH(bool, numeral);
        auto window = windowIn(style);
        auto* section = new Section(QStringLiteral("II"), QStringLiteral("Today's entries"), window.get());
        window->show();
        // isVisible() is true only when the ancestors are shown too, so the window has to be shown
        // before this. The child is found by its object name, and a renamed one would come back as
        // null.
        QCOMPARE(section->findChild<Label*>("sectionNumeral")->isVisible(), numeral);
        // The full stop belongs to the numeral's label and is there even in the styles that hide
        // it, so hiding the numeral takes the stop away too.
        QCOMPARE(section->findChild<Label*>("sectionNumeral")->text(), QStringLiteral("II."));
        // Without the numeral the title stands alone: no stray full stop.
        QCOMPARE(section->findChild<Label*>("sectionTitle")->text(), QStringLiteral("Today's entries"));
    }

    void aNoteWithNoRoomBesideTheTitleMovesBelowIt() {
        auto window = windowIn(StyleChoice::Mono);
        auto* section = new Section(QStringLiteral("III"), QStringLiteral("This week's plan"), window.get());
        section->setNote(QStringLiteral("w/c 5 October"));
        window->show();
        section->resize(900, section->sizeHint().height());
        // Delivers the layout requests that the resize posted; the positions would otherwise be
        // stale.
        QApplication::processEvents();
        QCOMPARE(baselineIn(section, section->findChild<Label*>("sectionNote")),
                 baselineIn(section, section->findChild<Label*>("sectionTitle")));
        section->resize(260, 300);
        QApplication::processEvents();
        // The note's top must lie below the title's bottom. Both points are mapped into the
        // section so that they compare whatever widgets lie between, and the check is retried
        // while layout events are still arriving.
        QTRY_VERIFY(section->findChild<Label*>("sectionNote")->mapTo(section, QPoint(0, 0)).y() >
                    section->findChild<Label*>("sectionTitle")
                        ->mapTo(section, QPoint(0, section->findChild<Label*>("sectionTitle")->height()))
                        .y());
        QVERIFY(section->findChild<Label*>("sectionNote")->width() >=
                section->findChild<Label*>("sectionNote")->sizeHint().width()); // not cut
    }

    void clickingAFieldsLabelFocusesItsControl() {
        auto window = windowIn(StyleChoice::Ledger);
        auto* other = new TextField(window.get());
        auto* control = new TextField;
        auto* field = new Field(QStringLiteral("Project name"), control,
                                QStringLiteral("At most 100 characters."), window.get());
        // Nothing lays out the window, so without the move the field would lie over the other text
        // field at the origin and the click could land on the wrong one.
        field->move(0, 50);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Puts the focus elsewhere first, so that the click on the label has to be what moves it.
        other->setFocus();
        QTest::mouseClick(field->findChild<Label*>("fieldLabel"), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), control);
        // The label's text also serves as the control's accessible name, without the test setting
        // it.
        QCOMPARE(control->accessibleName(), QStringLiteral("Project name"));
    }

    void theConfidenceMarkSpeaksForHandEnteredTime_data() {
        QTest::addColumn<Confidence>("confidence");
        QTest::addColumn<QString>("said");
        QTest::newRow("logged") << Confidence::Logged << QString();
        QTest::newRow("recalled") << Confidence::Recalled
                                  << QStringLiteral("Entered by hand or filled in from a prompt");
        QTest::newRow("estimated") << Confidence::Estimated << QStringLiteral("Estimated");
    }

    void theConfidenceMarkSpeaksForHandEnteredTime() {
        QFETCH(Confidence, confidence);
        QFETCH(QString, said);
        auto window = windowIn(StyleChoice::Ledger);
        // Begins as Logged and is then changed, so the rows for recalled and estimated time test
        // the update and not just the constructor.
        auto* mark = new ConfidenceMark(Confidence::Logged, window.get());
        mark->setConfidence(confidence);
        window->show();
        // Logged time needs no remark: the mark is hidden and both its texts are empty, though the
        // sign itself stays set.
        QCOMPARE(mark->isVisible(), confidence != Confidence::Logged);
        QCOMPARE(mark->toolTip(), said);
        QCOMPARE(mark->accessibleName(), said);
        QCOMPARE(mark->text(), QStringLiteral("≈"));
    }

    // Buttons reached by the keyboard get the outline; clicked ones do not. Fields always do.
    void theFocusOutlineFollowsTheKeyboard() {
        auto window = windowIn(StyleChoice::Ledger);
        window->resize(400, 300);
        auto* page = new Page(window.get());
        page->resize(400, 300);
        // The ring is given the page before the buttons and the field exist, so it has to follow
        // the focus to widgets added later.
        auto* ring = new FocusRing(page);
        auto* first = new Button(ButtonKind::Primary, QStringLiteral("Stop"), page);
        auto* second = new Button(ButtonKind::Quiet, QStringLiteral("Pause"), page);
        auto* field = new TextField(page);
        // The widgets are placed apart by hand so that a ring around one does not touch another.
        second->move(120, 0);
        field->move(0, 100);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The focus reason stands in for a real click; it is what tells a clicked button from one
        // reached with Tab.
        first->setFocus(Qt::MouseFocusReason);
        QVERIFY(!ring->isVisible());
        // Tab goes to the second button because Qt's default tab order is the order of creation.
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), second);
        QVERIFY(ring->isVisible());
        QVERIFY(ring->geometry().contains(second->geometry()));
        // Rules out a ring that contains the second button merely by being large enough for both.
        QVERIFY(!ring->geometry().intersects(first->geometry()));
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY(ring->isVisible());
        QVERIFY(ring->geometry().contains(field->geometry()));
    }

    // A trailing item and those after it wrap as one block, to the right end of their line.
    void aTrailingBlockWrapsWhole() {
        auto window = windowIn(StyleChoice::Ledger);
        auto* box = new Box(window.get());
        auto* flow = new FlowLayout(box);
        flow->setSpacings(8, 8);
        auto* clock = new Label(QStringLiteral("01:15:09"), TextStyle::display(TextSize::XXLarge));
        auto* pause = new Button(ButtonKind::Quiet, QStringLiteral("Pause"));
        auto* stop = new Button(ButtonKind::Primary, QStringLiteral("Stop"));
        flow->addWidget(clock);
        // The flag starts the trailing block here; the stop button added after it belongs to the
        // block without a flag of its own.
        flow->addWidget(pause, true);
        flow->addWidget(stop);
        // Wide enough for the clock and the pause button, but not for stop: after one gap of 8 the
        // 20 leave 12 pixels, and a second gap leaves 4. Wrapped singly, pause would stay beside
        // the clock.
        const int narrow = clock->sizeHint().width() + pause->sizeHint().width() + 20;
        box->resize(narrow, flow->heightForWidth(narrow));
        window->show();
        flow->activate();
        QCOMPARE(pause->y(), stop->y());
        QVERIFY(pause->y() > clock->y());
        // The last pixel of a box this wide is narrow - 1, so the block ends flush with the right
        // edge.
        QCOMPARE(stop->geometry().right(), narrow - 1);
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(PrimitivesTest)
#include "PrimitivesTest.moc"
