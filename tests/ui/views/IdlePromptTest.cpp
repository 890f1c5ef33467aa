/*
 * Opens a real IdlePrompt card in a shown window and pins its wording, which button is the primary
 * one, where the focus lands and which IdleResolutionChoice comes out. A test builds a Shown for
 * one absence, finds the card's children by object name, clicks or types, and reads the report
 * back through only(). The card moves between the steps Ask, Break and Reassign, and a further one
 * that asks what is running now. Expected texts quote clock times, so they depend on the time zone
 * held by the test class. A slot ending in _data feeds its rows to the slot of the same name.
 */
#include "ui/views/away/IdlePrompt.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

using Kind = IdleResolutionChoice::Kind;

// p_c has no entry in tasks(), and the test that expects the Task field to disappear relies on
// that. Giving it a task would break that test.
std::vector<Project> projects() {
    return {makeProject("p_a", "Client work"), makeProject("p_b", "Writing"), makeProject("p_c", "Admin")};
}

// The archived task sits in p_a beside two live ones, so a list that let it through would show
// four entries instead of three.
List<Task> tasks() {
    Task archived = makeTask("t_a3", "p_a", "Old stuff");
    archived.archived = true;
    return List<Task>{makeTask("t_a1", "p_a", "Design review"), makeTask("t_a2", "p_a", "Invoices"), archived,
                      makeTask("t_b1", "p_b", "Chapter three")};
}

// Members are destroyed in reverse order: the spy, then the card, then the page. The card holds on
// to a page pointer from its constructor, so page has to stay declared first.
struct Shown {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    std::unique_ptr<IdlePrompt> card;
    std::unique_ptr<QSignalSpy> reports;

    // Passing std::nullopt as the label stands for a timer without a name, and an empty offered
    // list for a ledger without projects. tasks() is the same in both cases.
    Shown(Millis from, Millis to, std::optional<std::string> label = std::string("Design review"),
          std::vector<Project> offered = projects()) {
        page->resize(900, 1000);
        page->show();
        page->activateWindow();
        // QApplication::focusWidget() gives null while no window of the program is active, so the
        // focus checks would fail for the wrong reason. QVERIFY would merely leave the constructor
        // and let the test run on with a null card; qFatal ends the run.
        if (!QTest::qWaitForWindowActive(page.get()))
            qFatal("the test window never became active");
        card = std::make_unique<IdlePrompt>(AwayPeriod{from, to, "e_1"}, std::move(label), std::move(offered),
                                            tasks(), page.get());
        // The spy listens before open(), so a report sent while the card opens would be counted
        // too.
        reports = std::make_unique<QSignalSpy>(card.get(), &IdlePrompt::resolved);
        card->open();
    }
    // QVERIFY returns without a value and so cannot be used in a function that returns one; qFatal
    // takes its place. The first at(0) picks the emission, the second its first argument. A second
    // report fails here just as a missing one does.
    IdleResolutionChoice only() const {
        if (reports->count() != 1)
            qFatal("expected one report, got %d", int(reports->count()));
        return reports->at(0).at(0).value<IdleResolutionChoice>();
    }
};

// One label per line, so a single comparison covers the number of answers, their order and their
// words.
QString spoken(const QList<RichLabel*>& labels) {
    QStringList all;
    for (RichLabel* l : labels)
        all << l->text();
    return all.join(u'\n');
}

} // namespace

// m_zone is a member so that it is in force before initTestCase and until the last slot has run.
class IdlePromptTest : public QObject {
    Q_OBJECT

    ScopedTimeZone m_zone{"Europe/London"};

private slots:
    // Runs once before the other slots. The spy stores signal arguments as QVariant, and only()
    // needs the type known there to get the choice back out.
    void initTestCase() { qRegisterMetaType<IdleResolutionChoice>(); }

