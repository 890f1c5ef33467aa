/*
 * Follows release notes from changelog text to the sheet that shows them. parseChangelog cuts the
 * text into releases with a title and blocks of items, splitReleaseTitle divides a title into
 * version and rest, shownReleases drops unreleased sections and noteRuns splits a line into styled
 * runs. The parsing tests are tables: a slot ending in _data fills the rows, and the slot of the
 * same name runs once for each. The remaining tests check the bundled notes, the finished sheet
 * and the glossary drawing, and no state passes between tests.
 */
#include "ui/views/guidance/WhatsNew.h"
#include "ui/look/Page.h"
#include "ui/views/guidance/Glossary.h"

#include "shell/AppInfo.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace hourglen;
using namespace hourglen::ui;

using Blocks = QList<ReleaseBlock>;
// Test tables keep their cells by metatype, so Qt has to know this list before it can be a column
// and be fetched again.
Q_DECLARE_METATYPE(Blocks)

class WhatsNewTest : public QObject {
    Q_OBJECT

private slots:
    void readsReleaseHeadings_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("rest");
        QTest::newRow("v and a subtitle") << "## v2.4.0 — 1 November · Something"
                                          << "2.4.0"
                                          << "1 November · Something";
        QTest::newRow("spaces around") << "##   2.3.10 — 8 October 2026 · Steady   "
                                       << "2.3.10"
                                       << "8 October 2026 · Steady";
        // The first dash alone divides the title; a later one stays in the rest as it was typed.
        QTest::newRow("two dashes rejoin") << "## 2.0.0 — 1 May — the big one"
                                           << "2.0.0"
                                           << "1 May — the big one";
        QTest::newRow("version alone") << "## 1.0.1"
                                       << "1.0.1"
                                       << "";
        // Both the v and the spaces after it go, so that the version compares equal to a bare
        // number.
        QTest::newRow("v then spaces") << "## v 3.0.0"
                                       << "3.0.0"
                                       << "";
    }

    void readsReleaseHeadings() {
        QFETCH(QString, heading);
        QFETCH(QString, version);
        QFETCH(QString, rest);
        // An item follows the heading so that the result does not hang on how a release with
        // nothing in it is treated.
        const QList<Release> releases = parseChangelog(heading + "\n- an item\n");
        // A failed QCOMPARE returns from the test, so releases[0] is not reached on an empty list.
        QCOMPARE(releases.size(), 1);
        const ReleaseHeading split = splitReleaseTitle(releases[0].title);
        QCOMPARE(split.version, version);
        QCOMPARE(split.rest, rest);
    }

    void readsBlocksItemsAndContinuations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Blocks>("blocks");
        QTest::newRow("labelled blocks") << "## 1.0\n**New**\n- one\n- two\n\n**Fixed**\n- three\n"
                                         << Blocks{{"New", {"one", "two"}}, {"Fixed", {"three"}}};
        // Continuations lose their indent and trailing spaces and are joined by one space, whether
        // they are indented by two or by four.
        QTest::newRow("an item continued on indented lines")
            << "## 1.0\n**New**\n- a long item\n  that goes on\n    and on   \n- next\n"
            << Blocks{{"New", {"a long item that goes on and on", "next"}}};
        // The stray line does not end the block either: the item after it still lands under New.
        QTest::newRow("a stray line after a block's items is dropped")
            << "## 1.0\n**New**\n- kept\nstray words\n- also kept\n"
            << Blocks{{"New", {"kept", "also kept"}}};
        QTest::newRow("an item without a label opens an unlabelled block") << "## 1.0\n- alone\n"
                                                                           << Blocks{{"", {"alone"}}};
        // Unlike the stray line above, this one comes before any label or item, so it is kept as
        // an item in a block with an empty label.
        QTest::newRow("a line of its own in a release is an item") << "## 1.0\nJust a quiet release.\n"
                                                                   << Blocks{{"", {"Just a quiet release."}}};
        QTest::newRow("a label with no items is left out") << "## 1.0\n**New**\n**Fixed**\n- one\n"
                                                           << Blocks{{"Fixed", {"one"}}};
        // The label is open but has no item yet, so the indented words have nothing to join and
        // must not leak into the next item.
        QTest::newRow("an indented line with no item open is not a continuation")
            << "## 1.0\n**New**\n  drifting\n- one\n"
            << Blocks{{"New", {"one"}}};
        // The leading dash decides. The asterisks stay in the item's text, the form of input that
        // noteRuns takes.
        QTest::newRow("a bold sentence opening an item is not a label")
            << "## 1.0\n**New**\n- **Bold.** And the rest.\n"
            << Blocks{{"New", {"**Bold.** And the rest."}}};
    }

    void readsBlocksItemsAndContinuations() {
        QFETCH(QString, text);
        QFETCH(Blocks, blocks);
        const QList<Release> releases = parseChangelog(text);
        QCOMPARE(releases.size(), 1);
        QCOMPARE(releases[0].blocks, blocks);
    }

    // A single # does not open a release, so the paragraph and the item before the first ## belong
    // to none. Releases keep the order of the text.
    void skipsTheTitleAndWhatComesBeforeTheFirstRelease() {
        const QList<Release> releases =
            parseChangelog("# Release notes\n\nA paragraph for the writers.\n- not an item of any release\n"
                           "## 2.0 — later\n- b\n## 1.0 — earlier\n- a\n");
        QCOMPARE(releases.size(), 2);
        QCOMPARE(releases[0].title, QStringLiteral("2.0 — later"));
        QCOMPARE(releases[0].blocks, (Blocks{{"", {"b"}}}));
        QCOMPARE(releases[1].blocks, (Blocks{{"", {"a"}}}));
    }

    // The word is matched in any case and with more text after it: three releases are parsed and
    // 1.0 alone is left.
    void leavesOutUnreleased() {
        const QList<Release> shown =
            shownReleases(parseChangelog("## Unreleased\n- soon\n## UNRELEASED bits\n- x\n## 1.0\n- now\n"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("1.0"));
    }

    void marksStrongAndCodeRunsOnly() {
        using K = NoteRun::Kind;
        const QList<NoteRun> runs = noteRuns("**Bold.** Use `hourglen-cli` *not* this");
        // The markers are gone from the runs but the spaces beside them stay in the plain text.
        // Single asterisks are no marker, and neither is a pair that is never closed.
        const QList<NoteRun> expected = {
            {K::Strong, "Bold."}, {K::Plain, " Use "}, {K::Code, "hourglen-cli"}, {K::Plain, " *not* this"}};
        QCOMPARE(runs, expected);
        QCOMPARE(noteRuns("an ** unclosed"), (QList<NoteRun>{{K::Plain, "an ** unclosed"}}));
    }

    // Ties the changelog to the application's version: raising one without the other fails here.
    // An unreleased section may stand on top, because shownReleases removes it before the first
    // title is read.
    void theBundledNotesOpenWithTheRunningVersion() {
        const QList<Release> releases = shownReleases(parseChangelog(bundledChangelog()));
        QVERIFY(!releases.isEmpty());
        const QString running = QString::fromUtf8(appVersion().data(), qsizetype(appVersion().size()));
        QCOMPARE(splitReleaseTitle(releases[0].title).version, running);
        // The release title serves as the failure message, to tell which section holds the empty
        // block.
        for (const Release& release : releases)
            for (const ReleaseBlock& block : release.blocks)
                QVERIFY2(!block.items.isEmpty(), qPrintable(release.title));
    }

    void theSheetMarksTheRunningVersionAndDoneAsksToClose() {
        Page page;
        // Locals are destroyed in reverse order, so the sheet goes before the page it was given.
        page.resize(800, 700);
        WhatsNew sheet("2.4.0", &page,
                       "# Notes\n## 2.4.0 — 1 November · New things\n- a\n## 2.3.10 — 8 "
                       "October\n- b\n");
        const auto labels = sheet.findChildren<Label*>();
        // Texts are compared whole, so a count of one for "this version" means that just one of
        // the two releases has the mark.
        const auto count = [&](const QString& text) {
            return std::count_if(labels.begin(), labels.end(), [&](Label* l) { return l->text() == text; });
        };
        QCOMPARE(count("this version"), 1);
        QCOMPARE(count("2.4.0"), 1);
        QCOMPARE(count("2.3.10"), 1);
        QCOMPARE(count("1 November · New things"), 1);
        // The spy has to exist before the click. The test asks for the signal alone, not for the
        // sheet to be gone.
        QSignalSpy closes(&sheet, &Sheet::closeRequested);
        sheet.findChild<Button*>("doneButton")->click();
        QCOMPARE(closes.count(), 1);
    }

    void theGlossaryDrawingKeepsItsProportionsAndIsAnImage() {
        GlossaryDrawing drawing;
        // The height is 11/16 of the width: 480 × 11 / 16 = 330, and half the width gives half the
        // height, 165.
        QCOMPARE(drawing.heightForWidth(480), 330);
        QCOMPARE(drawing.heightForWidth(240), 165);
        // Qt owns the interface and keeps it in its cache, so it is not deleted here.
        QAccessibleInterface* image = QAccessible::queryAccessibleInterface(&drawing);
        QVERIFY(image);
        QCOMPARE(image->role(), QAccessible::Graphic);
        QVERIFY(image->text(QAccessible::Name).startsWith("A project called Riverside with three tasks"));
        QCOMPARE(GLOSSARY_TERMS.front().term, std::string_view("Project"));
        QCOMPARE(GLOSSARY_TERMS.back().term, std::string_view("Accounted for"));
    }
};

QTEST_MAIN(WhatsNewTest)
#include "WhatsNewTest.moc"
