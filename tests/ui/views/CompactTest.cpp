/*
 * Feeds the narrow widget complete CompactInputs values and reads back its labels, visibility,
 * focus, signals and reported height. The tests change the mode, the picks or the paused flag in
 * those inputs and call setInputs() again, so the widget's state comes from what it is handed
 * rather than from its own clicks. Clicks are observed through signal spies, which have to exist
 * before the click they count. Times are built in one fixed time zone, so headings and clock texts
 * can be compared literally.
 */
#include "ui/views/compact/Compact.h"

#include "core/Bridge.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

// The order matters, since tests address picks by position: index 1 is "Invoices" and index 2 is
// the one given a long label. Five is more than either kind of check shows, so the cut to two or
// three is exercised.
std::vector<QuickPick> fivePicks() {
    return {{"p_a", Id("t_1"), "Design review", std::string("Client work")},
            {"p_a", Id("t_2"), "Invoices", std::string("Client work")},
            {"p_b", std::nullopt, "Writing", std::nullopt},
            {"p_c", std::nullopt, "Admin", std::nullopt},
            {"p_d", std::nullopt, "Reading", std::nullopt}};
}

QStringList texts(const QList<Button*>& buttons) {
    QStringList out;
    for (Button* b : buttons)
        out << b->text();
    return out;
}

// The width is the one the narrowness test measures against. The widget is destroyed with this
// object at the end of each test, so no inputs carry over.
struct Shown {
    std::unique_ptr<Compact> widget = std::make_unique<Compact>();
    Shown() {
        widget->resize(COMPACT_WIDTH, 300);
        widget->show();
    }
};

} // namespace

class CompactTest : public QObject {
    Q_OBJECT

    ScopedTimeZone m_zone{"Europe/London"};
    // All times fall on one fixed day in the zone held by m_zone, so on(14, 30) is what a heading
    // must write as 14:30.
    Millis on(int hour, int minute = 0) const { return at(2026, 10, 8, hour, minute); }

    // A null end marks the entry as running. From 13:30 to 14:45:09 gives the 01:15:09 the clock
    // must show.
    CompactInputs running(bool paused = false) const {
        CompactInputs in;
        Entry e = makeEntry("e_1", "p_a", on(13, 30), Nullable<Millis>());
        // No pick has this task id and only the project is supplied, so the name has to come from
        // the project.
        e.taskId = "t_deleted";
        in.running = e;
        in.project = makeProject("p_a", "Client work");
        in.paused = paused;
        in.now = on(14, 45) + 9'000;
        in.todayMs = 3 * HOUR + 20 * MINUTE;
        in.picks = fivePicks();
        return in;
    }

private slots:
    // An answer given from the keyboard: the check goes, and the focus stays in the widget,
    // on the running clock's controls; a new check keeps it on the same answer.
    void anAnswerFromTheKeyboardLeavesTheFocusOnTheClock() {
        Shown shown;
        shown.widget->activateWindow();
        // Qt reports a focus widget only while a window of the application is active, so the focus
        // checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(shown.widget.get()));
        CompactInputs in = running();
        in.mode = NudgeConfirm{on(14, 30)};
        shown.widget->setInputs(in);
        Button* invoices = shown.widget->pickButtons().at(1);
        invoices->setFocus(Qt::TabFocusReason);
        // "Invoices" moves from index 1 to index 0, so focus must follow the answer and not its
        // position. The check compares the text, which still holds if the buttons were rebuilt.
        in.picks = {fivePicks().at(1), fivePicks().at(0)}; // the picks move round
        shown.widget->setInputs(in);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Invoices"));
        in.mode = NudgeNone{};
        shown.widget->setInputs(in);
        QCOMPARE(QApplication::focusWidget(), shown.widget->pauseButton());
    }

    void withNothingRunningItSaysSo() {
        Shown shown;
        CompactInputs in;
        in.todayMs = 2 * HOUR + 15 * MINUTE;
        shown.widget->setInputs(in);
        Compact& w = *shown.widget;
        QCOMPARE(w.statusLabel()->text(), QStringLiteral("Idle"));
        QCOMPARE(w.nameLabel()->text(), QStringLiteral("Nothing running"));
        // isVisibleTo() asks whether the part would show inside the widget, whatever the state of
        // the window on screen.
        QVERIFY(w.pickSomething()->isVisibleTo(&w));
        QVERIFY(!w.clock()->isVisibleTo(&w));
        QVERIFY(w.todayRow()->isVisibleTo(&w));
        QCOMPARE(w.todayTotal()->text(), QStringLiteral("2h 15m"));
        QVERIFY(!w.timeCheck()->isVisibleTo(&w));
    }

    void aRunningEntryWhoseTaskIsGoneShowsItsProject() {
        Shown shown;
        shown.widget->setInputs(running());
        Compact& w = *shown.widget;
        QCOMPARE(w.statusLabel()->text(), QStringLiteral("Tracking"));
        QCOMPARE(w.nameLabel()->text(), QStringLiteral("Client work"));
        QCOMPARE(w.nameLabel()->toolTip(), QStringLiteral("Client work"));
        QCOMPARE(w.clock()->text(), QStringLiteral("01:15:09"));
        QCOMPARE(w.pauseButton()->accessibleName(), QStringLiteral("Pause"));
        QSignalSpy pauses(&w, &Compact::pauseRequested);
        QSignalSpy resumes(&w, &Compact::resumeRequested);
        // The click raises a request and nothing more is assumed: the label turns to "Paused"
        // after the new inputs. The same button then raises the other signal, so each count is 1.
        w.pauseButton()->click();
        shown.widget->setInputs(running(true));
        QCOMPARE(w.statusLabel()->text(), QStringLiteral("Paused"));
        QCOMPARE(w.pauseButton()->accessibleName(), QStringLiteral("Resume"));
        w.pauseButton()->click();
        QCOMPARE(pauses.count(), 1);
        QCOMPARE(resumes.count(), 1);
    }