    // The rows separate two reasons to lean towards stopping: crossing midnight, even for just 20
    // minutes, and sheer length, four hours within one day. Forty minutes in the morning has
    // neither, and its empty second text is not compared.
    void theLeanFollowsTheLengthOfTheAbsence_data() {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("stops");
        // The casts matter: a value streamed into a row must have exactly the type its column was
        // declared with, or QTest aborts.
        QTest::newRow("overnight")
            << qint64(at(2026, 10, 8, 23, 50)) << qint64(at(2026, 10, 9, 0, 10))
            << "This ran past midnight. If the computer was simply left on, it is almost certainly "
               "not work \u2014 so unless you say otherwise, Design review ends at 23:50 and "
               "none of it is counted."
            << true;
        QTest::newRow("long day")
            << qint64(at(2026, 10, 8, 9, 0)) << qint64(at(2026, 10, 8, 13, 0))
            << "That is a long stretch. If the computer was simply left on, it is almost certainly "
               "not work \u2014 so unless you say otherwise, Design review ends at 09:00 and "
               "none of it is counted."
            << true;
        QTest::newRow("coffee") << qint64(at(2026, 10, 8, 10, 0)) << qint64(at(2026, 10, 8, 10, 40)) << ""
                                << false;
    }

    // Follows one lean through the whole card: the extra paragraph, the buttons of the first step,
    // those of the break step, and finally the choice reported on closing.
    void theLeanFollowsTheLengthOfTheAbsence() {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, second);
        QFETCH(bool, stops);
        Shown shown(from, to);
        IdlePrompt& card = *shown.card;
        // isVisibleTo() asks whether the label would show if the card did, so the result does not
        // hang on the state of the window.
        QCOMPARE(card.findChild<Label*>("longLine")->isVisibleTo(&card), stops);
        if (stops)
            QCOMPARE(card.findChild<Label*>("longLine")->text(), second);
        QCOMPARE(card.findChild<Button*>("finishedButton")->isVisibleTo(&card), stops);
        // The kind is Primary in all three rows, even where the button is hidden. It is the
        // visibility above that tells the lean.
        QCOMPARE(card.findChild<Button*>("finishedButton")->kind(), ButtonKind::Primary);
        // When the finished button is on show, this one steps back to Quiet, so the two never
        // compete as primary.
        QCOMPARE(card.findChild<Button*>("workingButton")->kind(),
                 stops ? ButtonKind::Quiet : ButtonKind::Primary);
        // Jumps to the step without pressing a button, which leaves the report count at zero for
        // the checks below.
        card.showStep(AwayStep::Break);
        QCOMPARE(card.findChild<Button*>("recordPauseButton")->kind(),
                 stops ? ButtonKind::Quiet : ButtonKind::Primary);
        QCOMPARE(card.findChild<Button*>("recordStopButton")->kind(),
                 stops ? ButtonKind::Primary : ButtonKind::Quiet);

