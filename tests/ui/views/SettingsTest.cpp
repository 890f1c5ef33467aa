/*
 * Drives the settings sheet as a user would, by clicks, keys and menu choices, and checks the
 * patches it asks for and what it then shows. Scene closes the loop: a change signalled by the
 * sheet is recorded, applied to the database, and the new database is handed back to the sheet.
 * Tests therefore look at either end, the stored settings or the controls. States that are not
 * settings of the ledger, such as the nudge status, the update state and launch at login, are
 * pushed in by the test itself. Table-driven tests take their rows from the function of the same
 * name ending in _data.
 */
#include "ui/views/settings/Settings.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DropDown.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include "domain/catalogue.h"
#include "support/Ledger.h"
#include "support/ScopedTimeZone.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

// Needed for these types to be columns in the test tables. The rows wrap each state in the
// declared type explicitly, because the value streamed in must match the column's type.
Q_DECLARE_METATYPE(hourglen::NudgeStatus)
Q_DECLARE_METATYPE(hourglen::UpdateState)

namespace {

// One fixed moment for creating the ledger and for updating it, so no result depends on the clock
// of the machine.
constexpr Millis NOW = 1'765'800'000'000;

// The sheet over a page, showing a ledger; every change it asks for is applied at once, as
// the controller does, and kept for the test to look at.
struct Scene {
    // Must stay declared before the sheet: members are initialised in order of declaration, and
    // the sheet takes this pointer as its parent. The page then owns the sheet and deletes it.
    std::unique_ptr<Page> page = std::make_unique<Page>();
    SettingsSheet* sheet = new SettingsSheet(page.get());
    Db db = emptyDatabase(NOW);
    // In the order they were asked for; an empty list means that the sheet asked for no change.
    std::vector<SettingsPatch> patches;

    // The optional function edits the settings before the sheet first sees them, so a test can
    // begin from other values without leaving a patch behind.
    explicit Scene(const std::function<void(Settings&)>& setUp = {}) {
        if (setUp) {
            // The database is copied, edited and swapped in, not changed where it stands.
            auto edited = std::make_shared<Database>(*db);
            setUp(edited->settings);
            db = edited;
        }
        page->resize(800, 900);
        page->show();
        page->activateWindow();
        // Key and focus tests need an active window. qFatal ends the run, whereas a QVERIFY here
        // would merely return from the constructor and let the test carry on with a half-built
        // scene.
        if (!QTest::qWaitForWindowActive(page.get()))
            qFatal("the test window never became active");
        sheet->setDatabase(db);
        sheet->open();
        // Connected after opening, so the patches hold what the test caused and nothing from
        // filling the sheet. The lambda keeps this, so a Scene must stay where it was built.
        QObject::connect(sheet, &SettingsSheet::settingsChanged, [this](const SettingsPatch& patch) {
            patches.push_back(patch);
            db = updateSettings(db, patch, NOW);
            // Runs while the sheet is still emitting its signal, so the sheet has to bear being
            // given new data in the middle of handling a click or a key.
            sheet->setDatabase(db);
        });
    }

    // Refers into the current database, which the next change replaces. A test that compares
    // before and after must take a copy.
    const NudgeSettings& nudge() const { return db->settings.nudge; }
};

// Types into a field as a person does; an empty text empties it with a backspace.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Sending the keys of an empty text would send nothing at all, so the field is emptied with a
    // real key press that counts as an edit.
    if (text.isEmpty()) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    // Clearing from code is not an edit by the user in Qt's terms. The keys that follow are, one
    // by one, so the sheet sees the half-typed texts too: "9", "9:", "9:0" and then "9:05".
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test, so the type is known by the time a signal
    // carries it.
    void initTestCase() { qRegisterMetaType<SettingsPatch>(); }

