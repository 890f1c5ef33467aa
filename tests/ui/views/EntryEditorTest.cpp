/*
 * Types into the sheets that edit and add time entries, and checks what they show and what they
 * hand over. Widgets are found by object name, changed through key events or setValue(), and read
 * back as texts, enabled states and positions. Results leave a sheet as an EntryDraft inside a
 * signal, which a spy records and the test unpacks. The current time is passed in as an argument,
 * so durations and defaults do not depend on the machine's clock. Each test builds its own page
 * first and the sheet after it, so the sheet is destroyed before the page it was given.
 */
#include "ui/views/editor/EntryEditor.h"
#include "ui/views/main/EntryList.h"

#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

// This lets the enum travel in a QVariant, which is how QSignalSpy stores signal arguments. The
// macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(hourglen::ui::Sheet::CloseReason)

namespace {

// p_a comes first, and the gap test expects its draft to carry p_a without any project having been
// chosen.
std::vector<Project> twoProjects() {
    return {makeProject("p_a", "Client work"), makeProject("p_b", "Writing")};
}

// Two tasks belong to p_a and one to p_b. With the "none" entry added, the task list therefore
// counts 3 under p_a and 2 under p_b.
List<Task> tasks() {
    return List<Task>{makeTask("t_a1", "p_a", "Design review"), makeTask("t_a2", "p_a", "Invoices"),
                      makeTask("t_b1", "p_b", "Chapter three")};
}

// Selecting everything first makes the typed keys replace the old text. An empty string would send
// no key at all and leave the old text standing, so that case deletes the selection with
// Backspace. Real key events also make QLineEdit emit textEdited, which setText() does not.
void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

// Declare it before the sheet that is given its page: locals are destroyed in reverse order, so
// the sheet goes while the page still exists.
struct Host {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    Host() {
        page->resize(900, 1400);
        page->show();
    }
};

} // namespace

class EntryEditorTest : public QObject {
    Q_OBJECT

    ScopedTimeZone m_zone{"Europe/London"};

    // dayOffset is added to the day of the month, so 1 is the next day and -1 the day before. It
    // serves for spans that cross midnight.
    Millis on(int hour, int minute = 0, int second = 0, int dayOffset = 0) const {
        return at(2026, 10, 8 + dayOffset, hour, minute, second);
    }
    // The entry carries p_a and that project's task t_a1, which the tests on drafts and on
    // changing the project rely on.
    Entry closedEntry(int fromHour, int toHour) const {
        Entry e = makeEntry("e_1", "p_a", on(fromHour), on(toHour));
        e.taskId = "t_a1";
        return e;
    }

private slots:
    // Qt Test runs this slot once before the first test, so both types are registered by the time
    // a spy has to record them.
    void initTestCase() {
        qRegisterMetaType<EntryDraft>();
        qRegisterMetaType<Sheet::CloseReason>();
    }

    // The title stands clear of the first field's label, at least as far as the fields stand
    // from each other.
    void theTitleHasItsSpaceAboveTheFirstLabel() {
        Host host;
        const Entry entry = closedEntry(9, 17);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        // Positions are read below, so the layout has to have run first.
        QApplication::processEvents();
        // The title and the fields have different parents, so their positions are brought into the
        // card's coordinates before they are compared.
        const auto top = [&](QWidget* w) {
            return w->mapTo(editor.findChild<QWidget*>("sheetCard"), QPoint(0, 0)).y();
        };
        Label* title = editor.findChild<QWidget*>("sheetHeader")->findChild<Label*>();
        QVERIFY(title);
        // The name belongs to the drop-down, while the spacing is measured on the Field around it.
        // The cast gives null if the parent is something else, and the check below catches that.
        auto* project = dynamic_cast<Field*>(editor.findChild<DropDown*>("projectField")->parentWidget());
        auto* task = dynamic_cast<Field*>(editor.findChild<DropDown*>("taskField")->parentWidget());
        QVERIFY(project && task);
        // Each distance runs from the bottom edge of the upper widget to the top of the next
        // label. A title at 20 with height 24 and a label at 60 would leave 16.
        const int underTitle = top(project->findChild<Label*>("fieldLabel")) - (top(title) + title->height());
        const int betweenFields =
            top(task->findChild<Label*>("fieldLabel")) - (top(project) + project->height());
        QVERIFY2(
            underTitle >= betweenFields,
            qPrintable(
                QStringLiteral("%1 under the title, %2 between fields").arg(underTitle).arg(betweenFields)));
    }

