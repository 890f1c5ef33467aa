/*
 * Drives the Hero card from outside: setInputs gives it the running entry, its titles and the
 * present time, and the tests read back the words, clock and buttons or click and watch the
 * signals. The helpers build inputs from a start time on one fixed day, so that expected clock
 * texts can be worked out by hand. A fixed time zone and a fake clock are shared by the tests,
 * while each test makes a Hero of its own.
 */
#include "ui/views/main/Hero.h"

#include "support/FakeClock.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QSignalSpy>
#include <QTest>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

Q_DECLARE_METATYPE(hourglen::ui::HeroInputs)

namespace {

/// The words a person sees on the card, in the order they were made.
QStringList shownWords(const QWidget* root) {
    // isVisibleTo asks whether a label would show if root did, so the card can be read without
    // ever being put on screen.
    QStringList out;
    for (const Label* label : root->findChildren<Label*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            out << label->text();
    return out;
}

Millis on(int hour, int minute = 0, int second = 0) {
    return at(2026, 10, 8, hour, minute, second);
}

// An entry as it stands at 14:45:09. An empty project means that the time goes to the project
// itself: the entry then has no task id, and title carries the project's name. When paused, a
// break is open since 14:00 with no end.
HeroInputs runningSince(Millis start, std::string title, std::string project, bool paused = false) {
    HeroInputs in;
    Entry e = entryOn("e_1", "p_a", project.empty() ? Nullable<Id>() : Nullable<Id>("t_1"), start,
                      Nullable<Millis>());
    e.note = "Slides";
    if (paused)
        e.breaks = {Break{on(14, 0), Nullable<Millis>(), {}, {}}};
    in.running = e;
    in.title = std::move(title);
    in.project = std::move(project);
    in.now = on(14, 45, 9);
    return in;
}

} // namespace

class HeroTest : public QObject {
    Q_OBJECT

    ScopedTimeZone m_zone{"Europe/London"};
    // Members are made in the order they are declared, so the time zone is in place before on()
    // works out this time. Keep m_zone first.
    FakeClock m_clock{on(14, 45, 9)};

private slots:
    void showsWhatRuns_data() {
        QTest::addColumn<HeroInputs>("inputs");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<bool>("pauseOffered");

        QTest::newRow("nothing runs") << HeroInputs{{}, {}, {}, on(14)} << "No timer running"
                                      << QStringList{"Idle", "No timer running."} << QString() << false;
        // From 13:30:00 to 14:45:09 is 01:15:09.
        QTest::newRow("a task runs under its project")
            << runningSince(on(13, 30), "Design review", "Client work") << "Running timer"
            << QStringList{"Tracking", "Design review", "Client work"} << "01:15:09" << true;
        // The open break stops the count at 14:00, so 13:30 to 14:00 gives 00:30:00 although the
        // time now is 14:45:09. There is no project line, since the title already is the project.
        QTest::newRow("a project without a task, paused")
            << runningSince(on(13, 30), "Admin", "", true) << "Running timer"
            << QStringList{"Paused", "Admin"} << "00:30:00" << false;
    }

    void showsWhatRuns() {
        QFETCH(HeroInputs, inputs);
        QFETCH(QString, spoken);
        QFETCH(QStringList, words);
        QFETCH(QString, clock);
        QFETCH(bool, pauseOffered);

        Hero hero(m_clock);
        hero.setInputs(inputs);
        QCOMPARE(hero.accessibleName(), spoken);
        QCOMPARE(shownWords(&hero), words);
        QCOMPARE(hero.clockText(), clock);
        QCOMPARE(hero.pauseButton()->isVisibleTo(&hero), pauseOffered);
        // Resume is expected just when an entry runs and pause is not offered; with nothing
        // running both buttons are hidden.
        QCOMPARE(hero.resumeButton()->isVisibleTo(&hero), inputs.running && !pauseOffered);
        if (inputs.running) {
            QCOMPARE(hero.startedLink()->text(), QStringLiteral("Started 13:30"));
            QCOMPARE(hero.noteField()->text(), QStringLiteral("Slides"));
        }
    }

    void itsButtonsAskForTheirIntent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("intent");

        QTest::newRow("pause") << "Pause" << false << "pause";
        QTest::newRow("resume") << "Resume" << true << "resume";
        QTest::newRow("stop") << "Stop" << false << "stop";
        QTest::newRow("the start time opens the entry") << "Started 13:30" << false << "edit";
    }

    void itsButtonsAskForTheirIntent() {
        QFETCH(QString, button);
        QFETCH(bool, paused);
        QFETCH(QString, intent);

        Hero hero(m_clock);
        hero.setInputs(runningSince(on(13, 30), "Design review", "Client work", paused));
        QSignalSpy pause(&hero, &Hero::pause);
        QSignalSpy resume(&hero, &Hero::resume);
        QSignalSpy stop(&hero, &Hero::stop);
        QSignalSpy edit(&hero, &Hero::edit);
        const QList<Button*> buttons = hero.findChildren<Button*>();
        // Visibility is part of the search, so a hidden button with the right text does not count
        // as found.
        const auto it = std::find_if(buttons.begin(), buttons.end(),
                                     [&](Button* b) { return b->text() == button && b->isVisibleTo(&hero); });
        QVERIFY(it != buttons.end());
        (*it)->click();
        // The four counts are checked together: the wanted signal must come once and the other
        // three not at all.
        const QMap<QString, int> raised{{"pause", int(pause.count())},
                                        {"resume", int(resume.count())},
                                        {"stop", int(stop.count())},
                                        {"edit", int(edit.count())}};
        for (auto r = raised.begin(); r != raised.end(); ++r)
            QCOMPARE(r.value(), r.key() == intent ? 1 : 0);
    }

    // A note typed for the entry that stops running is still handed over for that entry,
    // and the field is left empty for what comes next.
    void aNoteTypedForAnEntryThatStopsIsKept() {
        Hero hero(m_clock);
        hero.show();
        hero.setInputs(runningSince(on(13, 30), "Design review", "Client work"));
        // Set before the typing, so that one call in the end also rules out a call for each key.
        QSignalSpy notes(&hero, &Hero::noteChanged);
        hero.noteField()->setFocus();
        QTest::keyClicks(hero.noteField(), " for Ada");
        // Nothing runs from here on, yet the note must go out with the id of the entry that was
        // running. No events are processed before the count is read, so the hand-over has to
        // happen by the time setInputs returns.
        hero.setInputs(HeroInputs{{}, {}, {}, on(14, 46)});
        QCOMPARE(notes.count(), 1);
        QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("e_1"));
        QCOMPARE(notes.at(0).at(1).toString(), QStringLiteral("Slides for Ada"));
        QCOMPARE(hero.noteField()->text(), QString());
    }
};

QTEST_MAIN(HeroTest)
#include "HeroTest.moc"
