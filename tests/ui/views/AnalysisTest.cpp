#include "ui/views/analysis/Analysis.h"

#include "domain/exports.h"

#include "support/FakeClock.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

// Thursday 8 October 2026, mid-afternoon (UTC).
Millis on(int day, int hour, int minute = 0) {
    return at(2026, 10, day, hour, minute);
}

Entry noted(const char* id, const char* project, Millis start, Millis end, const char* note) {
    Entry e = makeEntry(id, project, start, end);
    e.note = note;
    return e;
}

// Work in the last thirty days and one entry before them, none of it this week, two
// entries with long notes.
Db ledger() {
    // The entries in October last 3 hours, 1 hour 30 minutes and 1 hour, giving 5h 30m for the
    // last thirty days. The August hour brings all time to 6h 30m. Nothing falls on or after
    // Monday 5 October, which leaves this week empty.
    return makeDb(
        {makeProject("p_a", "Client work"), makeProject("p_b", "Writing")}, {},
        {noted("e_1", "p_a", on(1, 9), on(1, 12),
               "Drafted the whole proposal for the spring exhibition, "
               "including the budget and the lenders' list"),
         noted("e_2", "p_b", on(2, 10), on(2, 11, 30), "Chapter three: the scene at the harbour, rewritten"),
         makeEntry("e_3", "p_a", on(2, 14), on(2, 15)),
         makeEntry("e_4", "p_b", at(2026, 8, 20, 9), at(2026, 8, 20, 10))});
}

// Members are destroyed in reverse order, so the sheet, declared last, goes before the page, clock
// and list it was given. Keep it last. The clipboard callback holds `this`, so a Shown must stay
// where it was built.
struct Shown {
    FakeClock clock{on(8, 15)};
    std::unique_ptr<Page> page = std::make_unique<Page>();
    QStringList copies;
    // Read at the moment of a copy, so a test may change it after the sheet is open.
    bool clipboardWorks = true;
    std::unique_ptr<AnalysisSheet> sheet;

    explicit Shown(Db db = ledger()) {
        page->resize(900, 1200);
        page->show();
        sheet =
            std::make_unique<AnalysisSheet>(db, clock.now(), clock, page.get(), [this](const QString& text) {
                // The text is recorded even when the copy is then reported as failed.
                copies << text;
                return clipboardWorks;
            });
        sheet->open();
    }
    // Gives null when no button has the label. The callers use the result unchecked, so a label
    // changed in the sheet crashes the test instead of failing it neatly.
    QAbstractButton* period(const QString& label) const {
        for (QAbstractButton* b : sheet->periodButtons())
            if (b->text() == label)
                return b;
        return nullptr;
    }
};

} // namespace

class AnalysisTest : public QObject {
    Q_OBJECT

    ScopedTimeZone m_zone{"UTC"};

private slots:
    void opensOnTheLastThirtyDaysWithThePreviewFolded() {
        Shown shown;
        AnalysisSheet& s = *shown.sheet;
        QCOMPARE(s.title(), QStringLiteral("Analyse my time"));
        QCOMPARE(s.periodButtons().size(), 4);
        QVERIFY(shown.period(QStringLiteral("Last 30 days"))->isChecked());
        QVERIFY(!shown.period(QStringLiteral("This week"))->isChecked());
        // isVisibleTo asks whether the widget would show if the sheet did, so the answer does not
        // depend on the state of the window around it.
        QVERIFY(!s.findChild<QPlainTextEdit*>("preview")->isVisibleTo(&s));
        QCOMPARE(s.findChild<Button*>("previewToggle")->text(), QStringLiteral("See what gets copied"));
        QVERIFY(s.findChild<CheckBox*>("dailyBox")->isChecked() &&
                s.findChild<CheckBox*>("notesBox")->isChecked());
        // The thirty days include today: 22 days from 9 to 30 September and 8 in October.
        QCOMPARE(s.findChild<Label*>("rangeLine")->text(),
                 QStringLiteral("9 September 2026 \u2013 8 October 2026"));
        QCOMPARE(s.figureValues().at(0)->text(), QStringLiteral("5h 30m"));
        // The count is grouped by the system locale, so the expected text is built the same way
        // instead of being written out.
        QCOMPARE(s.findChild<Label*>("tokenLine")->text(),
                 QStringLiteral("~%1 tokens").arg(QLocale::system().toString(s.model().tokens())));

        s.findChild<Button*>("previewToggle")->click();
        QVERIFY(s.findChild<QPlainTextEdit*>("preview")->isVisibleTo(&s));
        QCOMPARE(s.findChild<QPlainTextEdit*>("preview")->toPlainText(),
                 QString::fromStdString(s.model().pack()));
        QCOMPARE(s.findChild<Button*>("previewToggle")->text(), QStringLiteral("Hide what gets copied"));
    }