    // An end earlier than the start is taken as the next day's: 16:00 to 01:00 is 8 hours to
    // midnight and 1 after it, so 9h. Saving stays possible and the line about midnight appears.
    void anEndBeforeTheStartRunsPastMidnight() {
        Host host;
        const Entry entry = closedEntry(9, 17);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        QVERIFY(editor.findChild<Label*>("midnightLine")->isHidden());
        typeInto(editor.findChild<TextField*>("startField"), QStringLiteral("16:00"));
        typeInto(editor.findChild<TextField*>("endField"), QStringLiteral("01:00"));
        QCOMPARE(editor.durationFigure()->text(), QStringLiteral("9h"));
        QVERIFY(editor.findChild<Label*>("midnightLine")->isVisibleTo(&editor));
        QCOMPARE(editor.findChild<Label*>("midnightLine")->text(),
                 QStringLiteral("This runs past midnight, so it will count towards both days."));

        QSignalSpy saves(&editor, &EntryEditor::saveRequested);
        QVERIFY(editor.findChild<Button*>("saveButton")->isEnabled());
        editor.findChild<Button*>("saveButton")->click();
        QCOMPARE(saves.count(), 1);
        const auto draft = saves.at(0).at(0).value<EntryDraft>();
        QCOMPARE(draft.start, on(16));
        // The offset of 1 puts the end on the following day. Without it the draft would end before
        // it starts.
        QCOMPARE(draft.end, Nullable<Millis>(on(1, 0, 0, 1)));
        // The task was not touched, so it must come through the save unchanged.
        QCOMPARE(draft.taskId, Nullable<Id>("t_a1"));
    }

