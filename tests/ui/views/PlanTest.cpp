/*
 * Feeds made-up plans and tracked times to a PlanList through setInputs() and checks the rows, the
 * summary, the forms and the signals that come out. A PlanInputs carries the plan, the projects,
 * the time per project and the label of the week. Adding, editing, deleting and carrying over are
 * observed as signals, with a PlanLineDraftUI holding what was typed for an added or edited line.
 * In the data rows a target of -1 means no target, as a qint64 column has no empty value. Forms
 * are driven by keys and by the clipboard, so the limits of the fields apply as they do for a
 * user.
 */
#include "ui/views/plan/Plan.h"

#include "support/Ledger.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

// An empty projectId makes a line that is not measured, and an empty target one without a planned
// length. The two are independent, and the tests use all four combinations.
PlanLine line(const char* id, const char* text, Nullable<Id> projectId, Nullable<Millis> target) {
    PlanLine l;
    l.id = id;
    l.text = text;
    l.projectId = std::move(projectId);
    l.targetMs = target;
    return l;
}

// The week start is a fixed 0. The week's wording in the tests comes from weekLabel in inputs(),
// not from this number.
Plan planOf(std::vector<PlanLine> lines) {
    Plan p;
    p.id = "pl_1";
    p.weekStart = 0;
    p.lines = std::move(lines);
    return p;
}

// "drawings" is in lower case while the lines say "Drawings", which the test on repeated names
// needs. p_gone is left out so that it can act as a project that no longer exists. A plan of
// std::nullopt means that nothing has been written for the week.
PlanInputs inputs(std::optional<Plan> plan, WeekTime time = {}) {
    PlanInputs in;
    in.plan = std::move(plan);
    in.projects = {makeProject("p_draw", "drawings"), makeProject("p_site", "Website")};
    in.weekTime = std::move(time);
    in.weekLabel = QStringLiteral("the week of 5 October");
    return in;
}

// The selection makes the first key replace the old content. An empty text sends no key at all and
// would leave the field as it was, so emptying a field takes clear().
void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
}

// page must be declared before plan, whose initialiser already uses it. plan is a plain pointer
// because the page, as its parent, deletes it. The page is shown since isVisible(), unlike
// isVisibleTo(), needs every ancestor on screen.
struct Shown {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    PlanList* plan = new PlanList(page.get());
    Shown() {
        page->resize(800, 900);
        plan->setGeometry(20, 20, 760, 860);
        page->show();
    }
};

} // namespace

class PlanTest : public QObject {
    Q_OBJECT

private slots:
    // Lets the spies keep a draft in a QVariant and the tests read it back with value<>().
    void initTestCase() { qRegisterMetaType<PlanLineDraftUI>(); }