    // The hints count in the singular for one: "1 block of an hour or more".
    void theHintsCountOneInTheSingular_data() {
        // Qt Test pairs this slot with the one of the same name without `_data` and runs that one
        // once for each row.
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("tracked");
        QTest::addColumn<QString>("focus");
        QTest::newRow("one") << 1 << 1 << "across 1 of 1 day"
                             << "1 block of an hour or more";
        // The word "day" follows the length of the range, not the days with data: 1 of 1 day, but
        // 1 of 7 days. Zero blocks take the plural.
        QTest::newRow("none") << 7 << 0 << "across 1 of 7 days"
                              << "0 blocks of an hour or more";
        QTest::newRow("several") << 30 << 4 << "across 1 of 30 days"
                                 << "4 blocks of an hour or more";
    }
    void theHintsCountOneInTheSingular() {
        QFETCH(int, days);
        QFETCH(int, blocks);
        QFETCH(QString, tracked);
        QFETCH(QString, focus);
        // The insights are filled in by hand and passed straight to headlineFigures, so no sheet
        // or ledger is needed. Figure 0 carries the hint on days and figure 1 the one on blocks.
        Insights insights;
        insights.quality.daysWithData = 1;
        insights.quality.daysInRange = days;
        insights.focus.deepBlocks = blocks;
        const auto figures = headlineFigures(insights);
        QCOMPARE(QString::fromStdString(figures[0].hint), tracked);
        QCOMPARE(QString::fromStdString(figures[1].hint), focus);
    }

    void switchingMyNotesOffChangesTheCountAtOnce() {
        Shown shown;
        AnalysisSheet& s = *shown.sheet;
        const long long with = s.model().tokens();
        const QString shownWith = s.findChild<Label*>("tokenLine")->text();
        // The words come from the note of e_1. Finding them first gives meaning to their absence
        // after the click.
        QVERIFY(QString::fromStdString(s.model().pack()).contains(QStringLiteral("spring exhibition")));
        s.findChild<CheckBox*>("notesBox")->click();
        QVERIFY(s.model().tokens() < with);
        QVERIFY(s.findChild<Label*>("tokenLine")->text() != shownWith);
        QVERIFY(!QString::fromStdString(s.model().pack()).contains(QStringLiteral("spring exhibition")));
        QCOMPARE(s.model().computations(), 1); // the options rebuild the pack, not the figures
    }

    void aPeriodWithNothingTrackedSaysSoAndOffersNothing() {
        Shown shown;
        AnalysisSheet& s = *shown.sheet;
        // The week runs from Monday 5 October to today, and the ledger has no entry in it.
        shown.period(QStringLiteral("This week"))->click();
        QVERIFY(shown.period(QStringLiteral("This week"))->isChecked());
        QVERIFY(!shown.period(QStringLiteral("Last 30 days"))->isChecked());
        QCOMPARE(s.findChild<Label*>("rangeLine")->text(),
                 QStringLiteral("5 October 2026 \u2013 8 October 2026"));
        QVERIFY(s.findChild<EmptyNote*>("emptyNote")->isVisibleTo(&s));
        QCOMPARE(s.findChild<EmptyNote*>("emptyNote")->text(),
                 QStringLiteral("Nothing was tracked in this period, so there's nothing to analyse yet."));
        QVERIFY(!s.findChild<QWidget*>("figuresPanel")->isVisibleTo(&s));
        QVERIFY(!s.findChild<Label*>("tokenLine")->isVisibleTo(&s));
        QVERIFY(!s.findChild<Button*>("saveButton")->isEnabled());
        QVERIFY(!s.findChild<Button*>("copyButton")->isEnabled());

        // Choosing a period with entries must bring the figures and the copy button back, so the
        // empty state does not stick.
        shown.period(QStringLiteral("All time"))->click();
        QCOMPARE(s.figureValues().at(0)->text(), QStringLiteral("6h 30m"));
        QVERIFY(s.findChild<Button*>("copyButton")->isEnabled());
    }

    void aCopySaysCopiedForTwoAndAHalfSeconds() {
        Shown shown;
        AnalysisSheet& s = *shown.sheet;
        s.findChild<Button*>("copyButton")->click();
        QCOMPARE(shown.copies, QStringList{QString::fromStdString(s.model().pack())});
        QCOMPARE(s.findChild<Button*>("copyButton")->text(), QStringLiteral("Copied"));
        QVERIFY(!s.findChild<RichLabel*>("failedLine")->isVisibleTo(&s));
        // Stopping one millisecond short and then adding the last one pins the exact moment at
        // which the label changes back.
        shown.clock.advance(COPY_NOTE_MS - 1);
        QCOMPARE(s.findChild<Button*>("copyButton")->text(), QStringLiteral("Copied"));
        shown.clock.advance(1);
        QCOMPARE(s.findChild<Button*>("copyButton")->text(), QStringLiteral("Copy for AI"));
    }