    void wordsTheStatusLine_data() {
        QTest::addColumn<NudgeStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<bool>("link");
        QTest::newRow("off") << NudgeStatus(StatusOff{}) << "Prompts are switched off." << false << false;
        // The one row with a link. The text ends in a space because the link follows it on the
        // line.
        QTest::newRow("quiet")
            << NudgeStatus(StatusQuiet{"07:00"})
            << "No prompts right now — you're inside quiet hours. They start again at 07:00. " << true
            << true;
        // Days count from Sunday as 0, so 6 reads as Saturday and 1 as Monday, the next day that
        // is ticked.
        QTest::newRow("inactive day, another ticked")
            << NudgeStatus(StatusInactiveDay{6, 1})
            << "No prompts today — Saturday isn't ticked below. They start again on Monday." << true << false;
        // With no next day there is nothing to promise, so the wording changes instead of naming a
        // day.
        QTest::newRow("inactive day, none ticked") << NudgeStatus(StatusInactiveDay{3, std::nullopt})
                                                   << "No prompts today — Wednesday isn't ticked below. No "
                                                      "day is, so nothing will ask until one is ticked."
                                                   << true << false;
        QTest::newRow("snoozed") << NudgeStatus(StatusSnoozed{at(2026, 10, 8, 15, 5)})
                                 << "Snoozed until 15:05." << false << false;
        QTest::newRow("due") << NudgeStatus(StatusDue{}) << "A prompt is waiting for you now." << false
                             << false;
        // One minute has a row to itself for the singular; 12 covers the plural.
        QTest::newRow("one minute") << NudgeStatus(StatusWaiting{1}) << "Next prompt in about 1 minute."
                                    << false << false;
        QTest::newRow("minutes") << NudgeStatus(StatusWaiting{12}) << "Next prompt in about 12 minutes."
                                 << false << false;
    }

    void wordsTheStatusLine() {
        QFETCH(NudgeStatus, status);
        QFETCH(QString, text);
        QFETCH(bool, attention);
        QFETCH(bool, link);
        NudgeStatusLine line;
        line.setStatus(status);
        QCOMPARE(line.text(), text);
        QCOMPARE(line.wording().attention, attention);
        // The wording's attention flag also picks the background, so the two must not drift apart.
        QVERIFY(line.look().fill == (attention ? ColorRole::Paper3 : ColorRole::Paper2));
        // The line is never shown here, so isVisible() would be false in every row. isVisibleTo()
        // asks whether the link would show if the line did.
        QCOMPARE(line.quietLink()->isVisibleTo(&line), link);
    }

    void turningQuietHoursOffClearsBothTimes() {
        Scene scene;
        // The scene does not work out a status from the ledger, so the test sets the one that
        // brings up the link.
        scene.sheet->setNudgeStatus(StatusQuiet{"07:00"});
        scene.sheet->statusLine()->quietLink()->click();
        // The outer value is present and the inner one is empty: the time is there as "none",
        // which is not the same as a field that is missing.
        QCOMPARE(scene.nudge().quietFrom, Maybe<Nullable<std::string>>(Nullable<std::string>()));
        QCOMPARE(scene.nudge().quietTo, Maybe<Nullable<std::string>>(Nullable<std::string>()));
        QCOMPARE(scene.sheet->quietFromField()->text(), QString());
    }