    // Hours come out as a decimal with no trailing zeros and at most two places here: 75 minutes
    // is 1.25, and 20 minutes, a third of an hour, is cut to 0.33.
    void hoursShowAsTyped_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << qint64(-1) << "";
        QTest::newRow("whole") << qint64(12 * HOUR) << "12";
        QTest::newRow("a half") << qint64(90 * MINUTE) << "1.5";
        QTest::newRow("a quarter") << qint64(75 * MINUTE) << "1.25";
        QTest::newRow("a third") << qint64(20 * MINUTE) << "0.33";
    }

    void hoursShowAsTyped() {
        QFETCH(qint64, ms);
        QFETCH(QString, shown);
        const Nullable<Millis> target = ms < 0 ? Nullable<Millis>() : Nullable<Millis>(ms);
        QCOMPARE(QString::fromStdString(hoursText(target)), shown);
    }

    // The note gives the target and then the difference, actual minus target: 13h 30m against 12h
    // is +1h 30m, and 10h against 12h is a minus of 2h. When both are equal the difference is left
    // out.
    void theFiguresBesideALine_data() {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("actual");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("note");
        QTest::newRow("over") << qint64(12 * HOUR) << qint64(13 * HOUR + 30 * MINUTE) << "13h 30m"
                              << "of 12h \u00b7 +1h 30m";
        QTest::newRow("exactly") << qint64(12 * HOUR) << qint64(12 * HOUR) << "12h"
                                 << "of 12h";
        // The sign is U+2212, not the hyphen on the keyboard, so a comparison with "-2h" would
        // fail.
        QTest::newRow("under, with a true minus") << qint64(12 * HOUR) << qint64(10 * HOUR) << "10h"
                                                  << "of 12h \u00b7 \u22122h";
        QTest::newRow("no target") << qint64(-1) << qint64(45 * MINUTE) << "45m"
                                   << "no target";
    }

    void theFiguresBesideALine() {
        QFETCH(qint64, target);
        QFETCH(qint64, actual);
        QFETCH(QString, figure);
        QFETCH(QString, note);
        Shown shown;
        // The tracked time is keyed by project id, and the line gets its actual through its
        // projectId.
        shown.plan->setInputs(
            inputs(planOf({line("l_1", "Website", Id("p_site"),
                                target < 0 ? Nullable<Millis>() : Nullable<Millis>(target))}),
                   {{"p_site", actual}}));
        QCOMPARE(shown.plan->rows().size(), 1);
        PlanRow* row = shown.plan->rows().at(0);
        QCOMPARE(row->findChild<Label*>("actual")->text(), figure);
        QCOMPARE(row->findChild<Label*>("note")->text(), note);
    }

    // However narrow the row, the project's dot never ends a line with the name on the next.
    void theProjectsDotWrapsWithItsName() {
        Shown shown;
        shown.plan->setInputs(
            inputs(planOf({line("l_2", "Fix the footer", Id("p_site"), Nullable<Millis>())})));
        RichLabel* words = shown.plan->rows().at(0)->words();
        int wrapped = 0;
        // Where a line breaks depends on the width, so every width from the ideal one down to 41
        // is tried; a single width could miss the one that splits dot and name.
        for (int width = words->idealWidth(); width > 40; --width) {
            const QStringList lines = words->linesAt(width);
            wrapped += lines.size() > 1 ? 1 : 0;
            // trimmed() also strips a no-break space, so a dot followed by one at the end of a
            // line would still be caught.
            for (const QString& l : lines)
                QVERIFY2(!l.trimmed().endsWith(u'\u00b7'),
                         qPrintable(QStringLiteral("at %1: %2").arg(width).arg(lines.join('|'))));
        }
        // Without a single wrapped layout the loop would have passed without testing anything.
        QVERIFY(wrapped > 0);
    }

    // Four lines cover the cases for the project suffix: same name apart from case, a different
    // name, no project, and an id that is not among the projects.
    void aProjectNamedLikeTheLineIsNotRepeated() {
        Shown shown;
        shown.plan->setInputs(
            inputs(planOf({line("l_1", "Drawings", Id("p_draw"), Nullable<Millis>()),
                           line("l_2", "Fix the footer", Id("p_site"), Nullable<Millis>()),
                           line("l_3", "Read", Nullable<Id>(), Nullable<Millis>()),
                           line("l_4", "Old client", Id("p_gone"), Nullable<Millis>(HOUR))})));
        const auto rows = shown.plan->rows();
        QCOMPARE(rows.at(0)->words()->text(), QStringLiteral("Drawings"));
        // The dot is held to the name by a no-break space.
        QCOMPARE(rows.at(1)->words()->text(), QStringLiteral("Fix the footer \u00b7\u00a0Website"));
        // A line without a project is not measured at all.
        QCOMPARE(rows.at(2)->findChild<Label*>("actual"), nullptr);
        QCOMPARE(rows.at(2)->findChild<Label*>("note")->text(), QStringLiteral("not tracked separately"));
        // A project gone since: no suffix, yet an actual of nothing and its target.
        QCOMPARE(rows.at(3)->words()->text(), QStringLiteral("Old client"));
        // There is no tracked time for p_gone, which counts as zero, so the hour planned is
        // missing in full: 0 minus 1h.
        QCOMPARE(rows.at(3)->findChild<Label*>("actual")->text(), QStringLiteral("0m"));
        QCOMPARE(rows.at(3)->findChild<Label*>("note")->text(), QStringLiteral("of 1h \u00b7 \u22121h"));
        // The accessible name quotes the line, so that a screen reader can tell the delete buttons
        // of the rows apart.
        QCOMPARE(rows.at(0)->findChild<Button*>("deleteButton")->accessibleName(),
                 QStringLiteral("Delete \"Drawings\""));
    }

    // The 20 in the first row must equal the sum of the targets set in the test, 12 and 8. With 0
    // the lines get no targets and the Planned part goes.
    void theSummary_data() {
        QTest::addColumn<int>("planned");
        QTest::addColumn<QString>("summary");
        QTest::newRow("with targets") << 20 << "Planned 20h \u00b7 On plan 6h \u00b7 Elsewhere 4h";
        QTest::newRow("without") << 0 << "On plan 6h \u00b7 Elsewhere 4h";
    }

    void theSummary() {
        QFETCH(int, planned);
        QFETCH(QString, summary);
        Shown shown;
        // Two lines on the same project count its time once.
        const auto target = [&](int hours) {
            // planned is only a switch here; the hours come from the argument.
            return planned ? Nullable<Millis>(hours * HOUR) : Nullable<Millis>();
        };
        // p_draw's 6h are on plan, once, although two lines name it. p_site is a known project
        // without a line and p_gone an unknown one; both count as elsewhere, 3h + 1h = 4h.
        shown.plan->setInputs(inputs(planOf({line("l_1", "Drawings", Id("p_draw"), target(12)),
                                             line("l_2", "More drawings", Id("p_draw"), target(8)),
                                             line("l_3", "Read", Nullable<Id>(), Nullable<Millis>())}),
                                     {{"p_draw", 6 * HOUR}, {"p_site", 3 * HOUR}, {"p_gone", HOUR}}));
        QCOMPARE(shown.plan->findChild<Label*>("summaryLine")->text(), summary);
        QVERIFY(shown.plan->findChild<Label*>("summaryLine")->isVisibleTo(shown.plan));
    }

    // Without an earlier plan to copy, the note stands alone and the link stays hidden. The
    // summary line is hidden as well, as there is nothing to sum up.
    void anEmptyWeekOffersTheEarlierPlan() {
        Shown shown;
        PlanInputs in = inputs(std::nullopt);
        shown.plan->setInputs(in);
        QCOMPARE(shown.plan->findChild<EmptyNote*>("emptyNote")->text(),
                 QStringLiteral(
                     "Nothing written down for the week of 5 October. A line or two is enough \u2014 it is "
                     "the other half of the comparison at the end of the week."));
        QVERIFY(!shown.plan->findChild<Button*>("carryLink")->isVisibleTo(shown.plan));
        QVERIFY(!shown.plan->findChild<Label*>("summaryLine")->isVisibleTo(shown.plan));

        // Only carryFrom changes and the same list gets the inputs again, so this also checks that
        // the link appears on an update and not just on the first fill.
        in.carryFrom = QStringLiteral("28 September");
        shown.plan->setInputs(in);
        QVERIFY(shown.plan->findChild<Button*>("carryLink")->isVisibleTo(shown.plan));
        QCOMPARE(shown.plan->findChild<Button*>("carryLink")->text(),
                 QStringLiteral("Carry over the plan from 28 September"));
        QSignalSpy carries(shown.plan, &PlanList::carryOverRequested);
        shown.plan->findChild<Button*>("carryLink")->click();
        QCOMPARE(carries.count(), 1);
    }

    // The hours are given in several notations: "1:30" is 90 minutes, and a bare "168" is whole
    // hours, exactly the 7 * 24 of a week and still accepted.
    void addingHandsOverTheLineAndEmptiesTheForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<bool>("added");
        QTest::addColumn<qint64>("target");
        QTest::newRow("hours") << "  Drawings  "
                               << "1:30" << true << qint64(90 * MINUTE);
        QTest::newRow("blank text adds nothing") << "   "
                                                 << "3" << false << qint64(-1);
        QTest::newRow("a whole week") << "Drawings"
                                      << "168" << true << qint64(168 * HOUR);
        // Fifteen characters that mean 90 minutes: the field has to have room for them, and the
        // leading zeros must not change the value.
        QTest::newRow("a long way of writing a short time")
            << "Drawings" << QStringLiteral("0000000001h 30m") << true << qint64(90 * MINUTE);
    }

    void addingHandsOverTheLineAndEmptiesTheForm() {
        QFETCH(QString, text);
        QFETCH(QString, hours);
        QFETCH(bool, added);
        QFETCH(qint64, target);
        Shown shown;
        shown.plan->setInputs(inputs(std::nullopt));
        LineForm* form = shown.plan->findChild<LineForm*>("addForm");
        QSignalSpy adds(shown.plan, &PlanList::addRequested);
        typeInto(form->textField(), text);
        // At this point only the text has been typed, so the button depends on that field alone,
        // and spaces do not count as text.
        QCOMPARE(form->findChild<Button*>("submitButton")->isEnabled(), added);
        form->findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_draw"));
        // Pasting delivers the hours in one go, past any check on single keys. It overwrites the
        // clipboard of the whole desktop session.
        QApplication::clipboard()->setText(hours);
        form->findChild<TextField*>("hoursField")->clear();
        form->findChild<TextField*>("hoursField")->paste();
        QVERIFY(form->findChild<TextField*>("hoursField")->text().size() <= PLAN_HOURS_MAX);
        // Return in the hours field submits the form. With blank text it must do nothing, so the
        // disabled button is not the only guard.
        QTest::keyClick(form->findChild<TextField*>("hoursField"), Qt::Key_Return);
        QCOMPARE(adds.count(), added ? 1 : 0);
        // There is no emission to read in the refused case, and adds.at(0) would be out of range.
        if (!added)
            return;
        const auto draft = adds.at(0).at(0).value<PlanLineDraftUI>();
        QCOMPARE(draft.text, std::string("Drawings"));
        QCOMPARE(draft.projectId, Nullable<Id>("p_draw"));
        QCOMPARE(draft.targetMs, target < 0 ? Nullable<Millis>() : Nullable<Millis>(target));
        // After an accepted line all three fields go back to empty, the project too, where an
        // empty value means none chosen.
        QCOMPARE(form->textField()->text(), QString());
        QCOMPARE(form->findChild<TextField*>("hoursField")->text(), QString());
        QCOMPARE(form->findChild<DropDown*>("projectField")->value(), QString());
    }

    // Two messages are told apart: hours that cannot be read or are zero, and hours that read well
    // but exceed the week.
    void hoursThatCannotBeTakenAreRefusedUnderTheField_data() {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("problem");
        const QString unreadable = QStringLiteral("Hours as a number above zero, such as 2, 1.5 or 1h30.");
        const QString tooMany = QStringLiteral("A week holds 168 hours at most.");
        QTest::newRow("letters") << "abc" << unreadable;
        QTest::newRow("zero") << "0" << unreadable;
        QTest::newRow("more than a week") << "99999" << tooMany;
        // One minute past the limit is refused while 168 hours exactly is accepted in the test
        // above, which fixes the boundary from both sides.
        QTest::newRow("a minute over a week") << "168h 1m" << tooMany;
        // The box takes no more than a duration needs, so a pasted page of digits is cut
        // to a number too large for any week, and never reaches the reader whole.
        QTest::newRow("a pasted page of digits") << QString(30'000, u'9') << unreadable;
    }

    // Checks a refusal from start to finish: nothing is sent, the message appears, the typed text
    // stays, and mending the hours is enough to send the line.
    void hoursThatCannotBeTakenAreRefusedUnderTheField() {
        QFETCH(QString, hours);
        QFETCH(QString, problem);
        Shown shown;
        shown.plan->setInputs(inputs(std::nullopt));
        LineForm* form = shown.plan->findChild<LineForm*>("addForm");
        auto* said = form->findChild<Label*>(QStringLiteral("hoursProblem"));
        QVERIFY(said);
        QVERIFY(!said->isVisible());
        QSignalSpy adds(shown.plan, &PlanList::addRequested);
        typeInto(form->textField(), QStringLiteral("Drawings"));
        QApplication::clipboard()->setText(hours);
        form->findChild<TextField*>("hoursField")->clear();
        form->findChild<TextField*>("hoursField")->paste();
        // Measured before Return, while the message is still hidden; otherwise there would be no
        // growth to compare with.
        const int heightBefore = form->heightForWidth(form->width());
        QTest::keyClick(form->findChild<TextField*>("hoursField"), Qt::Key_Return);
        QCOMPARE(adds.count(), 0);
        QVERIFY(said->isVisible());
        QCOMPARE(said->text(), problem);
        // Nothing typed is lost, and the word takes room of its own under the field.
        QCOMPARE(form->textField()->text(), QStringLiteral("Drawings"));
        QVERIFY(form->heightForWidth(form->width()) > heightBefore);
        QVERIFY(said->geometry().top() >= form->findChild<TextField*>("hoursField")->geometry().bottom());
        // Mending the hours takes the word away, and the line goes in.
        typeInto(form->findChild<TextField*>("hoursField"), QStringLiteral("2"));
        // The message goes as soon as the hours change, without waiting for another attempt to
        // submit.
        QVERIFY(!said->isVisible());
        QTest::keyClick(form->findChild<TextField*>("hoursField"), Qt::Key_Return);
        QCOMPARE(adds.count(), 1);
        // The text was never retyped, so this one draft also shows that the form kept it through
        // the refusal.
        QCOMPARE(adds.at(0).at(0).value<PlanLineDraftUI>().targetMs, Nullable<Millis>(2 * HOUR));
    }

    // With no project there is no time to set against the target, so the note names the target but
    // gives no difference.
    void aLineWithoutAProjectShowsItsTarget_data() {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("note");
        QTest::newRow("no target") << qint64(-1) << "not tracked separately";
        QTest::newRow("a quarter of an hour")
            << qint64(15 * MINUTE) << "of 15m \u00b7 not tracked separately";
        QTest::newRow("whole hours") << qint64(3 * HOUR) << "of 3h \u00b7 not tracked separately";
    }

    void aLineWithoutAProjectShowsItsTarget() {
        QFETCH(qint64, target);
        QFETCH(QString, note);
        Shown shown;
        shown.plan->setInputs(inputs(planOf({line(
            "l_1", "Read", Nullable<Id>(), target < 0 ? Nullable<Millis>() : Nullable<Millis>(target))})));
        PlanRow* row = shown.plan->rows().at(0);
        // The label is absent altogether, not merely empty; a 0m here would claim that time had
        // been measured.
        QCOMPARE(row->findChild<Label*>("actual"), nullptr);
        QCOMPARE(row->findChild<Label*>("note")->text(), note);
    }

    // Follows one edit all the way: opened by a click, filled from the line, kept through an
    // update, refused once, then accepted.
    void aLineIsEditedInPlaceAndSurvivesTheClock() {
        Shown shown;
        PlanInputs in = inputs(planOf({line("l_1", "Drawings", Id("p_draw"), Nullable<Millis>(90 * MINUTE)),
                                       line("l_2", "Website", Id("p_site"), Nullable<Millis>())}),
                               {{"p_draw", HOUR}});
        shown.plan->setInputs(in);
        QTest::mouseClick(shown.plan->rows().at(0)->words(), Qt::LeftButton);
        QCOMPARE(shown.plan->editingLine(), Nullable<Id>("l_1"));
        LineForm* form = shown.plan->findChild<LineForm*>("editForm");
        QVERIFY(form && form->editing());
        QCOMPARE(form->textField()->text(), QStringLiteral("Drawings"));
        // The 90 minutes of the target return to the field as "1.5", the same form as in the test
        // of hoursText().
        QCOMPARE(form->findChild<TextField*>("hoursField")->text(), QStringLiteral("1.5"));
        QCOMPARE(form->findChild<DropDown*>("projectField")->value(), QStringLiteral("p_draw"));
        QCOMPARE(form->findChild<Button*>("submitButton")->text(), QStringLiteral("Save"));
        typeInto(form->textField(), QStringLiteral("Drawings, all of them"));

        // A running timer moves the actuals every second; what is typed stays.
        in.weekTime["p_draw"] = HOUR + 1000;
        // The update arrives while the form is open, with p_draw one second further on.
        shown.plan->setInputs(in);
        // Compares pointers: the form has to be the same object. One rebuilt from the plan would
        // show the stored text and lose what was typed.
        QCOMPARE(shown.plan->findChild<LineForm*>("editForm"), form);
        QCOMPARE(form->textField()->text(), QStringLiteral("Drawings, all of them"));

        QSignalSpy edits(shown.plan, &PlanList::editRequested);
        // Hours that do not read are refused; emptied, they remove the target.
        typeInto(form->findChild<TextField*>("hoursField"), QStringLiteral("x"));
        // Return is pressed in the text field, yet the "x" in the hours field still blocks the
        // edit, so the form is judged as a whole.
        QTest::keyClick(form->textField(), Qt::Key_Return);
        QCOMPARE(edits.count(), 0);
        // clear() is needed because typeInto() with an empty text would leave the "x" in place.
        form->findChild<TextField*>("hoursField")->clear();
        QTest::keyClick(form->textField(), Qt::Key_Return);
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.at(0).at(0).toString(), QStringLiteral("l_1"));
        QCOMPARE(edits.at(0).at(1).value<PlanLineDraftUI>().targetMs, Nullable<Millis>()); // target removed
        // The edit ends with the accepted submission; after the refusal above the same form was
        // still open and usable.
        QCOMPARE(shown.plan->editingLine(), Nullable<Id>());
    }

    // Escape is pressed in the hours field, not in the text field, so cancelling has to work from
    // there as well. The line is back as a single row and no edit is sent.
    void escapeCancelsAnEdit() {
        Shown shown;
        shown.plan->setInputs(inputs(planOf({line("l_1", "Drawings", Id("p_draw"), Nullable<Millis>())})));
        // Opens the form directly by id instead of by a click on the words.
        shown.plan->editLine("l_1");
        QSignalSpy edits(shown.plan, &PlanList::editRequested);
        QTest::keyClick(shown.plan->findChild<LineForm*>("editForm")->findChild<TextField*>("hoursField"),
                        Qt::Key_Escape);
        QCOMPARE(shown.plan->editingLine(), Nullable<Id>());
        QCOMPARE(edits.count(), 0);
        QCOMPARE(shown.plan->rows().size(), 1);
    }

    // The signal carries the id of the line, not its position, so the receiver does not depend on
    // the order of the rows.
    void deleteNamesTheLine() {
        Shown shown;
        shown.plan->setInputs(inputs(planOf({line("l_1", "Drawings", Id("p_draw"), Nullable<Millis>())})));
        QSignalSpy deletes(shown.plan, &PlanList::deleteRequested);
        shown.plan->rows().at(0)->findChild<Button*>("deleteButton")->click();
        QCOMPARE(deletes.count(), 1);
        QCOMPARE(deletes.at(0).at(0).toString(), QStringLiteral("l_1"));
    }
};

// Builds the QApplication that the widgets and the clipboard need, then runs the slots of
// PlanTest.
QTEST_MAIN(PlanTest)
#include "PlanTest.moc"