    void aFailedCopySaysWhatToDoForTwoAndAHalfSeconds() {
        Shown shown;
        shown.clipboardWorks = false;
        AnalysisSheet& s = *shown.sheet;
        s.findChild<Button*>("copyButton")->click();
        // After a failure the button keeps its usual label, and the line below carries the message
        // instead.
        QCOMPARE(s.findChild<Button*>("copyButton")->text(), QStringLiteral("Copy for AI"));
        QVERIFY(s.findChild<RichLabel*>("failedLine")->isVisibleTo(&s));
        QCOMPARE(s.findChild<RichLabel*>("failedLine")->text(),
                 QStringLiteral("The clipboard could not be written. Use Save as file "
                                "instead, or open the preview and copy by hand."));
        // The plain text cannot show emphasis, so the spans are searched for the bold name of the
        // other way out.
        const auto spans = s.findChild<RichLabel*>("failedLine")->spans();
        QVERIFY(std::any_of(spans.begin(), spans.end(), [](const TextSpan& span) {
            return span.bold && span.text == QStringLiteral("Save as file");
        }));
        shown.clock.advance(COPY_NOTE_MS);
        QVERIFY(!s.findChild<RichLabel*>("failedLine")->isVisibleTo(&s));
    }

    void savingAsksForTheDatedNameAndShowsWhatCameOfIt() {
        Shown shown;
        AnalysisSheet& s = *shown.sheet;
        // The period's key goes into the file name, and the date in it is the fake clock's day.
        s.choosePeriod("all");
        std::vector<std::array<std::string, 3>> asked;
        // Connected before save(), since a signal sent earlier would be missed.
        QObject::connect(
            &s, &AnalysisSheet::saveRequested,
            [&](const std::string& filename, const std::string& content, const std::string& mime) {
                asked.push_back({filename, content, mime});
            });
        s.save();
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0][0], std::string("time-analysis-all-2026-10-08.md"));
        QCOMPARE(asked[0][1], s.model().pack());
        QCOMPARE(asked[0][2], std::string(PACK_MEDIA_TYPE));

        const QString saved = QStringLiteral("Saved time-analysis-all-2026-10-08.md in Documents.");
        // Looks through all the sheet's labels for the exact text, and counts one only if it is
        // visible, so a hidden label that still holds the old text does not pass.
        const auto shownLine = [&] {
            for (Label* label : s.findChildren<Label*>())
                if (label->text() == saved && label->isVisibleTo(&s))
                    return true;
            return false;
        };
        // The test plays the part of whoever wrote the file and reports the outcome back to the
        // sheet.
        s.showSaveLine(saved);
        QVERIFY(shownLine());
        // A cancelled save clears the line shown before.
        s.showSaveLine(std::nullopt);
        QVERIFY(!shownLine());
    }

    void aRunningTimerDoesNotRecomputeEverySecond() {
        Db db = ledger();
        auto running = std::make_shared<Database>(*db);
        // The entry has run since 14:00 and has no end. At 15:00 it adds one hour to the ledger's
        // 6h 30m, hence 7h 30m.
        running->entries = running->entries.pushed(makeEntry("e_run", "p_a", on(8, 14), Nullable<Millis>()));
        Shown shown(running);
        AnalysisSheet& s = *shown.sheet;
        s.choosePeriod("all");
        const int computed = s.model().computations();
        const QString before = s.figureValues().at(0)->text();
        // Goes up to one second short of the refresh interval, and none of these ticks may cause a
        // computation.
        for (int second = 1; second < ANALYSIS_REFRESH_MS / 1000; ++second)
            s.setNow(on(8, 15) + second * 1000);
        QCOMPARE(s.model().computations(), computed);
        // The tick that completes the interval causes exactly one computation, and the running
        // entry has by then grown enough to show another minute.
        s.setNow(on(8, 15) + ANALYSIS_REFRESH_MS);
        QCOMPARE(s.model().computations(), computed + 1);
        QCOMPARE(before, QStringLiteral("7h 30m"));
        QCOMPARE(s.figureValues().at(0)->text(), QStringLiteral("7h 31m"));
        // A new document is measured at once.
        s.setDb(ledger());
        // One more than after the refresh, although the clock has not moved since.
        QCOMPARE(s.model().computations(), computed + 2);
    }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(AnalysisTest)
#include "AnalysisTest.moc"