    // An empty problem means that both times read. The hour may have one digit, but the minutes
    // need two, so 9:05 passes and 9:5 does not.
    void timesMustReadAsHoursAndMinutes_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("problem");
        QTest::newRow("9:5 does not read") << "9:5"
                                           << "17:00"
                                           << "Start time needs to look like 09:30.";
        QTest::newRow("9:05 reads") << "9:05"
                                    << "17:00"
                                    << "";
        QTest::newRow("24:00 is no time") << "24:00"
                                          << "17:00"
                                          << "Start time needs to look like 09:30.";
        QTest::newRow("a bare hour is no end") << "09:00"
                                               << "17"
                                               << "End time needs to look like 17:00.";
        QTest::newRow("an empty end") << "09:00"
                                      << ""
                                      << "End time needs to look like 17:00.";
    }

    void timesMustReadAsHoursAndMinutes() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, problem);
        Host host;
        const Entry entry = closedEntry(9, 17);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        typeInto(editor.findChild<TextField*>("startField"), start);
        typeInto(editor.findChild<TextField*>("endField"), end);
        // The one expected text decides everything: whether the line shows, what it says and
        // whether saving is possible.
        QCOMPARE(editor.findChild<Label*>("problemLine")->isVisibleTo(&editor), !problem.isEmpty());
        QCOMPARE(editor.findChild<Label*>("problemLine")->text(), problem);
        QCOMPARE(editor.findChild<Button*>("saveButton")->isEnabled(), problem.isEmpty());
        QSignalSpy saves(&editor, &EntryEditor::saveRequested);
        // QAbstractButton::click() does nothing on a disabled button, so the count stays 0 for
        // times that do not read.
        editor.findChild<Button*>("saveButton")->click();
        QCOMPARE(saves.count(), problem.isEmpty() ? 1 : 0);
    }

    // The wording changes between "entry" and "entries", so one and two overlaps each have a row.
    void overlapsAreCountedButNeverBlock_data() {
        QTest::addColumn<int>("others");
        QTest::addColumn<QString>("box");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one")
            << 1
            << "These times overlap 1 other entry, so that time would be counted twice. You can "
               "still save \u2014 sometimes that is what you want.";
        QTest::newRow("two")
            << 2
            << "These times overlap 2 other entries, so that time would be counted twice. You can "
               "still save \u2014 sometimes that is what you want.";
    }

    // The entry is moved from 9:00–10:00 to 10:00–12:00 by typing, so overlaps have to be counted
    // against the times in the form. The entry from 6:00 to 7:00 lies clear of both spans.
    void overlapsAreCountedButNeverBlock() {
        QFETCH(int, others);
        QFETCH(QString, box);
        Host host;
        const Entry entry = closedEntry(9, 10);
        std::vector<Entry> all{entry, makeEntry("e_far", "p_b", on(6), on(7))};
        // Touching the edited span at 12:00 is no overlap; these two reach inside it.
        all.push_back(makeEntry("e_touch", "p_b", on(12), on(13)));
        // 10:30 to 11:30 lies wholly inside the edited span.
        if (others >= 1)
            all.push_back(makeEntry("e_2", "p_b", on(10, 30), on(11, 30)));
        // With now at 14:00 this one reaches from 11:00 to 14:00 and so covers the last hour of
        // the edited span.
        if (others >= 2)
            all.push_back(makeEntry("e_3", "p_b", on(11), Nullable<Millis>())); // running, measured to now
        EntryEditor editor(entry, twoProjects(), tasks(), makeDb({}, {}, all)->entries, on(14),
                           host.page.get());
        editor.open();
        typeInto(editor.findChild<TextField*>("startField"), QStringLiteral("10:00"));
        typeInto(editor.findChild<TextField*>("endField"), QStringLiteral("12:00"));
        // The label sits in a box, and it is the box that comes and goes, so visibility is asked
        // of the parent and the text of the label.
        QCOMPARE(editor.findChild<Label*>("overlapLine")->parentWidget()->isVisibleTo(&editor), others > 0);
        QCOMPARE(editor.findChild<Label*>("overlapLine")->text(), box);
        QVERIFY(editor.findChild<Button*>("saveButton")->isEnabled());
    }

    // A running entry has a null end, so its duration is measured to the time given: 13:30 to
    // 14:00 is 30m, and after setNow() at 15:15 it is 1h 45m. There is no end to edit and no split
    // on offer.
    void aRunningEntryHasNoEndAndGrows() {
        Host host;
        Entry entry = makeEntry("e_run", "p_a", on(13, 30), Nullable<Millis>());
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(14), host.page.get());
        editor.open();
        QVERIFY(!editor.findChild<TextField*>("endField")->isEnabled());
        QCOMPARE(editor.findChild<TextField*>("endField")->text(), QString());
        // The words are looked for among all labels of the field's box, so their place inside it
        // is free to change.
        const auto words = editor.findChild<Field*>("endFieldBox")->findChildren<Label*>();
        QVERIFY(std::any_of(words.begin(), words.end(),
                            [](Label* l) { return l->text() == QStringLiteral("Still running"); }));
        QVERIFY(!editor.findChild<Button*>("splitLink")->isVisibleTo(&editor));
        QCOMPARE(editor.durationFigure()->text(), QStringLiteral("30m"));
        // The figure moves on because the test hands over a new time, not because time passes.
        editor.setNow(on(15, 15));
        QCOMPARE(editor.durationFigure()->text(), QStringLiteral("1h 45m"));
        QSignalSpy saves(&editor, &EntryEditor::saveRequested);
        editor.findChild<Button*>("saveButton")->click();
        // Saving must leave the end null. Any value here would stop the running entry.
        QCOMPARE(saves.at(0).at(0).value<EntryDraft>().end, Nullable<Millis>());
    }

    // The split point is half way between the typed times, not the saved ones: 10:00 to 12:01 is
    // 121 minutes, half of that is 60 minutes 30 seconds, so the point is 11:00:30. The signal
    // carries the draft first and the point second.
    void splitsAtTheMidpointOfTheTimesShown() {
        Host host;
        const Entry entry = closedEntry(9, 17);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        typeInto(editor.findChild<TextField*>("startField"), QStringLiteral("10:00"));
        // The odd number of minutes puts the midpoint on a half minute, so rounding it to a whole
        // one would show.
        typeInto(editor.findChild<TextField*>("endField"), QStringLiteral("12:01"));
        QSignalSpy splits(&editor, &EntryEditor::splitRequested);
        QVERIFY(editor.findChild<Button*>("splitLink")->isVisibleTo(&editor));
        QVERIFY(editor.findChild<Button*>("splitLink")->isEnabled());
        editor.findChild<Button*>("splitLink")->click();
        QCOMPARE(splits.count(), 1);
        // The form as shown is what is split.
        const EntryDraft draft = splits.at(0).at(0).value<EntryDraft>();
        QCOMPARE(draft.start, on(10));
        QCOMPARE(draft.end, Nullable<Millis>(on(12, 1)));
        QCOMPARE(splits.at(0).at(1).value<Millis>(), on(11, 0, 30));

        // A start that does not read cannot be split, and the link says why.
        typeInto(editor.findChild<TextField*>("startField"), QStringLiteral("9:5"));
        QVERIFY(editor.findChild<Button*>("splitLink")->isVisibleTo(&editor));
        QVERIFY(!editor.findChild<Button*>("splitLink")->isEnabled());
        QCOMPARE(editor.findChild<Button*>("splitLink")->toolTip(),
                 QStringLiteral("Fix the times above first: they are what gets split."));
        // The link is disabled, so this click adds nothing and the count stays at the 1 from
        // before.
        editor.findChild<Button*>("splitLink")->click();
        QCOMPARE(splits.count(), 1);

        // Nor can a stretch with nothing between its start and its end.
        typeInto(editor.findChild<TextField*>("startField"), QStringLiteral("12:01"));
        // Start and end are now both 12:01. Equal times count as no time at all, not as a full day
        // running past midnight.
        QVERIFY(!editor.findChild<Button*>("splitLink")->isEnabled());
        QCOMPARE(editor.findChild<Button*>("splitLink")->toolTip(),
                 QStringLiteral("There is no time between the start and the end to split."));
        // A start that reads and leaves some time before 12:01 enables the link again, and the old
        // reason must be gone from its tooltip.
        typeInto(editor.findChild<TextField*>("startField"), QStringLiteral("11:00"));
        QVERIFY(editor.findChild<Button*>("splitLink")->isEnabled());
        QCOMPARE(editor.findChild<Button*>("splitLink")->toolTip(), QString());
    }

    // The fields stay where they are while the overlap box, or the problem in its place,
    // comes and goes: a click aimed at the note lands on the note.
    void theFieldsStayPutAsTheWarningComesAndGoes_data() {
        // The last column names what takes the space under the fields: nothing, the overlap box or
        // the problem line.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("shown");
        // These are the entry's own saved times, and the entry is itself in the list, so this row
        // also shows that it is not counted against itself.
        QTest::newRow("no overlap") << "09:00"
                                    << "10:00"
                                    << "";
        // 11:00 reaches into the entry from 10:30 to 11:30 but stops short of the one at 12:00.
        QTest::newRow("one overlap") << "09:00"
                                     << "11:00"
                                     << "overlap";
        // 12:30 reaches into both other entries, which gives the box its plural text.
        QTest::newRow("two overlaps") << "09:00"
                                      << "12:30"
                                      << "overlap";
        QTest::newRow("a problem") << "9:5"
                                   << "10:00"
                                   << "problem";
    }
    void theFieldsStayPutAsTheWarningComesAndGoes() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, shown);
        Host host;
        const Entry entry = closedEntry(9, 10);
        const std::vector<Entry> all{entry, makeEntry("e_2", "p_b", on(10, 30), on(11, 30)),
                                     makeEntry("e_3", "p_b", on(12), on(13))};
        EntryEditor editor(entry, twoProjects(), tasks(), makeDb({}, {}, all)->entries, on(14),
                           host.page.get());
        editor.open();
        QApplication::processEvents();
        // Position and size are taken together, so a note field that is pushed down or squeezed
        // fails alike.
        const auto placed = [&] {
            return QRect(editor.findChild<TextField*>("noteField")
                             ->mapTo(editor.findChild<QWidget*>("sheetCard"), QPoint(0, 0)),
                         editor.findChild<TextField*>("noteField")->size());
        };
        // The baseline is taken before any typing, while neither the box nor the problem line is
        // showing.
        const QRect note = placed();
        const int height = editor.findChild<QWidget*>("sheetCard")->height();
        QVERIFY(!editor.findChild<Label*>("overlapLine")->parentWidget()->isVisibleTo(&editor));
        typeInto(editor.findChild<TextField*>("startField"), start);
        typeInto(editor.findChild<TextField*>("endField"), end);
        // Without this pass the geometry could still be that of the old layout, and the
        // comparisons would prove nothing.
        QApplication::processEvents();
        QCOMPARE(editor.findChild<Label*>("overlapLine")->parentWidget()->isVisibleTo(&editor),
                 shown == "overlap");
        QCOMPARE(editor.findChild<Label*>("problemLine")->isVisibleTo(&editor), shown == "problem");
        QCOMPARE(placed(), note);
        QCOMPARE(editor.findChild<QWidget*>("sheetCard")->height(), height);
    }

    // Every stop of the Tab key in the sheet says what it is.
    void everyTabStopHasAName() {
        Host host;
        const Entry entry = closedEntry(9, 17);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        QApplication::processEvents();
        QStringList unnamed;
        int stops = 0;
        // Qt's focus chain is a ring, so the walk can begin at any member and ends when it comes
        // back to this one.
        QWidget* w = editor.findChild<DropDown*>("projectField");
        do {
            // The chain also holds widgets that Tab does not stop at, and ones outside the sheet.
            // Only those inside the editor that are shown, enabled and accept Tab are counted.
            if (editor.isAncestorOf(w) && w->isVisibleTo(&editor) && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                ++stops;
                const QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(w);
                // A widget without an accessible interface is as nameless to a screen reader as
                // one with a blank name. They are collected, not failed one by one, so the message
                // lists every one.
                if (!spoken || spoken->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
            }
            w = w->nextInFocusChain();
        } while (w && w != editor.findChild<DropDown*>("projectField"));
        // Without a lower limit the test would also pass if the walk had found nothing to check.
        QVERIFY(stops >= 10); // project, task, date, start, end, note, billable, split and the footer
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // The editor and today's list write one entry's worked time alike, seconds and all.
    void theEditorAndTheListAgreeOnDurations_data() {
        // Durations go to the nearest minute, with a half going up: 90 seconds is 1.5 minutes and
        // shows 2m, 500 is 8.33 and shows 8m, and 5369 is 89.48 and shows 1h 29m.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12 s") << 12 << "0m";
        QTest::newRow("59 s") << 59 << "1m";
        QTest::newRow("1 m 30 s") << 90 << "2m";
        QTest::newRow("8 m 20 s") << 500 << "8m";
        QTest::newRow("8 m 59 s") << 539 << "9m";
        QTest::newRow("1 h 29 m 29 s") << 5369 << "1h 29m";
    }
    void theEditorAndTheListAgreeOnDurations() {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        Host host;
        // The start is deliberately off the minute. With 12 seconds the entry ends at 10:01:02.4,
        // so subtracting the times as shown, 10:00 from 10:01, would give 1m where 0m is expected.
        const Millis start = on(10, 0, 50) + 400;
        const Entry entry = makeEntry("e_1", "p_a", start, start + Millis{seconds} * 1000);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        EntryList list;
        list.setInputs(EntryListInputs{
            {std::make_shared<const Entry>(entry)},
            Names{List<Project>{makeProject("p_a", "Client work"), makeProject("p_b", "Writing")}, tasks()},
            on(18)});
        // The fourth text of a row is its duration.
        QCOMPARE(list.rowTexts(0).at(3), shown);
        QCOMPARE(editor.durationFigure()->text(), shown);
    }

    void changingTheProjectKeepsOnlyItsOwnTask() {
        Host host;
        const Entry entry = closedEntry(9, 17); // on p_a with t_a1
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        QCOMPARE(editor.findChild<DropDown*>("taskField")->currentText(), QStringLiteral("Design review"));
        QCOMPARE(editor.findChild<DropDown*>("taskField")->count(), 3); // none and the project's two tasks
        // t_a1 belongs to p_a, so it cannot stay once the project is p_b, and the draft's task
        // becomes null.
        editor.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_b"));
        QCOMPARE(editor.form().taskId, Nullable<Id>());
        QCOMPARE(editor.findChild<DropDown*>("taskField")->currentText(),
                 QStringLiteral("\u2014 none \u2014"));
        editor.findChild<DropDown*>("taskField")->setValue(QStringLiteral("t_b1"));
        // Going back to p_a drops t_b1 in the same way and does not bring t_a1 back.
        editor.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_a"));
        QCOMPARE(editor.form().taskId, Nullable<Id>());
    }

    void deleteSitsAtTheFarLeftAndCancelAsksToClose() {
        Host host;
        const Entry entry = closedEntry(9, 17);
        EntryEditor editor(entry, twoProjects(), tasks(), List<Entry>{entry}, on(18), host.page.get());
        editor.open();
        QApplication::processEvents();
        // The left edges are taken in the editor's coordinates, so the three buttons can be
        // compared even if they have different parents.
        const int deleteX = editor.findChild<Button*>("deleteButton")->mapTo(&editor, QPoint(0, 0)).x();
        const int cancelX = editor.findChild<Button*>("cancelButton")->mapTo(&editor, QPoint(0, 0)).x();
        const int saveX = editor.findChild<Button*>("saveButton")->mapTo(&editor, QPoint(0, 0)).x();
        QVERIFY(deleteX < cancelX && cancelX < saveX);
        // Delete is pushed away from the other two, to the footer's left edge.
        QVERIFY(cancelX - (deleteX + editor.findChild<Button*>("deleteButton")->width()) >
                editor.findChild<QWidget*>("sheetFooter")->width() / 3);
        QSignalSpy deletes(&editor, &EntryEditor::deleteRequested);
        editor.findChild<Button*>("deleteButton")->click();
        // The click is a request: the test expects one signal and assumes nothing about the entry
        // being gone.
        QCOMPARE(deletes.count(), 1);

        // Escape is the window's to handle; the sheet only asks to close from Cancel and its mark.
        QSignalSpy closes(&editor, &Sheet::closeRequested);
        QTest::keyClick(editor.findChild<TextField*>("noteField"), Qt::Key_Escape);
        QCOMPARE(closes.count(), 0);
        editor.findChild<Button*>("cancelButton")->click();
        QCOMPARE(closes.count(), 1);
    }

    // A given range sets the title and fills the fields, cut down to whole minutes: 10:03:27
    // becomes 10:03 and 10:41:05 becomes 10:41, which makes 38m. The draft takes the times as
    // shown, so it begins 27 seconds before the gap itself did.
    void aGapOpensAsWholeMinutes() {
        Host host;
        AddTimeSheet sheet(twoProjects(), tasks(), PresetRange{on(10, 3, 27), on(10, 41, 5)}, on(15),
                           host.page.get());
        sheet.open();
        QCOMPARE(sheet.title(), QStringLiteral("Fill this gap"));
        QCOMPARE(sheet.findChild<TextField*>("startField")->text(), QStringLiteral("10:03"));
        QCOMPARE(sheet.findChild<TextField*>("endField")->text(), QStringLiteral("10:41"));
        QCOMPARE(sheet.findChild<TextField*>("dateField")->text(), QStringLiteral("2026-10-08"));
        QCOMPARE(sheet.durationFigure()->text(), QStringLiteral("38m"));
        QSignalSpy adds(&sheet, &AddTimeSheet::addRequested);
        typeInto(sheet.findChild<TextField*>("noteField"), QStringLiteral("Standup"));
        sheet.findChild<Button*>("addButton")->click();
        QCOMPARE(adds.count(), 1);
        const auto draft = adds.at(0).at(0).value<EntryDraft>();
        QCOMPARE(draft.projectId, Id("p_a"));
        QCOMPARE(draft.start, on(10, 3));
        QCOMPARE(draft.end, Nullable<Millis>(on(10, 41)));
        QCOMPARE(draft.note, std::string("Standup"));
    }

    // Without a given range the sheet proposes the hour up to now, with the seconds dropped:
    // 15:20:40 gives 14:20 to 15:20. The constructor fills the fields, so the test need not open
    // the sheet.
    void addTimeOffersTheHourJustPast() {
        Host host;
        AddTimeSheet sheet(twoProjects(), tasks(), std::nullopt, on(15, 20, 40), host.page.get());
        QCOMPARE(sheet.title(), QStringLiteral("Add time"));
        QCOMPARE(sheet.findChild<TextField*>("startField")->text(), QStringLiteral("14:20"));
        QCOMPARE(sheet.findChild<TextField*>("endField")->text(), QStringLiteral("15:20"));
        typeInto(sheet.findChild<TextField*>("endField"), QStringLiteral("9:5"));
        // An end that does not read leaves no duration to show, so a dash stands in its place and
        // adding is off.
        QCOMPARE(sheet.durationFigure()->text(), QStringLiteral("\u2014"));
        QVERIFY(!sheet.findChild<Button*>("addButton")->isEnabled());
        // 01:20 is earlier than the start at 14:20, so it falls on the next day: 9h 40m to
        // midnight and 1h 20m after it make 11h.
        typeInto(sheet.findChild<TextField*>("endField"), QStringLiteral("01:20"));
        QCOMPARE(sheet.durationFigure()->text(), QStringLiteral("11h"));
        QVERIFY(sheet.findChild<Button*>("addButton")->isEnabled());
    }

    // Each row gives the time of opening, what is typed, and the start and end the draft must then
    // carry. The day fallen back to is that of the opening, not that of the proposed start, which
    // at 0:30 would be 23:30 the evening before.
    void anUnreadableDateInAddTimeIsTheDayItOpened_data() {
        QTest::addColumn<int>("openedHour");
        QTest::addColumn<int>("openedMinute");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<Millis>("from");
        QTest::addColumn<Millis>("to");
        // Just after midnight the hour before opening lies on the day before.
        QTest::newRow("gibberish, just after midnight") << 0 << 30 << "someday"
                                                        << "09:00"
                                                        << "10:00" << on(9) << on(10);
        // The fallback day applies to the start. The end at 00:15 is earlier than 23:30 and so
        // moves on to the following day.
        QTest::newRow("emptied, past midnight") << 0 << 59 << ""
                                                << "23:30"
                                                << "00:15" << on(23, 30) << on(0, 15, 0, 1);
        // The text has the right shape but names a day that February does not have, so it is
        // treated like gibberish.
        QTest::newRow("no such date") << 15 << 20 << "2026-02-30"
                                      << "14:00"
                                      << "15:00" << on(14) << on(15);
        // This date reads, so it wins over the day of opening and both times lie one day back.
        QTest::newRow("a date that reads is kept") << 0 << 30 << "2026-10-07"
                                                   << "09:00"
                                                   << "10:00" << on(9, 0, 0, -1) << on(10, 0, 0, -1);
    }

    void anUnreadableDateInAddTimeIsTheDayItOpened() {
        QFETCH(int, openedHour);
        QFETCH(int, openedMinute);
        QFETCH(QString, date);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(Millis, from);
        QFETCH(Millis, to);
        Host host;
        AddTimeSheet sheet(twoProjects(), tasks(), std::nullopt, on(openedHour, openedMinute),
                           host.page.get());
        typeInto(sheet.findChild<TextField*>("dateField"), date);
        typeInto(sheet.findChild<TextField*>("startField"), start);
        typeInto(sheet.findChild<TextField*>("endField"), end);
        QSignalSpy adds(&sheet, &AddTimeSheet::addRequested);
        // Unlike an unreadable time, an unreadable date does not stop the sheet from adding, so
        // exactly one draft is expected.
        sheet.findChild<Button*>("addButton")->click();
        QCOMPARE(adds.count(), 1);
        const auto draft = adds.at(0).at(0).value<EntryDraft>();
        QCOMPARE(draft.start, from);
        QCOMPARE(draft.end, Nullable<Millis>(to));
    }

    // t_a2 belongs to p_a, so changing to p_b clears it. The list then holds "none" and the one
    // task of p_b.
    void addTimeAlwaysDropsTheTaskWithTheProject() {
        Host host;
        AddTimeSheet sheet(twoProjects(), tasks(), std::nullopt, on(15), host.page.get());
        sheet.findChild<DropDown*>("taskField")->setValue(QStringLiteral("t_a2"));
        QCOMPARE(sheet.form().taskId, Nullable<Id>("t_a2"));
        sheet.findChild<DropDown*>("projectField")->setValue(QStringLiteral("p_b"));
        QCOMPARE(sheet.form().taskId, Nullable<Id>());
        QCOMPARE(sheet.findChild<DropDown*>("taskField")->count(), 2);
    }

    // An entry needs a project, so with an empty project list the sheet shows a note in place of
    // its fields and cannot add, even though tasks were passed in.
    void addTimeWithNoProjectOffersNothingToFill() {
        Host host;
        AddTimeSheet sheet({}, tasks(), std::nullopt, on(15), host.page.get());
        sheet.open();
        QVERIFY(!sheet.findChild<Button*>("addButton")->isEnabled());
        // The body must hold no text field at all, not merely disabled ones.
        QVERIFY(sheet.findChild<QWidget*>("sheetBody")->findChildren<QLineEdit*>().isEmpty());
        QList<EmptyNote*> notes;
        // The notes are picked out by their C++ type among all widgets in the body, and exactly
        // one is expected.
        for (QWidget* w : sheet.findChild<QWidget*>("sheetBody")->findChildren<QWidget*>())
            if (auto* note = dynamic_cast<EmptyNote*>(w))
                notes.append(note);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.at(0)->text(),
                 QStringLiteral("Add a project first \u2014 there is nowhere to put this time yet."));
    }
};

// Generates main() with a QApplication, which widgets need, and runs the private slots above as
// tests.
QTEST_MAIN(EntryEditorTest)
#include "EntryEditorTest.moc"