    // The link goes with the quiet hours; the focus moves on to the checks' next control,
    // not to the close mark, where Enter would close the settings.
    void turningQuietHoursOffFromTheKeyboardKeepsTheFocusInTheGroup() {
        Scene scene;
        scene.sheet->setNudgeStatus(StatusQuiet{"07:00"});
        QAbstractButton* link = scene.sheet->statusLine()->quietLink();
        // Space presses the button that holds the focus, so the link has to have it first, as it
        // would after tabbing there.
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Space);
        scene.sheet->setNudgeStatus(StatusWaiting{12}); // as the controller answers the change
        QVERIFY(!link->isVisible());
        // The cast gives null both when nothing has the focus and when it went to something other
        // than a button, so the next check catches either.
        auto* now = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        QVERIFY(now);
        QVERIFY(now != scene.sheet->closeMark());
        QCOMPARE(now->text(), QStringLiteral("Ask me periodically"));
    }

    void switchingTheChecksOffDisablesTheirControlsAndKeepsTheirValues() {
        Scene scene;
        // A copy on purpose: the click below replaces the database that nudge() refers into.
        const NudgeSettings before = scene.nudge();
        scene.sheet->askSwitch()->click();
        QCOMPARE(scene.patches.size(), std::size_t(1));
        // The patch is expected to carry the complete nudge record, so a field dropped on the way
        // would show up as a difference here.
        NudgeSettings expected = before;
        expected.enabled = false;
        QCOMPARE(scene.patches[0].nudge,
                 Maybe<NudgeSettings>(expected)); // the whole record, one field changed
        // The first and the last day stand for the week's row of toggles.
        const QList<QWidget*> controls = {scene.sheet->intervalChoice(),   scene.sheet->quietFromField(),
                                          scene.sheet->quietToField(),     scene.sheet->retroSwitch(),
                                          scene.sheet->showOneNowButton(), scene.sheet->dayToggle(0),
                                          scene.sheet->dayToggle(6)};
        for (QWidget* control : controls)
            QVERIFY2(!control->isEnabled(), qPrintable(control->accessibleName()));
        // The switch itself must stay usable, or the checks could not be turned on again.
        QVERIFY(scene.sheet->askSwitch()->isEnabled());
        QCOMPARE(scene.sheet->quietFromField()->text(), QStringLiteral("22:00"));
        QCOMPARE(scene.sheet->intervalChoice()->currentText(), QStringLiteral("Every 15 minutes"));
        // The second click turns the checks back on, and the controls must come back with them.
        scene.sheet->askSwitch()->click();
        QVERIFY(scene.sheet->showOneNowButton()->isEnabled());
    }

    void daysAreKeptInTheOrderTheyWereTicked() {
        // Starts with Monday and Friday. The toggles are addressed by the same day numbers, from 0
        // for Sunday to 6 for Saturday.
        Scene scene([](Settings& s) { s.nudge.activeDays = std::vector<double>{1, 5}; });
        QVERIFY(scene.sheet->dayToggle(1)->isChecked());
        QVERIFY(!scene.sheet->dayToggle(3)->isChecked());
        QCOMPARE(scene.sheet->dayToggle(0)->text(), QStringLiteral("S"));
        // The face shows a single letter, so the accessible name has to give the day in full.
        QCOMPARE(scene.sheet->dayToggle(4)->accessibleName(), QStringLiteral("Thursday"));
        scene.sheet->dayToggle(3)->click();
        // Wednesday goes to the end and is not sorted in, giving 1, 5, 3. Unticking Monday next
        // takes out the 1 and leaves 5, 3 in that order.
        QCOMPARE(scene.nudge().activeDays, Maybe<std::vector<double>>(std::vector<double>{1, 5, 3}));
        scene.sheet->dayToggle(1)->click();
        QCOMPARE(scene.nudge().activeDays, Maybe<std::vector<double>>(std::vector<double>{5, 3}));
        QVERIFY(!scene.sheet->dayToggle(1)->isChecked());
        QVERIFY(scene.sheet->dayToggle(3)->isChecked());
    }

    void storesClockTimesAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("stored"); // empty: none
        QTest::newRow("a whole time") << "21:30" << true << "21:30";
        QTest::newRow("one hour digit") << "9:05" << true << "09:05";
        // A single hour digit is accepted and padded, but minutes need both digits, since "9:5"
        // could be on its way to "9:50".
        QTest::newRow("one minute digit does not read") << "9:5" << false << "";
        QTest::newRow("past midnight does not read") << "24:00" << false << "";
        QTest::newRow("emptied: none") << "" << true << "";
    }

    void storesClockTimesAsTyped() {
        QFETCH(QString, typed);
        QFETCH(bool, changes);
        QFETCH(QString, stored);
        Scene scene;
        type(scene.sheet->quietFromField(), typed);
        // Checked before the focus leaves the field, so storing must happen while typing. None of
        // the partial texts of "9:5" or "24:00" may read as a time either, or a patch would be
        // found here.
        QCOMPARE(!scene.patches.empty(), changes);
        if (changes) {
            const auto expected =
                stored.isEmpty() ? Nullable<std::string>() : Nullable<std::string>(stored.toStdString());
            QCOMPARE(scene.nudge().quietFrom, Maybe<Nullable<std::string>>(expected));
            // The patch carries the whole record, yet editing one end of the quiet hours must
            // leave the other at its default.
            QCOMPARE(scene.nudge().quietTo, Maybe<Nullable<std::string>>(Nullable<std::string>("07:00")));
        }
        // Leaving the field shows the ledger's value again.
        scene.sheet->doneButton()->setFocus();
        // After "9:05" the field reads "09:05"; after "9:5", which stored nothing, it goes back to
        // "22:00"; an emptied field stays empty.
        QCOMPARE(scene.sheet->quietFromField()->text(),
                 QString::fromStdString(scene.nudge().quietFrom->value_or(std::string())));
    }

    void choosesHowOften() {
        Scene scene;
        QCOMPARE(scene.sheet->intervalChoice()->count(), 6);
        // Looked up by value and not by position, so reordering the choices does not upset the
        // test.
        const int thirty = scene.sheet->intervalChoice()->indexOfValue("30");
        QCOMPARE(scene.sheet->intervalChoice()->itemText(thirty), QStringLiteral("Every 30 minutes"));
        scene.sheet->intervalChoice()->setCurrentIndex(thirty);
        // Setting the index from code does not raise activated, which stands for a choice made by
        // the user, so the test raises it itself.
        emit scene.sheet->intervalChoice()->activated(thirty);
        QCOMPARE(scene.nudge().intervalMin, Maybe<double>(30));
        // The other nudge fields travel in the same record and must come through unchanged.
        QCOMPARE(scene.nudge().activeDays, NudgeSettings().activeDays); // the rest rides along
    }

    void logsTheTimeSinceTheLastCheckOrNot() {
        Scene scene;
        QVERIFY(scene.sheet->retroSwitch()->isChecked());
        scene.sheet->retroSwitch()->click();
        QCOMPARE(scene.nudge().retroactiveFill, Maybe<bool>(false));
    }

    void storesTargetHoursAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<double>("hours"); // negative: none
        // 7.5 is typed as "7", "7." and "7.5", and a prefix may be stored on the way. The test
        // therefore asks whether there was any patch, not how many, and compares the final value.
        QTest::newRow("a half") << "7.5" << true << 7.5;
        QTest::newRow("a comma") << "6,5" << true << 6.5;
        // Typing is not held to the limit of 24 that the stepping buttons keep to.
        QTest::newRow("beyond the stepper's bounds") << "30" << true << 30.0;
        // A plain double column has no way to say "none", so a negative number marks it and is
        // turned into an empty value below.
        QTest::newRow("emptied: none") << "" << true << -1.0;
        QTest::newRow("words do not read") << "eight" << false << 0.0;
    }

    void storesTargetHoursAsTyped() {
        QFETCH(QString, typed);
        QFETCH(bool, changes);
        QFETCH(double, hours);
        Scene scene;
        type(scene.sheet->targetField(), typed);
        QCOMPARE(!scene.patches.empty(), changes);
        // When the text does not read, the hours column is ignored and the target must still be
        // the default of 8.
        if (changes)
            QCOMPARE(scene.db->settings.dayTargetHours,
                     hours < 0 ? Nullable<double>() : Nullable<double>(hours));
        else
            QCOMPARE(scene.db->settings.dayTargetHours, Nullable<double>(8.0));
    }

    void stepsTargetHoursByHalvesWithinTheDay() {
        // Chosen to lie off the half-hour grid and near the top: 23.8 plus a half would be 24.3,
        // so the first press stops at 24, the second stays there, and one press down gives 23.5.
        Scene scene([](Settings& s) { s.dayTargetHours = 23.8; });
        // Finds the button by its accessible name and stops at the first match.
        const auto press = [&](const QString& name) {
            for (Button* b : scene.sheet->findChildren<Button*>())
                if (b->accessibleName() == name) {
                    b->click();
                    return;
                }
            // QFAIL returns from the lambda alone. The test is marked as failed, but the lines
            // after the call still run.
            QFAIL("no such button");
        };
        press("Half an hour more");
        QCOMPARE(scene.db->settings.dayTargetHours, Nullable<double>(24.0));
        press("Half an hour more");
        QCOMPARE(scene.db->settings.dayTargetHours, Nullable<double>(24.0));
        press("Half an hour less");
        QCOMPARE(scene.db->settings.dayTargetHours, Nullable<double>(23.5));
    }

    void changesTheLookAndTheWeekAtOnce_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::newRow("style") << "style"
                               << "mono";
        QTest::newRow("theme") << "theme"
                               << "dark";
        QTest::newRow("density") << "density"
                                 << "compact";
        QTest::newRow("week start") << "week"
                                    << "0";
    }

    void changesTheLookAndTheWeekAtOnce() {
        QFETCH(QString, control);
        QFETCH(QString, value);
        Scene scene;
        // Any name that is not one of the first three falls through to the week's start, and the
        // checks below follow the same order.
        DropDown* choice = control == "style"     ? scene.sheet->styleChoice()
                           : control == "theme"   ? scene.sheet->themeChoice()
                           : control == "density" ? scene.sheet->densityChoice()
                                                  : scene.sheet->weekStartChoice();
        const int index = choice->indexOfValue(value);
        // Stops here if the list has no such value, before a negative index reaches the drop-down.
        QVERIFY(index >= 0);
        choice->setCurrentIndex(index);
        emit choice->activated(index);
        // One choice must give exactly one patch; handing the new database back to the sheet must
        // not set off another.
        QCOMPARE(scene.patches.size(), std::size_t(1));
        const Settings& s = scene.db->settings;
        if (control == "style")
            QVERIFY(s.style == StyleChoice::Mono);
        else if (control == "theme")
            QVERIFY(s.theme == ThemeChoice::Dark);
        else if (control == "density")
            QVERIFY(s.density == Density::Compact);
        else
            QCOMPARE(s.weekStartsOn, 0);
        QCOMPARE(s.nudge, NudgeSettings()); // nothing else moved
    }

    void offersTheStylesInTheirOrder() {
        Scene scene;
        QStringList labels;
        for (int i = 0; i < scene.sheet->styleChoice()->count(); ++i)
            labels << scene.sheet->styleChoice()->itemText(i);
        // Compares the whole list at once, so a style that is added, moved or reworded has to be
        // changed here as well.
        QCOMPARE(labels,
                 (QStringList{"Ledger — printed, warm, roman numerals",
                              "Modern — grouped lists, rounded, one accent",
                              "Glass — translucent, capsule controls, iOS",
                              "Organiser — ruled paper and a margin rule", "Mono — monospace, square, dense",
                              "Quiet — almost nothing but the words"}));
    }

    void eachButtonRaisesItsEvent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("signal");
        // SIGNAL() turns the signature into text, which lets a signal be a table column. The
        // compiler does not check it, so a renamed signal shows up when the test runs.
        QTest::newRow("show me one now") << "Show me one now" << QByteArray(SIGNAL(testPromptRequested()));
        QTest::newRow("backup") << "Save a backup" << QByteArray(SIGNAL(backupRequested()));
        QTest::newRow("daily summary")
            << "Daily summary (CSV)" << QByteArray(SIGNAL(dailySummaryRequested()));
        QTest::newRow("check") << "Check for updates" << QByteArray(SIGNAL(checkForUpdatesRequested()));
        QTest::newRow("what's new") << "What's new" << QByteArray(SIGNAL(whatsNewRequested()));
        QTest::newRow("walkthrough") << "Show the walkthrough" << QByteArray(SIGNAL(walkthroughRequested()));
        QTest::newRow("glossary") << "How it fits together" << QByteArray(SIGNAL(glossaryRequested()));
        QTest::newRow("start again") << "Clear all data…" << QByteArray(SIGNAL(startAgainRequested()));
    }

    void eachButtonRaisesItsEvent() {
        QFETCH(QString, button);
        QFETCH(QByteArray, signal);
        Scene scene;
        QSignalSpy spy(scene.sheet, signal.constData());
        // Counts the matches instead of stopping at the first, so two buttons with the same text
        // fail the test. A disabled button would be found but raise nothing, and the spy's count
        // would show it.
        int found = 0;
        for (Button* b : scene.sheet->findChildren<Button*>())
            if (b->text() == button) {
                ++found;
                b->click();
            }
        QCOMPARE(found, 1);
        QCOMPARE(spy.count(), 1);
    }

    void showsTheUpdateState_data() {
        QTest::addColumn<UpdateState>("state");
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("checkEnabled");
        QTest::addColumn<QString>("install"); // empty: hidden
        QTest::addColumn<QString>("line");
        QTest::newRow("idle") << UpdateState(UpdateIdle{}) << "Check for updates" << true << ""
                              << "";
        // The button itself says that a check is running, so the line below stays empty.
        QTest::newRow("checking") << UpdateState(UpdateChecking{}) << "Checking…" << false << ""
                                  << "";
        QTest::newRow("available") << UpdateState(UpdateAvailable{"2.4.0"}) << "Check for updates" << true
                                   << "Install 2.4.0"
                                   << "Version 2.4.0 is ready. Installing restarts the app.";
        // The button keeps its usual text but is disabled while a download runs; the progress is
        // told in the line.
        QTest::newRow("downloading") << UpdateState(UpdateDownloading{40}) << "Check for updates" << false
                                     << ""
                                     << "Downloading, 40%.";
        // Being up to date arrives as a failed state with a message. The message is shown word for
        // word, and checking again stays possible.
        QTest::newRow("latest") << UpdateState(UpdateFailed{"You're on the latest version."})
                                << "Check for updates" << true << ""
                                << "You're on the latest version.";
    }

    void showsTheUpdateState() {
        QFETCH(UpdateState, state);
        QFETCH(QString, check);
        QFETCH(bool, checkEnabled);
        QFETCH(QString, install);
        QFETCH(QString, line);
        Scene scene;
        scene.sheet->setVersion("2.3.10");
        scene.sheet->setUpdateState(state);
        QCOMPARE(scene.sheet->checkButton()->text(), check);
        QCOMPARE(scene.sheet->checkButton()->isEnabled(), checkEnabled);
        QVERIFY(scene.sheet->whatsNewButton()->isEnabled());
        // Visibility can be asked directly because the scene has already shown the page and opened
        // the sheet.
        QCOMPARE(scene.sheet->installButton()->isVisible(), !install.isEmpty());
        if (!install.isEmpty())
            QCOMPARE(scene.sheet->installButton()->text(), install);
        QCOMPARE(scene.sheet->updateLine()->text(), line);
        QCOMPARE(scene.sheet->updateLine()->isVisible(), !line.isEmpty());
        // Compares the opening alone, so the rest of the sentence may change without touching this
        // test.
        QVERIFY(scene.sheet->versionLine()->text().startsWith("Version 2.3.10. The app checks once a day"));
    }

    void withoutUpdatesSaysNothingOfThem_data() {
        QTest::addColumn<UpdateState>("state");
        QTest::newRow("idle") << UpdateState(UpdateIdle{});
        QTest::newRow("checking") << UpdateState(UpdateChecking{});
        QTest::newRow("available") << UpdateState(UpdateAvailable{"2.4.0"});
        QTest::newRow("downloading") << UpdateState(UpdateDownloading{40});
        QTest::newRow("failed") << UpdateState(
            UpdateFailed{"Couldn't check for updates just now. Try again later."});
    }

    void withoutUpdatesSaysNothingOfThem() {
        // A build with no update server or key could never check, so nothing on the sheet
        // mentions updates, whatever state reaches it; the version and what's new stay.
        QFETCH(UpdateState, state);
        Scene scene;
        scene.sheet->setVersion("2.3.10");
        scene.sheet->setUpdateState(state);
        // Comes after the state on purpose: whatever the state has just brought up, such as an
        // install button, has to disappear again.
        scene.sheet->setUpdatesOffered(false);
        QCOMPARE(scene.sheet->versionHeading()->text(), QStringLiteral("Version"));
        QCOMPARE(scene.sheet->versionLine()->text(),
                 QStringLiteral("Version 2.3.10. You can read what changed in each version."));
        QVERIFY(scene.sheet->whatsNewButton()->isVisible());
        // Gathers the text of the labels and buttons that can be seen; hidden ones may still hold
        // words about updates.
        QStringList shown;
        for (Label* label : scene.sheet->findChildren<Label*>())
            if (label->isVisible())
                shown << label->text();
        for (QAbstractButton* button : scene.sheet->findChildren<QAbstractButton*>())
            if (button->isVisible())
                shown << button->text();
        // Shows that the gathering worked. With an empty list the loop below would pass without
        // checking anything.
        QVERIFY(shown.contains(QStringLiteral("What's new")));
        for (const QString& text : shown)
            QVERIFY2(!text.contains(QStringLiteral("update"), Qt::CaseInsensitive), qPrintable(text));

        // The switch works both ways: offering updates again brings back the button and the
        // heading.
        scene.sheet->setUpdatesOffered(true);
        QVERIFY(scene.sheet->checkButton()->isVisible());
        QCOMPARE(scene.sheet->versionHeading()->text(), QStringLiteral("Updates"));
    }

    void showsWhatASaveSaidAndClearsItOnCancel() {
        Scene scene;
        scene.sheet->showSaveLine(QStringLiteral("Saved hourglen-backup-2026-10-08.json in Documents."));
        QVERIFY(scene.sheet->saveLine()->isVisible());
        QCOMPARE(scene.sheet->saveLine()->text(),
                 QStringLiteral("Saved hourglen-backup-2026-10-08.json in Documents."));
        // No text stands for a save that was cancelled. It takes away the line left by the earlier
        // save, so an old success is not read as the answer to the new attempt.
        scene.sheet->showSaveLine(std::nullopt);
        QVERIFY(!scene.sheet->saveLine()->isVisible());
    }

    void startsAtLoginOnlyWhenAsked() {
        Scene scene;
        QSignalSpy asked(scene.sheet, &SettingsSheet::launchAtLoginChanged);
        QVERIFY(!scene.sheet->loginSwitch()->isChecked()); // off by default
        // Set from outside, as when the desktop reports its state. If this raised the signal too,
        // a mere report would come back as a request.
        scene.sheet->setLaunchAtLogin(true);
        QCOMPARE(asked.count(), 0); // showing the desktop's state asks nothing
        QVERIFY(scene.sheet->loginSwitch()->isChecked());
        // The switch is on by now, so the click turns it off and the signal carries false.
        scene.sheet->loginSwitch()->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toBool(), false);
        QVERIFY(scene.patches.empty()); // not a setting of the ledger
    }

    void doneAsksToClose() {
        Scene scene;
        // The signal is declared by the Sheet base class, and the Done button has to raise it
        // exactly once.
        QSignalSpy closes(scene.sheet, &Sheet::closeRequested);
        scene.sheet->doneButton()->click();
        QCOMPARE(closes.count(), 1);
    }
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