    void aConfirmCheckOffersTwoPicks() {
        Shown shown;
        CompactInputs in = running();
        in.mode = NudgeConfirm{on(14, 30)};
        shown.widget->setInputs(in);
        Compact& w = *shown.widget;
        QVERIFY(w.timeCheck()->isVisibleTo(&w));
        QVERIFY(!w.todayRow()->isVisibleTo(&w));
        QCOMPARE(w.checkHeading()->text(), QStringLiteral("Still on this? \u00b7 since 14:30"));
        // This accessor gives null for the other checks, so the pointer is tested before it is
        // used.
        QVERIFY(w.keepGoingButton());
        QCOMPARE(w.keepGoingButton()->text(), QStringLiteral("Yes, still on it"));
        QCOMPARE(texts(w.pickButtons()), (QStringList{"Design review", "Invoices"}));
        QCOMPARE(w.pickButtons().at(0)->toolTip(), QStringLiteral("Design review \u00b7 Client work"));
        QCOMPARE(w.nothingLink()->text(), QStringLiteral("Nothing work-related"));
        QCOMPARE(w.moreLink()->text(), QStringLiteral("More\u2026"));

        QSignalSpy picks(&w, &Compact::pickRequested);
        QSignalSpy keeps(&w, &Compact::keepGoingRequested);
        QSignalSpy nothing(&w, &Compact::nothingRequested);
        QSignalSpy expands(&w, &Compact::expandRequested);
        w.pickButtons().at(1)->click();
        w.keepGoingButton()->click();
        w.nothingLink()->click();
        w.moreLink()->click();
        w.expandButton()->click();
        QCOMPARE(picks.count(), 1);
        // The signal carries the index into the picks, here 1 for the second button.
        QCOMPARE(picks.at(0).at(0).toInt(), 1);
        QCOMPARE(keeps.count(), 1);
        QCOMPARE(nothing.count(), 1);
        // Both the "More…" link and the expand button raise this signal, hence two.
        QCOMPARE(expands.count(), 2);
    }

    void otherChecksOfferThreePicks_data() {
        QTest::addColumn<bool>("gap");
        QTest::addColumn<QString>("heading");
        // A capture heading names the time it starts from, while a gap heading gives the length of
        // the silence.
        QTest::newRow("capture") << false << "What have you been doing? \u00b7 since 14:00";
        QTest::newRow("after a long silence") << true << "What have you been doing? \u00b7 away 3h 10m";
    }

    void otherChecksOfferThreePicks() {
        QFETCH(bool, gap);
        QFETCH(QString, heading);
        Shown shown;
        CompactInputs in;
        in.picks = fivePicks();
        // Index 2 is the last pick shown, so the long label does reach a button.
        in.picks[2].label = "A very long project name that could never fit in a widget this narrow";
        if (gap)
            in.mode = NudgeGap{on(11, 20), 3 * HOUR + 10 * MINUTE};
        else
            in.mode = NudgeCapture{on(14)};
        shown.widget->setInputs(in);
        Compact& w = *shown.widget;
        QCOMPARE(w.checkHeading()->text(), heading);
        QCOMPARE(w.keepGoingButton(), nullptr);
        QCOMPARE(w.pickButtons().size(), 3);
        // Geometry is settled by the layout, which needs a pass of the event loop first.
        QApplication::processEvents();
        // The long label is cut short inside the widget rather than widening it.
        QVERIFY(w.pickButtons().at(2)->geometry().right() < COMPACT_WIDTH);
    }

    void itMeasuresWhatItNeedsAndGrowsForTheQuestion() {
        Shown shown;
        Compact& w = *shown.widget;
        QSignalSpy heights(&w, &Compact::heightMeasured);
        w.setInputs(running());
        QTRY_VERIFY(!heights.isEmpty());
        const int resting = heights.last().at(0).toInt();
        QCOMPARE(resting, w.measuredHeight());
        // The bounds are loose because the height depends on the fonts of the machine.
        QVERIFY(resting > 60 && resting < 200);

        CompactInputs in = running();
        in.mode = NudgeConfirm{on(14, 30)};
        w.setInputs(in);
        // Until the new measurement arrives, the last entry is still the resting height, so this
        // retries until a larger one is recorded.
        QTRY_VERIFY(heights.last().at(0).toInt() > resting);
        const int asking = heights.last().at(0).toInt();
        // Every answer fits: the content column ends inside what was measured.
        const QWidget* last = w.moreLink();
        QVERIFY(last->mapTo(&w, QPoint(0, last->height())).y() <= asking);

        // The same content measured again raises nothing.
        const auto count = heights.count();
        w.setInputs(in);
        QApplication::processEvents();
        QCOMPARE(heights.count(), count);
    }

    void closeHidesTheWindowByAsking() {
        Shown shown;
        QSignalSpy closes(shown.widget.get(), &Compact::closeRequested);
        QCOMPARE(shown.widget->closeButton()->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(shown.widget->expandButton()->accessibleName(), QStringLiteral("Back to the full window"));
        shown.widget->closeButton()->click();
        QCOMPARE(closes.count(), 1);
    }
};

// The macro supplies main() with a QApplication. The moc include below it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CompactTest)
#include "CompactTest.moc"