        // Escape is no way out; the close mark is, with the lean.
        QTest::keyClick(card.findChild<TextField*>("breakField"), Qt::Key_Escape);
        // Zero at this point also proves that the single report read below comes from the close
        // mark and not from the key.
        QCOMPARE(shown.reports->count(), 0);
        card.closeMark()->click();
        QCOMPARE(shown.only().kind, stops ? Kind::Stop : Kind::Keep);
    }

    // With no label, the word "this" stands in wherever the name would go, both in the opening
    // sentence and in the answers.
    void theFirstParagraphNamesWhatRanAndWhen() {
        Shown shown(at(2026, 10, 8, 10, 0), at(2026, 10, 8, 10, 40), std::nullopt);
        IdlePrompt& card = *shown.card;
        QCOMPARE(card.findChild<RichLabel*>("introLine")->text(),
                 QStringLiteral("The timer for this kept running for 40m, 10:00 to 10:40, "
                                "with no activity on this computer. What was that time?"));
        // Spans 1 and 3 are the name and the length, with plain words around them. Cutting the
        // sentence up differently breaks these indexes even when its text is unchanged.
        const auto spans = card.findChild<RichLabel*>("introLine")->spans();
        QVERIFY(spans.at(1).bold && spans.at(1).text == QStringLiteral("this"));
        QVERIFY(spans.at(3).bold && spans.at(3).text == QStringLiteral("40m"));
        QCOMPARE(spoken(card.askAnswers()),
                 QStringLiteral(
                     "I was working. A meeting, a call, reading on paper. The time stays on this.\n"
                     "It was a break. Lunch, a walk, the school run. Recorded as a pause in this, by name, "
                     "so the day shows it and it is not counted as work.\n"
                     "I was on something else. Work on another project or task. It is logged there "
                     "instead."));
    }

    // Return in the name field reports a Discard that carries the typed name: the time is taken
    // out of the work and kept as a pause.
    void aBreakIsRecordedByName() {
        Shown shown(at(2026, 10, 8, 12, 0), at(2026, 10, 8, 12, 45));
        IdlePrompt& card = *shown.card;
        card.findChild<Button*>("breakButton")->click();
        QCOMPARE(card.step(), AwayStep::Break);
        QCOMPARE(QApplication::focusWidget(), card.findChild<TextField*>("breakField"));
        QCOMPARE(card.findChild<RichLabel*>("breakHint")->text(),
                 QStringLiteral(
                     "Record the pause keeps Design review running from 12:45. Record it and stop ends it "
                     "at 12:00 \u2014 for when the break was the end of the day."));
        // 62 characters are typed and the field keeps the first 60, so the trailing "bc" shows
        // where the limit falls.
        const QString sixty = QString(60, u'a');
        QTest::keyClicks(card.findChild<TextField*>("breakField"), sixty + QStringLiteral("bc"));
        QCOMPARE(card.findChild<TextField*>("breakField")->text(), sixty);
        QTest::keyClick(card.findChild<TextField*>("breakField"), Qt::Key_Return);
        QCOMPARE(shown.only().kind, Kind::Discard);
        QCOMPARE(shown.only().label, std::optional<std::string>(sixty.toStdString()));
        // It reports once.
        card.findChild<Button*>("recordStopButton")->click();
        QCOMPARE(shown.reports->count(), 1);
    }

    // The label is present but empty, which differs from an absent one:
    // std::optional<std::string>("") does not compare equal to std::nullopt.
    void anEmptyBreakIsAnUnnamedPause() {
        Shown shown(at(2026, 10, 8, 12, 0), at(2026, 10, 8, 12, 45));
        shown.card->findChild<Button*>("breakButton")->click();
        QTest::keyClick(shown.card->findChild<TextField*>("breakField"), Qt::Key_Return);
        QCOMPARE(shown.only().kind, Kind::Discard);
        QCOMPARE(shown.only().label, std::optional<std::string>(""));
    }

    void choosingAnotherProjectResetsTheTask() {
        Shown shown(at(2026, 10, 8, 10, 0), at(2026, 10, 8, 10, 40));
        IdlePrompt& card = *shown.card;
        card.findChild<Button*>("elsewhereButton")->click();
        QCOMPARE(card.step(), AwayStep::Reassign);
        QCOMPARE(QApplication::focusWidget(), card.findChild<DropDown*>("projectField"));
        // Nothing is chosen yet, so there is no target for the time and the step cannot be left
        // forwards.
        QVERIFY(!card.findChild<Button*>("nextButton")->isEnabled());
        QVERIFY(!card.findChild<Field*>("taskBox")->isVisibleTo(&card));

        card.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_a"));
        QVERIFY(card.findChild<Field*>("taskBox")->isVisibleTo(&card));
        QCOMPARE(card.findChild<DropDown*>("taskField")->count(),
                 3); // "No particular task" and two unarchived tasks
        card.findChild<DropDown*>("taskField")->setValue(QStringLiteral("t_a2"));
        QCOMPARE(card.chosenTask(), std::optional<Id>("t_a2"));
        card.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_b"));
        // t_a2 belongs to p_a. If it outlived the change to p_b, the report would pair one project
        // with a task of another.
        QCOMPARE(card.chosenTask(), std::optional<Id>());
        QCOMPARE(card.findChild<DropDown*>("taskField")->currentText(), QStringLiteral("No particular task"));

        // A project with no offered tasks shows no Task field and names itself both ways.
        card.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_c"));
        QVERIFY(!card.findChild<Field*>("taskBox")->isVisibleTo(&card));
        QVERIFY(card.findChild<Button*>("nextButton")->isEnabled());
        card.findChild<Button*>("nextButton")->click();
        QCOMPARE(card.findChild<RichLabel*>("carryQuestion")->text(),
                 QStringLiteral("That 40m goes to Admin. Which are you on now?"));
        QCOMPARE(card.findChild<Button*>("movedToButton")->text(), QStringLiteral("Admin"));
    }

    // Walks forward to the last step, back twice to the first, and forward again without choosing
    // anything anew. The final report proves that project, task and note all came through.
    void goingBackKeepsWhatWasChosen() {
        Shown shown(at(2026, 10, 8, 10, 0), at(2026, 10, 8, 10, 40));
        IdlePrompt& card = *shown.card;
        card.findChild<Button*>("elsewhereButton")->click();
        card.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_a"));
        card.findChild<DropDown*>("taskField")->setValue(QStringLiteral("t_a1"));
        QTest::keyClicks(card.findChild<TextField*>("noteField"), QStringLiteral("Call with Sam"));
        card.findChild<Button*>("nextButton")->click();
        QCOMPARE(card.findChild<RichLabel*>("carryQuestion")->text(),
                 QStringLiteral("That 40m goes to Client work \u00b7 Design review. Which are you on now?"));
        // Both answers begin with "Design review" because the running label and the chosen task
        // t_a1 share that name. The first means the earlier timer, the second the reassigned work.
        QCOMPARE(spoken(card.carryAnswers()),
                 QStringLiteral(
                     "Design review Back to what was running before. It carries on from 10:40, with the "
                     "40m sitting inside it as a pause.\n"
                     "Design review You carried on with it. Design review ends at 10:00, where you walked "
                     "away, and this keeps running."));
        card.findChild<Button*>("backButton")->click();
        QCOMPARE(card.step(), AwayStep::Reassign);
        card.findChild<Button*>("backButton")->click();
        QCOMPARE(card.step(), AwayStep::Ask);
        card.findChild<Button*>("elsewhereButton")->click();
        QCOMPARE(card.chosenProject(), std::optional<Id>("p_a"));
        QCOMPARE(card.chosenTask(), std::optional<Id>("t_a1"));
        card.findChild<Button*>("nextButton")->click();
        card.findChild<Button*>("movedToButton")->click();
        const auto choice = shown.only();
        QCOMPARE(choice.kind, Kind::Reassign);
        QCOMPARE(choice.projectId, std::optional<Id>("p_a"));
        // The expected value has two layers: the outer optional says that a task entry was given,
        // the Nullable inside it holds the task itself.
        QCOMPARE(choice.taskId, std::optional<Nullable<Id>>(Nullable<Id>("t_a1")));
        QCOMPARE(choice.note, std::optional<std::string>("Call with Sam"));
        QCOMPARE(choice.carryOn, std::optional<CarryOn>(CarryOn::Reassigned));
    }

    // The button pressed goes with its step; the next step's answer takes the focus, never
    // the close mark, where Enter would close the card.
    void eachStepHandsTheFocusToItsAnswer_data() {
        // path is a list of words split at spaces, each standing for one button press; focused is
        // the text of the button that should hold the focus afterwards.
        QTest::addColumn<int>("awayMinutes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("focused");
        QTest::newRow("next, to say what runs now") << 40 << "elsewhere next"
                                                    << "Design review";
        QTest::newRow("back from a break") << 40 << "break back"
                                           << "I was working";
        QTest::newRow("back after a long absence") << 200 << "break back"
                                                   << "I had finished";
    }

    void eachStepHandsTheFocusToItsAnswer() {
        QFETCH(int, awayMinutes);
        QFETCH(QString, path);
        QFETCH(QString, focused);
        const Millis from = at(2026, 10, 8, 10, 0);
        Shown shown(from, from + awayMinutes * MINUTE);
        IdlePrompt& card = *shown.card;
        // The button gets the focus first and is pressed by key, since click() would leave the
        // focus elsewhere. Only then does the step change take away the very widget that has it.
        const auto press = [](Button* b) {
            b->setFocus(Qt::TabFocusReason);
            QTest::keyClick(b, Qt::Key_Space);
        };
        // Words other than elsewhere, next and break all press the back button, so a mistyped word
        // in a row would not be noticed here.
        for (const QString& step : path.split(u' ')) {
            if (step == QLatin1String("elsewhere")) {
                press(card.findChild<Button*>("elsewhereButton"));
                // The next button stays disabled until a project is chosen, so the path "elsewhere
                // next" needs this.
                card.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_b"));
            } else if (step == QLatin1String("next")) {
                press(card.findChild<Button*>("nextButton"));
            } else if (step == QLatin1String("break")) {
                press(card.findChild<Button*>("breakButton"));
            } else {
                press(card.findChild<Button*>("backButton"));
            }
        }
        // The cast gives null when nothing has the focus or when something other than a button
        // does, hence the check before now is used.
        auto* now = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        QVERIFY(now);
        QVERIFY(now != card.closeMark());
        QVERIFY(now->isVisible());
        QCOMPARE(now->text(), focused);
    }

    // The empty list disables the one answer that needs a project; the timer can still be kept.
    void withNoProjectsTheOtherAnswersStillWork() {
        Shown shown(at(2026, 10, 8, 10, 0), at(2026, 10, 8, 10, 40), std::string("Design review"), {});
        QVERIFY(!shown.card->findChild<Button*>("elsewhereButton")->isEnabled());
        shown.card->findChild<Button*>("workingButton")->click();
        QCOMPARE(shown.only().kind, Kind::Keep);
    }

    // The absence crosses midnight on purpose: the finished button belongs to the first step only
    // when the card leans towards stopping.
    void theButtonsOfEachStepOnly() {
        Shown shown(at(2026, 10, 8, 23, 50), at(2026, 10, 9, 0, 10));
        IdlePrompt& card = *shown.card;
        const auto visible = [&card](Button* b) { return b->isVisibleTo(&card); };
        QVERIFY(visible(card.findChild<Button*>("elsewhereButton")) &&
                visible(card.findChild<Button*>("breakButton")) &&
                visible(card.findChild<Button*>("workingButton")) &&
                visible(card.findChild<Button*>("finishedButton")) &&
                !visible(card.findChild<Button*>("backButton")));
        card.showStep(AwayStep::Break);
        QVERIFY(visible(card.findChild<Button*>("backButton")) &&
                visible(card.findChild<Button*>("recordPauseButton")) &&
                visible(card.findChild<Button*>("recordStopButton")) &&
                !visible(card.findChild<Button*>("workingButton")) &&
                !visible(card.findChild<Button*>("elsewhereButton")));
        // The timer would end where the absence began, at 23:50, and not at its end, 00:10.
        QCOMPARE(card.findChild<Button*>("recordStopButton")->toolTip(),
                 QStringLiteral("Design review ends at 23:50"));
        card.findChild<Button*>("recordStopButton")->click();
        QCOMPARE(shown.only().kind, Kind::Stop);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included below it;
// without that the meta-object code is not linked.
QTEST_MAIN(IdlePromptTest)
#include "IdlePromptTest.moc"
