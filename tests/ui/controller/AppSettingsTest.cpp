// FakeShell has a member named emit, which Qt's keyword macro would rewrite: it comes first.
#include "support/FakeShell.h"

#include "AppHarness.h"
#include "ui/ImportFixtures.h"

#include "domain/catalogue.h"
#include "domain/exports.h"
#include "support/FakeUpdateService.h"
#include "ui/controller/Transfer.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DropDown.h"
#include "ui/kit/Messages.h"
#include "ui/views/guidance/Walkthrough.h"
#include "ui/views/guidance/WhatsNew.h"
#include "ui/views/main/ProjectList.h"
#include "ui/views/settings/Settings.h"
#include "ui/views/settings/UpdateBanner.h"
#include "ui/views/transfer/StartAgainSheet.h"

#include <QFile>
#include <QTemporaryDir>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

namespace {

/// Two projects, one with a task, and two entries today; the ledger is in the mono style.
Db ledger() {
    // Copied so that the settings can be changed. The entries last 1h and 30m, the 1h 30m that the
    // start-again sentence adds up.
    auto db = std::make_shared<Database>(
        *makeDb({makeProject("p_client", "Client work"), makeProject("p_admin", "Admin")},
                {makeTask("t_design", "p_client", "Design review")},
                {makeEntry("e1", "p_client", at(2026, 10, 8, 9), at(2026, 10, 8, 10)),
                 makeEntry("e2", "p_admin", at(2026, 10, 8, 11), at(2026, 10, 8, 11, 30))}));
    // Gives the tests a mark to look for: clearing the data keeps Mono, a first-generation file
    // brings Ledger and the backup test brings Quiet.
    db->settings.style = StyleChoice::Mono;
    db->settings.walkthroughSeen = true;
    return db;
}

// Looks the sheet up afresh at each call, so a test need not hold a pointer across a step that may
// close it.
SettingsSheet* settingsOf(AppHarness& h) {
    return h.app->sheets().host().as<SettingsSheet>(Overlay::Settings);
}

// Gives the path of the finished file. A short write ends the program, and the file is closed on
// return, so the importer reads all of it.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write a fixture");
    return path;
}

} // namespace

class AppSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLondonTime(); }

    // ---- Settings ----

    void aSettingChangedTakesEffectAtOnce() {
        AppHarness h(ledger());
        h.view()->findChild<Button*>("settingsButton")->click();
        SettingsSheet* sheet = settingsOf(h);
        QVERIFY(sheet && sheet->isVisible());
        // Fifteen characters are "Version 2.3.10.", the version the harness gives the App; what
        // follows may change freely.
        QCOMPARE(sheet->versionLine()->text().left(15), QStringLiteral("Version 2.3.10."));
        const int glass = sheet->styleChoice()->indexOfValue("glass");
        // Setting the index in code is not a choice made by the user, so activated is emitted by
        // hand to stand for the pick.
        sheet->styleChoice()->setCurrentIndex(glass);
        emit sheet->styleChoice()->activated(glass);
        QVERIFY(h.app->db()->settings.style == StyleChoice::Glass);
        // The save is delayed and the clock moves only when told; one second is enough to let it
        // run.
        h.advance(1000);
        QVERIFY(h.stored()->settings.style == StyleChoice::Glass); // saved, no "Save" needed
        // The sheet shows the ledger as it now is, and the checks' status as it now is.
        sheet->askSwitch()->click();
        // An unset value reads as true here, so the line passes only if the click wrote an
        // explicit false.
        QVERIFY(!h.app->db()->settings.nudge.enabled.value_or(true));
        QCOMPARE(sheet->statusLine()->text(), QStringLiteral("Prompts are switched off."));
        QVERIFY(!sheet->showOneNowButton()->isEnabled());
    }

    void showMeOneNowClosesTheSheetAndAsks() {
        AppHarness h(ledger());
        h.app->sheets().openSettings();
        settingsOf(h)->showOneNowButton()->click();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Settings));
        // Nothing is running in this ledger, and the check that comes up is the capture kind.
        QVERIFY(std::holds_alternative<NudgeCapture>(h.app->checkShowing()));
    }

    void buttonsOpenTheirSheetInTheSettingsPlace_data() {
        QTest::addColumn<QString>("button");
        // Passed as an int and cast back below, so Overlay need not be declared as a metatype.
        QTest::addColumn<int>("overlay");
        QTest::newRow("walkthrough") << "Show the walkthrough" << int(Overlay::Walkthrough);
        QTest::newRow("glossary") << "How it fits together" << int(Overlay::Glossary);
        QTest::newRow("what's new") << "What's new" << int(Overlay::WhatsNew);
        QTest::newRow("start again") << "Clear all data…" << int(Overlay::StartAgain);
    }

    void buttonsOpenTheirSheetInTheSettingsPlace() {
        QFETCH(QString, button);
        QFETCH(int, overlay);
        AppHarness h(ledger());
        h.app->sheets().openSettings();
        // Found by its spoken name, or else its text, and only if visible; the check guards the
        // click against null.
        QAbstractButton* b = h.button(button);
        QVERIFY(b);
        b->click();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Settings));
        QVERIFY(h.app->sheets().host().isOpen(Overlay(overlay)));
    }

    void theSwitchStartsTheProgramAtLogin() {
        bool enabled = false;
        int asked = 0;
        AppHarness h(ledger());
        // The harness has no desktop: give the controller one that can say no.
        h.app.reset();
        // The old App goes first, so two never share the store, clock and shell. The last pair of
        // functions plays the desktop: one tells whether the program starts at login, the other
        // asks for a change and says whether it was made.
        h.app = std::make_unique<App>(App::Services{h.repository,
                                                    &h.clock,
                                                    &h.clock,
                                                    &h.shell,
                                                    nullptr,
                                                    nullptr,
                                                    "2.3.10",
                                                    {[&] { return enabled; },
                                                     [&](bool on) {
                                                         ++asked;
                                                         // The second request fails with enabled still true,
                                                         // so a switch that trusted its own click would now
                                                         // be off.
                                                         if (asked == 2)
                                                             return false; // the desktop refused
                                                         enabled = on;
                                                         return true;
                                                     }}});
        // Show, start and run what is due at once: the steps the harness takes for its own App,
        // repeated for this one.
        h.view()->show();
        h.app->start();
        h.advance(0);
        h.app->sheets().openSettings();
        CheckBox* login = settingsOf(h)->loginSwitch();
        QVERIFY(!login->isChecked());
        login->click();
        QVERIFY(enabled && login->isChecked());
        login->click(); // refused: the switch shows what the desktop has
        QCOMPARE(asked, 2);
        QVERIFY(enabled && login->isChecked());
    }

    // ---- Updates ----

    void checkUpdatesFromTheMenuShowsTheAnswerInSettings() {
        // Declared before the harness, so it outlives the App that holds a pointer to it.
        FakeUpdateService updates;
        AppHarness h(ledger(), AppHarness::defaultNow(), std::nullopt, &updates);
        h.shell.emitCommand("check-updates");
        QVERIFY(h.app->sheets().host().isOpen(Overlay::Settings));
        // The fake service gives no answer until told, which leaves time to see the state in
        // between.
        QCOMPARE(settingsOf(h)->checkButton()->text(), QStringLiteral("Checking…"));
        updates.answerNothing();
        QCOMPARE(settingsOf(h)->updateLine()->text(), QStringLiteral("You're on the latest version."));
        QVERIFY(settingsOf(h)->checkButton()->isEnabled());
        // The banner says the same until dismissed.
        auto* banner = h.app->sheets().host().as<UpdateBanner>(Overlay::UpdateBanner);
        QVERIFY(banner && banner->isVisible());
        banner->findChild<Button*>("dismissButton")->click();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::UpdateBanner));
        // Dismissing the banner also empties the line in the settings, as the two show the same
        // state.
        QCOMPARE(settingsOf(h)->updateLine()->text(), QString());
    }

    void anOfferWaitsInTheBannerAndInstallsOnlyWhenAsked() {
        FakeUpdateService updates;
        AppHarness h(ledger(), AppHarness::defaultNow(), std::nullopt, &updates);
        // The note checked below speaks of a running timer, so one is started.
        h.app->actions().startWork("p_client", std::nullopt);
        h.advance(FIRST_CHECK_DELAY_MS);
        updates.answerOffer("2.4.0");
        auto* banner = h.app->sheets().host().as<UpdateBanner>(Overlay::UpdateBanner);
        QVERIFY(banner && banner->isVisible());
        QVERIFY(banner->content().note.contains("Your timer is running"));
        QVERIFY(updates.downloads.empty());

        // The compact shape draws no banner; it comes back with the full window.
        const auto compact = [&](bool on) {
            // Changes the setting through the ledger, with a patch that names one field and leaves
            // the others unset.
            h.app->holder().apply([on](const Db& db, Millis now) {
                return updateSettings(db, SettingsPatch{.compact = on}, now);
            });
            QApplication::processEvents();
        };
        compact(true);
        QVERIFY(!banner->isVisible());
        compact(false);
        QVERIFY(banner->isVisible());

        h.app->sheets().openSettings();
        QCOMPARE(settingsOf(h)->installButton()->text(), QStringLiteral("Install 2.4.0"));
        banner->findChild<Button*>("installButton")->click();
        // Install looks for the update again before it downloads, so the service has to answer a
        // second time.
        updates.answerOffer("2.4.0");
        updates.event(DownloadEvent::started(1000));
        // 400 out of the 1000 announced makes the 40% that both the settings and the banner must
        // show.
        updates.event(DownloadEvent::progress(400));
        QCOMPARE(settingsOf(h)->updateLine()->text(), QStringLiteral("Downloading, 40%."));
        QVERIFY(!settingsOf(h)->checkButton()->isEnabled());
        QCOMPARE(h.app->sheets().host().as<UpdateBanner>(Overlay::UpdateBanner)->content().heading,
                 QStringLiteral("Downloading · 40%"));
    }

    // ---- Saving and reading in ----

    void exportSavesTheEntriesAndSaysWhere() {
        AppHarness h(ledger());
        // Plays the path the user picks in the save dialog; the notice then names the file and
        // just the last folder of the path.
        h.shell.savePath = "/home/me/Documents/hourglen-2026-10-08.csv";
        h.view()->findChild<Button*>("exportButton")->click();
        QCOMPARE(h.viewState().notice, std::optional<QString>("Saved hourglen-2026-10-08.csv in Documents."));
        // The name the dialog suggests comes from the clock, not from the path chosen.
        QCOMPARE(std::string(h.shell.callsOf("showSaveDialog")[0].args.at("filename").as_string()),
                 csvFileName(stamp(h.clock.now())));
        // The file has to begin with the UTF-8 byte order mark, ahead of the quoted column
        // heading.
        QVERIFY(h.shell.files.at(*h.shell.savePath).starts_with("\xEF\xBB\xBF\"Date\""));
        // A cancelled save leaves the notice as it was.
        h.shell.savePath.reset();
        h.view()->findChild<Button*>("exportButton")->click();
        QCOMPARE(h.viewState().notice, std::optional<QString>("Saved hourglen-2026-10-08.csv in Documents."));
    }

    void theSettingsSavesShowTheirLineAndACancelClearsIt() {
        AppHarness h(ledger());
        h.app->sheets().openSettings();
        h.shell.savePath = "/home/me/hourglen-daily-2026-10-08.csv";
        settingsOf(h)->dailyButton()->click();
        QCOMPARE(settingsOf(h)->saveLine()->text(),
                 QStringLiteral("Saved hourglen-daily-2026-10-08.csv in me."));
        h.shell.savePath.reset();
        // The earlier line has to go, or it would look as if the backup had been saved; the page's
        // notice stays out of it.
        settingsOf(h)->backupButton()->click();
        QVERIFY(settingsOf(h)->saveLine()->isHidden());
        QCOMPARE(h.viewState().notice, std::optional<QString>());
    }

    void importingAFirstGenerationFileOpensItsReport() {
        AppHarness h(ledger());
        QTemporaryDir folder;
        h.app->importFromPath(writeFile(folder, "v1.json", V1_FILE));
        QVERIFY(h.app->sheets().host().isOpen(Overlay::ImportReport));
        // Read after the check that the sheet is open, since the report is there only while its
        // sheet is.
        QCOMPARE(h.viewState().importReport->entries, 1);
        QCOMPARE(h.app->db()->projects[0].name, std::string("Client work"));
        QVERIFY(h.app->db()->settings.style == StyleChoice::Ledger); // the migration's settings
        h.button("Got it")->click();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::ImportReport));
        QVERIFY(!h.viewState().importReport);
    }

    void restoringABackupSaysHowManyEntries() {
        AppHarness h(ledger());
        QTemporaryDir folder;
        // Same entries, other style: the count could not tell the restored ledger from the old
        // one, but Quiet can.
        auto saved = std::make_shared<Database>(*ledger());
        saved->settings.style = StyleChoice::Quiet;
        const QByteArray backup = QByteArray::fromStdString(
            serializeBackup(toBackup(saved, h.clock.now(), std::string("Europe/London"))));
        h.app->importFromPath(writeFile(folder, "backup.json", backup));
        // Said with the undo that puts the earlier ledger back, as a deletion is.
        QCOMPARE(h.view()->findChild<UndoToast*>("undoToast")->label(),
                 QStringLiteral("Restored 2 entries from the backup."));
        QVERIFY(h.view()->findChild<UndoToast*>("undoToast")->isVisible());
        QVERIFY(h.app->db()->settings.style == StyleChoice::Quiet);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::ImportReport));
    }

    void aFileOfNoUseChangesNothing() {
        AppHarness h(ledger());
        QTemporaryDir folder;
        const Db before = h.app->db();
        h.app->importFromPath(writeFile(folder, "notes.json", NOT_JSON));
        QCOMPARE(h.viewState().notice,
                 std::optional<QString>("That file isn't valid JSON, so there was nothing to read."));
        h.app->importFromPath(writeFile(folder, "empty.json", V1_EMPTY));
        QCOMPARE(h.viewState().notice,
                 std::optional<QString>("That file was readable but contained no time entries."));
        // Neither file may leave a trace: the ledger after both is the one held from the start.
        QCOMPARE(h.app->db(), before);
    }

    // ---- Starting again ----

    // Ctrl+, over the glossary opens the settings beneath it; the keys stay with what is seen.
    void aSheetOpenedBeneathAnotherLeavesItTheFocus() {
        AppHarness h(ledger());
        // Without an active window there is no focus widget to ask about.
        h.activate();
        h.app->sheets().openGlossary();
        QWidget* glossary = h.app->sheets().host().widget(Overlay::Glossary);
        QVERIFY(glossary && glossary->isAncestorOf(QApplication::focusWidget()));
        h.app->sheets().openSettings();
        QVERIFY(h.app->sheets().host().widget(Overlay::Settings));
        QVERIFY(glossary->isAncestorOf(QApplication::focusWidget()));
    }

    void startingAgainNeedsTheWordsAndKeepsTheSettings() {
        AppHarness h(ledger());
        h.activate();
        // Opens a project, so that the empty set at the end shows the clearing has folded it away.
        h.app->actions().toggleExpanded("p_client");
        h.app->sheets().openStartAgain();
        auto* sheet = h.app->sheets().host().as<StartAgainSheet>(Overlay::StartAgain);
        QVERIFY(sheet);
        QVERIFY(sheet->sentence().startsWith(
            "This deletes 2 entries, 1h 30m of tracked time on 8 October, across "
            "2 projects and 1 task."));
        // One letter short of the phrase must leave the button off; the last letter turns it on. A
        // click on a disabled button does nothing, so the sheet closing proves it.
        QTest::keyClicks(sheet->findChild<TextField*>("phraseField"), "start agai");
        QVERIFY(!sheet->findChild<Button*>("confirmButton")->isEnabled());
        QTest::keyClicks(sheet->findChild<TextField*>("phraseField"), "n");
        sheet->findChild<Button*>("confirmButton")->click();
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::StartAgain));
        QCOMPARE(h.viewState().notice,
                 std::optional<QString>(
                     "Cleared 2 entries. Your settings are as they were. Start with a project below."));
        QVERIFY(h.app->db()->entries.empty() && h.app->db()->projects.empty());
        QVERIFY(h.app->db()->settings.style == StyleChoice::Mono);
        QVERIFY(h.viewState().expanded.empty());
        // With no projects left, the next thing to do is type a name, and the keys are already
        // there.
        QCOMPARE(QApplication::focusWidget(),
                 h.view()->findChild<ProjectList*>("projectList")->newProjectField());
    }

    // ---- The walkthrough ----

    void theFirstRunWalksThroughAndMovesOnWhenAProjectExists() {
        // With a null ledger the harness saves nothing, so the App finds an empty store and takes
        // it for a first run.
        AppHarness h(nullptr);
        h.activate();
        auto* tour = h.app->sheets().host().as<Walkthrough>(Overlay::Walkthrough);
        QVERIFY(tour && tour->isOpen());
        QCOMPARE(tour->stepIndex(), 0);
        QVERIFY(tour->spotlight().has_value()); // the real new-project box
        h.app->actions().addProject("Work");
        // The tour waits 700 ms before moving on: at 699 it is still on step 0, one more brings
        // step 1.
        h.advance(699);
        QCOMPARE(tour->stepIndex(), 0);
        h.advance(1);
        QCOMPARE(tour->stepIndex(), 1);
        QVERIFY(tour->spotlight().has_value()); // the new project opened with its task box
        h.press(Qt::Key_Escape);
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Walkthrough));
        QVERIFY(h.app->db()->settings.walkthroughSeen);
    }

    void aReplayFromSettingsIsRecordedAsSeenHoweverItCloses_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("skip") << "skip";
        QTest::newRow("done") << "done";
    }

    void aReplayFromSettingsIsRecordedAsSeenHoweverItCloses() {
        QFETCH(QString, route);
        auto start = std::make_shared<Database>(*ledger());
        // Must be off at the start, or the last check would pass whatever the closing did.
        start->settings.walkthroughSeen = false;
        AppHarness h(start); // entries: no first-run walkthrough
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Walkthrough));
        h.app->sheets().openSettings();
        h.button("Show the walkthrough")->click();
        auto* tour = h.app->sheets().host().as<Walkthrough>(Overlay::Walkthrough);
        QVERIFY(tour);
        // The tour's buttons are children of its parent, so they are looked up there and not on
        // the tour itself.
        QVERIFY(tour->parentWidget()
                    ->findChild<Button*>("walkthroughNext")
                    ->isVisible()); // a full ledger: nothing to wait for
        if (route == "skip") {
            tour->parentWidget()->findChild<Button*>("walkthroughSkip")->click();
        } else {
            // Presses Next while it is shown and Later where a step hides it, so the loop need not
            // know how many steps there are.
            while (tour->isOpen())
                (tour->parentWidget()->findChild<Button*>("walkthroughNext")->isVisible()
                     ? tour->parentWidget()->findChild<Button*>("walkthroughNext")
                     : tour->parentWidget()->findChild<Button*>("walkthroughLater"))
                    ->click();
        }
        QVERIFY(!h.app->sheets().host().isOpen(Overlay::Walkthrough));
        QVERIFY(h.app->db()->settings.walkthroughSeen);
    }
};

QTEST_MAIN(AppSettingsTest)
#include "AppSettingsTest.moc"
