// First, before Qt defines its `emit` keyword: the fake shell has a member of that name.
#include "support/FakeShell.h"

#include "ui/controller/Transfer.h"
#include "ui/kit/RichLabel.h"
#include "ui/look/Page.h"
#include "ui/views/transfer/ImportReportSheet.h"
#include "ui/views/transfer/StartAgainSheet.h"
#include "ui/views/transfer/TransferPlan.h"

#include "core/Bridge.h"
#include "core/DatabaseHandle.h"
#include "domain/catalogue.h"
#include "domain/exports.h"
#include "domain/json.h"
#include "domain/plans.h"
#include "store/MemoryRepository.h"
#include "support/FakeClock.h"
#include "support/Ledger.h"
#include "ui/ImportFixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <boost/json.hpp>

#include <memory>

using namespace hourglen;
using namespace hourglen::testing;
using namespace hourglen::ui;

// QFETCH and addColumn need these types known to Qt's meta-object system, and the macro has to
// stand outside any namespace, before the first use.
Q_DECLARE_METATYPE(hourglen::ui::ImportPlan::Kind)
Q_DECLARE_METATYPE(hourglen::LedgerSummary)

namespace {

// The one moment that the clock, the backups and the plans share. Its date is what appears in the
// default file names, such as 2026-10-08.
const Millis NOW = at(2026, 10, 8, 14, 30);

// The notices are compared word for word, both where planImport decides and where importFile
// reports, so the two cannot drift apart.
const QString NOT_JSON_NOTICE = QStringLiteral("That file isn't valid JSON, so there was nothing to read.");
const QString UNREADABLE_NOTICE =
    QStringLiteral("That file couldn't be opened, so there was nothing to read.");
const QString BAD_BACKUP_NOTICE =
    QStringLiteral("That backup is the right format but its contents couldn't be read.");
const QString NOT_OURS_NOTICE = QStringLiteral("That file isn't a Hourglen backup.");
const QString NOTHING_NOTICE = QStringLiteral("That file was readable but contained no time entries.");

// The ledger in the window before anything is read in: two entries on a project, in the
// mono style.
Db currentLedger() {
    // Built as a Database of its own from the result of makeDb, so that its settings can still be
    // changed before it is passed around as a Db.
    auto db = std::make_shared<Database>(
        *makeDb({makeProject("p1", "Writing")}, {makeTask("t1", "p1", "Chapter one")},
                {makeEntry("e1", "p1", at(2026, 10, 7, 9, 0), at(2026, 10, 7, 11, 0)),
                 makeEntry("e2", "p1", at(2026, 10, 8, 9, 0), at(2026, 10, 8, 10, 30))}));
    // Differs from the style a migrated file brings and from the one the backup fixtures use, so a
    // test can tell from the style alone whose settings survived.
    db->settings.style = StyleChoice::Mono;
    return db;
}

// A store that can be told to fail its next save.
class FlakyRepository final : public Repository {
public:
    // Each snapshot a millisecond after the last, so none overwrites another.
    MemoryRepository memory{[next = std::make_shared<Millis>(NOW)] { return (*next)++; }};
    // Stays in force until it is set back. Only save() heeds it: loading and the snapshots go on
    // working, so a test can fail the write without failing the steps around it.
    bool failSaves = false;

    std::string_view kind() const override { return memory.kind(); }
    bool persistent() const override { return false; }
    StoreResult<Db> load() override { return memory.load(); }
    StoreResult<void> save(const Db& db) override {
        // The text given here is what the handle is later expected to report as its error.
        if (failSaves)
            return StorageError{"The disk is full.", std::nullopt, true};
        return memory.save(db);
    }
    StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() override { return memory.listBackups(); }
    StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) override {
        return memory.createBackup(db, label);
    }
    StoreResult<Db> readBackup(std::string_view id) override { return memory.readBackup(id); }
    StoreResult<void, StoreFailure> deleteBackup(std::string_view id) override {
        return memory.deleteBackup(id);
    }
    std::shared_ptr<KeyValueStore> items() override { return memory.items(); }
};

// The live document on a store in memory, a shell that saves where it is told, and the flows.
struct Scene {
    // The members are in the order they depend on one another. The handle is given the clock, the
    // bridge points at the shell, and the flows use the handle and the bridge; as destruction runs
    // backwards, each is gone before what it uses.
    FakeClock clock{NOW};
    std::shared_ptr<FlakyRepository> repository = std::make_shared<FlakyRepository>();
    std::unique_ptr<DatabaseHandle> handle;
    FakeShell shell;
    Bridge bridge{&shell};
    std::unique_ptr<Transfer> transfer;
    // Holds the files a test chooses from and is removed with the scene.
    QTemporaryDir folder;

    // The ledger is put straight into the memory store and then read through the handle, so what
    // the window holds and what is stored agree before a test starts.
    explicit Scene(const Db& start = currentLedger()) {
        (void)repository->memory.save(start);
        handle = std::make_unique<DatabaseHandle>(repository, clock, clock);
        handle->load();
        transfer = std::make_unique<Transfer>(*handle, bridge, clock, clock);
    }

    // Writes the bytes as given and returns the path to import. A short write stops the run, since
    // a truncated fixture would make a test fail for the wrong reason. The file closes on return,
    // so its content is complete when the path is used.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = folder.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write a fixture");
        return path;
    }

    // Reads the labels back out of the snapshot ids by dropping what comes before the first dash:
    // "123-before-import" gives "before-import". Section -1 is the last, so the dashes within the
    // label are kept.
    QStringList snapshotLabels() {
        QStringList labels;
        auto listed = repository->listBackups();
        for (const BackupInfo& info : listed.value())
            labels << QString::fromStdString(info.id).section(u'-', 1, -1);
        return labels;
    }
};

// Goes through the same conversion and serialising functions that define the format, with a fixed
// time and zone, so the bytes do not depend on the machine.
QByteArray backupOf(const Db& db) {
    return QByteArray::fromStdString(serializeBackup(toBackup(db, NOW, std::string("Europe/London"))));
}

// Shortens the table rows below. A ledger without entries has neither a first nor a last start, so
// those two may be empty.
LedgerSummary summary(std::size_t entries, std::size_t projects, std::size_t tasks, std::size_t plans,
                      Millis tracked, Nullable<Millis> first, Nullable<Millis> last) {
    return LedgerSummary{entries, projects, tasks, plans, tracked, first, last};
}

} // namespace

// Covers the flows at three depths. Functions such as planImport and startAgainSentence are called
// directly with tables of cases; Transfer runs against a Scene, where the ledger, the store and
// the fake shell can be inspected; and the sheets are put on a Page and worked through their named
// child widgets.
class TransferTest : public QObject {
    Q_OBJECT

private slots:
    void decidesWhatAFileIs_data() {
        using K = ImportPlan::Kind;
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<K>("kind");
        QTest::addColumn<QString>("notice");
        // False means the file could not be read at all, and the test then passes no text. That
        // differs from the empty file below, which was read and holds no JSON.
        QTest::newRow("unreadable") << false << QByteArray() << K::Unreadable << UNREADABLE_NOTICE;
        QTest::newRow("not JSON") << true << QByteArray(NOT_JSON) << K::NotJson << NOT_JSON_NOTICE;
        QTest::newRow("empty") << true << QByteArray() << K::NotJson << NOT_JSON_NOTICE;
        QTest::newRow("a backup") << true << backupOf(currentLedger()) << K::Restore
                                  << "Restored 2 entries from the backup.";
        // The three bytes EF BB BF are a UTF-8 byte-order mark. They are not part of JSON, so they
        // must be passed over or the backup would count as not JSON.
        QTest::newRow("a backup with a byte-order mark")
            << true << QByteArray("\xEF\xBB\xBF") + backupOf(currentLedger()) << K::Restore
            << "Restored 2 entries from the backup.";
        // A backup of an empty ledger is still restored, because an empty ledger is a valid state
        // to go back to. A first-generation file with nothing in it, further down, is refused
        // instead.
        QTest::newRow("a backup with no entries")
            << true << QByteArray(V2_NO_ENTRIES) << K::Restore << "Restored 0 entries from the backup.";
        // Recognised as a backup, so the notice speaks of its contents; calling it somebody else's
        // file would mislead.
        QTest::newRow("a backup whose contents are lost")
            << true << QByteArray(V2_UNREADABLE) << K::BadBackup << BAD_BACKUP_NOTICE;
        QTest::newRow("a backup with no database")
            << true << QByteArray(V2_WITHOUT_DATABASE) << K::BadBackup << BAD_BACKUP_NOTICE;
        // Migrated files have an empty notice because their report says what came across.
        QTest::newRow("first generation") << true << QByteArray(V1_FILE) << K::Migrate << "";
        QTest::newRow("first generation, raw capture")
            << true << QByteArray(V1_RAW_CAPTURE) << K::Migrate << "";
        QTest::newRow("first generation, projects only")
            << true << QByteArray(V1_PROJECTS_ONLY) << K::Migrate << "";
        QTest::newRow("first generation, nothing in it")
            << true << QByteArray(V1_EMPTY) << K::NothingToImport << NOTHING_NOTICE;
        QTest::newRow("other JSON") << true << QByteArray(SOMETHING_ELSE) << K::NotOurs << NOT_OURS_NOTICE;
        // Valid JSON with a list at the top rather than an object, so it must be refused without
        // looking for fields in it.
        QTest::newRow("a list") << true << QByteArray("[1, 2, 3]") << K::NotOurs << NOT_OURS_NOTICE;
    }

    void decidesWhatAFileIs() {
        QFETCH(bool, readable);
        QFETCH(QByteArray, text);
        QFETCH(ImportPlan::Kind, kind);
        QFETCH(QString, notice);
        // No text at all stands for a file that could not be opened, the case behind the
        // Unreadable row.
        const ImportPlan plan =
            planImport(readable ? std::optional<std::string>(text.toStdString()) : std::nullopt, NOW);
        QCOMPARE(int(plan.kind), int(kind));
        QCOMPARE(plan.notice, notice);
        // Restoring and migrating are the two outcomes that replace the ledger, so they alone
        // carry a new one, and a report comes with migration alone. A plan with a ledger under
        // another kind would let a refused file through.
        const bool replaces = kind == ImportPlan::Kind::Restore || kind == ImportPlan::Kind::Migrate;
        QCOMPARE(plan.db != nullptr, replaces);
        QCOMPARE(plan.report.has_value(), kind == ImportPlan::Kind::Migrate);
    }

    void aFileThatCannotBeUsedChangesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("notice");
        QTest::newRow("not JSON") << QByteArray(NOT_JSON) << NOT_JSON_NOTICE;
        QTest::newRow("a damaged backup") << QByteArray(V2_UNREADABLE) << BAD_BACKUP_NOTICE;
        QTest::newRow("an empty first-generation file") << QByteArray(V1_EMPTY) << NOTHING_NOTICE;
        QTest::newRow("something else") << QByteArray(SOMETHING_ELSE) << NOT_OURS_NOTICE;
    }

    void aFileThatCannotBeUsedChangesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, notice);
        Scene scene;
        const Db before = scene.handle->db();
        // The same refusals as in the planning test, now through a real file and the live ledger.
        const ImportOutcome outcome = scene.transfer->importFile(scene.file("chosen.json", content));
        QCOMPARE(outcome.notice, std::optional<QString>(notice));
        QVERIFY(!outcome.report && !outcome.replaced);
        // A Db is a shared pointer, so this asks for the very same ledger object and not merely an
        // equal one: nothing was replaced, even by a copy.
        QCOMPARE(scene.handle->db(), before);
        // A snapshot is made when a replacement is about to happen, so a refused file must leave
        // none.
        QVERIFY(scene.snapshotLabels().isEmpty());
    }

    void aMissingFileChangesNothing() {
        Scene scene;
        const Db before = scene.handle->db();
        // The path lies in the scene's folder but no file was written there.
        const ImportOutcome outcome = scene.transfer->importFile(scene.folder.filePath("gone.json"));
        QCOMPARE(outcome.notice, std::optional<QString>(UNREADABLE_NOTICE));
        QCOMPARE(scene.handle->db(), before);
    }

    void restoresABackupWithItsOwnSettings() {
        auto saved = std::make_shared<Database>(
            *makeDb({makeProject("p9", "Garden")}, {},
                    {makeEntry("e9", "p9", at(2026, 9, 1, 8), at(2026, 9, 1, 9))}));
        saved->settings.style = StyleChoice::Organiser;
        Scene scene;
        const QString path = scene.file("hourglen-backup-2026-09-02.json", backupOf(saved));
        const ImportOutcome outcome = scene.transfer->importFile(path);
        // One entry takes the singular, where the planning rows with 2 and 0 take the plural.
        QCOMPARE(outcome.notice, std::optional<QString>("Restored 1 entry from the backup."));
        QVERIFY(outcome.replaced && !outcome.report);
        QCOMPARE(scene.handle->db()->entries.size(), std::size_t(1));
        // The window was in mono, so the organiser style can only have come out of the backup.
        QVERIFY(scene.handle->db()->settings.style == StyleChoice::Organiser);
        // The label records why the snapshot was taken; this one holds the ledger as it stood
        // before the restore.
        QCOMPARE(scene.snapshotLabels(), QStringList{"before-import"});
        QCOMPARE(scene.repository->memory.load().value(), scene.handle->db()); // stored at once

        // Choosing the same file again reads it again.
        const Db first = scene.handle->db();
        const ImportOutcome again = scene.transfer->importFile(path);
        QCOMPARE(again.notice, outcome.notice);
        // The contents are equal this time, but the pointers differ, which shows that the file was
        // read and applied again and not skipped as already loaded.
        QVERIFY(scene.handle->db() != first);
        // Two snapshots with the same label both survive, since the store's clock gives them
        // different milliseconds.
        QCOMPARE(scene.snapshotLabels(), (QStringList{"before-import", "before-import"}));
    }

    void aReplacementKeepsTheShapeTheWindowIsIn_data() {
        QTest::addColumn<bool>("window"); // the shape the window is in: the widget or not
        QTest::addColumn<bool>("saved");  // the shape the backup was saved in
        QTest::addColumn<QString>("how");
        // Two window shapes by two saved shapes by two ways of replacing make eight rows; the
        // first-generation file adds a ninth.
        for (const bool window : {false, true})
            for (const bool saved : {false, true}) {
                const QByteArray shapes = QByteArray(window ? "widget" : "full") + " window, " +
                                          (saved ? "widget" : "full") + " backup";
                QTest::newRow(shapes + ", restored") << window << saved << "restore";
                QTest::newRow(shapes + ", started again") << window << saved << "start again";
            }
        // Uses the widget shape because the migrated file brings default settings: if they were
        // taken over whole, the window would change shape. The saved column plays no part in this
        // row.
        QTest::newRow("widget window, first-generation file") << true << false << "import";
    }

    void aReplacementKeepsTheShapeTheWindowIsIn() {
        // Whatever comes in, the window's shape does not change under it: the document says
        // the shape the window is in, and keeps the rest of what came in.
        QFETCH(bool, window);
        QFETCH(bool, saved);
        QFETCH(QString, how);
        auto current = std::make_shared<Database>(*currentLedger());
        // Set on a copy before the scene starts, so the handle loads a ledger that already says
        // which shape the window is in.
        current->settings.compact = window;
        auto backup = std::make_shared<Database>(
            *makeDb({makeProject("p9", "Garden")}, {},
                    {makeEntry("e9", "p9", at(2026, 9, 1, 8), at(2026, 9, 1, 9))}));
        backup->settings.compact = saved;
        backup->settings.style = StyleChoice::Organiser;
        Scene scene(current);
        // The backup is built for every row but read only here; the other two ways take a
        // first-generation file or clear the ledger.
        if (how == QLatin1String("restore"))
            QVERIFY(scene.transfer->importFile(scene.file("backup.json", backupOf(backup))).replaced);
        else if (how == QLatin1String("import"))
            QVERIFY(scene.transfer->importFile(scene.file("v1.json", V1_FILE)).replaced);
        else
            QVERIFY(scene.transfer->startAgain());
        const Settings& now = scene.handle->db()->settings;
        QCOMPARE(now.compact, window);
        // The style shows where the rest of the settings came from: organiser from the backup,
        // ledger from the migration, mono from the window's own when starting again. Keeping the
        // shape must not keep more than the shape.
        const StyleChoice style = how == QLatin1String("restore")  ? StyleChoice::Organiser
                                  : how == QLatin1String("import") ? StyleChoice::Ledger
                                                                   : StyleChoice::Mono;
        QVERIFY(now.style == style);
        // Checked in the store too, or the next load would bring back the shape that came with the
        // file.
        QCOMPARE(scene.repository->memory.load().value()->settings.compact, window);
    }

    void importsAFirstGenerationFileWithItsReport() {
        Scene scene;
        const ImportOutcome outcome = scene.transfer->importFile(scene.file("v1.json", V1_FILE));
        QVERIFY(outcome.replaced);
        // The report takes the place of the notice, so the user is not told the same thing twice.
        QVERIFY(!outcome.notice);
        QVERIFY(outcome.report);
        QCOMPARE(outcome.report->entries, 1);
        QCOMPARE(outcome.report->projects, 1);
        QCOMPARE(outcome.report->tasks, 1);
        QCOMPARE(outcome.report->reconciled, 1);
        // The counts in the report are compared with the ledger itself, so a report that promises
        // more than was brought in would be caught.
        const Db db = scene.handle->db();
        QCOMPARE(db->projects.size(), std::size_t(1));
        QCOMPARE(db->projects[0].name, std::string("Client work"));
        QCOMPARE(db->entries[0].tags, std::vector<std::string>{"Sam"});
        QCOMPARE(db->settings, DEFAULT_SETTINGS); // the migration's settings, not the mono of before
        // A different label from that of a restored backup, so the two kinds of replacement can be
        // told apart in the list of snapshots.
        QCOMPARE(scene.snapshotLabels(), QStringList{"before-v1-import"});
    }

    void recoversEntriesFromTheRawCapture() {
        Scene scene;
        const ImportOutcome outcome = scene.transfer->importFile(scene.file("v1-raw.json", V1_RAW_CAPTURE));
        QVERIFY(outcome.report);
        QCOMPARE(outcome.report->entries, 2);
        QCOMPARE(scene.handle->db()->entries.size(), std::size_t(2));
        // The recovery is told as a warning in the report, so it is looked for among the lines the
        // sheet would show.
        const ImportReportText text = importReportText(*outcome.report);
        QVERIFY(text.warnings.contains("Recovered 2 entries from the raw localStorage capture."));
    }

    void importsProjectsWithoutEntries() {
        Scene scene;
        const ImportOutcome outcome =
            scene.transfer->importFile(scene.file("v1-projects.json", V1_PROJECTS_ONLY));
        QVERIFY(outcome.replaced && outcome.report);
        // Projects alone are enough to replace the ledger. The refusal for a file with nothing in
        // it must not extend to one that merely has no entries.
        QCOMPARE(outcome.report->entries, 0);
        QCOMPARE(scene.handle->db()->projects[0].name, std::string("Admin"));
    }

    void aReplacementThatFailsSaysNothingOfSuccess() {
        Scene scene;
        const Db before = scene.handle->db();
        // Switched on after the scene has loaded, so the first write to fail is that of the
        // replacement.
        scene.repository->failSaves = true;
        const ImportOutcome outcome = scene.transfer->importFile(scene.file("v1.json", V1_FILE));
        // No notice, no report and no claim of replacement: the flow leaves the failure to the
        // handle, whose error is checked next, so that it is told in one place.
        QVERIFY(!outcome.notice && !outcome.report && !outcome.replaced);
        QCOMPARE(scene.handle->error(), std::optional<std::string>("The disk is full."));
        // Starting again fails the same way, and an empty result is what keeps the "Cleared"
        // sentence off the screen.
        QCOMPARE(scene.transfer->startAgain(), std::optional<QString>());
    }

    void savesEachFileUnderItsDefaultName_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::newRow("entries") << "csv"
                                 << "hourglen-2026-10-08.csv";
        QTest::newRow("daily summary") << "daily"
                                       << "hourglen-daily-2026-10-08.csv";
        QTest::newRow("backup") << "backup"
                                << "hourglen-backup-2026-10-08.json";
    }

    void savesEachFileUnderItsDefaultName() {
        QFETCH(QString, which);
        QFETCH(QString, name);
        Scene scene;
        // The answer the fake dialog will give. The line afterwards names the file and its folder,
        // here "Documents", without the path above it.
        scene.shell.savePath = "/home/me/Documents/" + name.toStdString();
        const std::optional<QString> line = which == "csv"     ? scene.transfer->saveCsv()
                                            : which == "daily" ? scene.transfer->saveDailySummary()
                                                               : scene.transfer->saveBackup();
        // The fallback word makes a missing line show up as a readable difference.
        QCOMPARE(line.value_or("nothing"), QStringLiteral("Saved %1 in Documents.").arg(name));
        // The default name is read from the first call to the shell, so it is what the dialog was
        // offered, apart from the path that was then chosen.
        QCOMPARE(QString::fromStdString(std::string(scene.shell.calls[0].args.at("filename").as_string())),
                 name);
        const std::string& written = scene.shell.files.at(scene.shell.savePath.value());
        // The backup is checked by a round trip through planImport, which proves it can be
        // restored; comparing text would prove only that it had not changed.
        if (which == "backup") {
            // What was saved reads back as the same ledger.
            const ImportPlan plan = planImport(written, NOW);
            QVERIFY(plan.kind == ImportPlan::Kind::Restore);
            QCOMPARE(plan.db->entries.size(), std::size_t(2));
        } else {
            // Both CSV files start with a UTF-8 byte-order mark, which spreadsheet programs use to
            // recognise the encoding, followed at once by the quoted first heading.
            QVERIFY(written.starts_with("\xEF\xBB\xBF\"Date\""));
        }
    }

    void aCancelledSaveSaysNothingAndAFailedOneSaysWhy() {
        Scene scene;
        // No path means the user cancelled. That is their choice and not an error, so nothing is
        // said.
        scene.shell.savePath.reset();
        QCOMPARE(scene.transfer->saveBackup(), std::optional<QString>());
        scene.shell.savePath = "/home/me/b.json";
        // The path is chosen this time and the write itself fails, so the shell's own message is
        // added to the sentence.
        scene.shell.failing.insert("write_text_file");
        QCOMPARE(scene.transfer->saveBackup(),
                 std::optional<QString>("The file couldn't be saved. fake failure"));
    }

    void startsAgainKeepingTheSettings() {
        Scene scene;
        const std::optional<QString> notice = scene.transfer->startAgain();
        // The count is of the entries there were before clearing; taken afterwards it would be 0.
        QCOMPARE(notice,
                 std::optional<QString>(
                     "Cleared 2 entries. Your settings are as they were. Start with a project below."));
        const Db db = scene.handle->db();
        QVERIFY(db->entries.empty() && db->projects.empty() && db->tasks.empty());
        // Mono was set by the ledger the scene began with, so starting again clears the records
        // and leaves the settings.
        QVERIFY(db->settings.style == StyleChoice::Mono);
        QCOMPARE(scene.snapshotLabels(), QStringList{"before-start-again"});
    }

    void startingAgainWithNoEntriesSaysSo() {
        // A project but no entries: there is still something to clear, but no number to give and
        // no snapshot to make.
        Scene scene(makeDb({makeProject("p1", "Writing")}, {}, {}));
        QCOMPARE(
            scene.transfer->startAgain(),
            std::optional<QString>("Cleared. Your settings are as they were. Start with a project below."));
        QVERIFY(scene.snapshotLabels().isEmpty()); // nothing worth a snapshot
        // The singular is tried on the function itself, as neither ledger used for starting again
        // here has exactly one entry.
        QCOMPARE(
            startAgainNotice(1),
            QStringLiteral("Cleared 1 entry. Your settings are as they were. Start with a project below."));
    }

    void confirmsOnlyTheExactPhrase_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("the phrase") << "start again" << true;
        // Spaces at the ends and capitals are forgiven, while the next row shows that the space
        // inside must be a single one.
        QTest::newRow("spaces around, capitals") << " Start Again " << true;
        QTest::newRow("two spaces inside") << "start  again" << false;
        QTest::newRow("run together") << "startagain" << false;
        QTest::newRow("half of it") << "start" << false;
        QTest::newRow("nothing") << "" << false;
    }

    void confirmsOnlyTheExactPhrase() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        // The rows are tried on the function and then typed into the sheet, so the rule and the
        // button cannot disagree.
        QCOMPARE(matchesStartAgainPhrase(typed), enabled);
        Page page;
        page.resize(800, 700);
        // The sheet is a child of the page but lives on the stack. Declared after the page, it is
        // destroyed first and takes itself off the page's children, so the page does not delete it
        // again.
        StartAgainSheet sheet(ledgerSummary(*currentLedger(), NOW), &page);
        QSignalSpy confirmed(&sheet, &StartAgainSheet::confirmed);
        // The button has to start disabled, before a key is pressed.
        QVERIFY(!sheet.findChild<Button*>("confirmButton")->isEnabled());
        QTest::keyClicks(sheet.findChild<TextField*>("phraseField"), typed);
        QCOMPARE(sheet.findChild<Button*>("confirmButton")->isEnabled(), enabled);
        sheet.findChild<Button*>("confirmButton")->click();
        // Return in the field is a second way to confirm and must obey the same rule as the
        // button.
        QTest::keyClick(sheet.findChild<TextField*>("phraseField"), Qt::Key_Return);
        // With the phrase right, the click and the Return give one signal each, 2 in all. With it
        // wrong, a click on a disabled button does nothing and Return must do nothing either, so
        // 0.
        QCOMPARE(confirmed.count(), enabled ? 2 : 0);
    }

    void theConfirmationWaitsWhileClearing() {
        Page page;
        StartAgainSheet sheet(ledgerSummary(*currentLedger(), NOW), &page);
        sheet.findChild<TextField*>("phraseField")->setText("start again");
        // The phrase is still right, but the button must be off while the clearing runs, or a
        // second click could start it again.
        sheet.setClearing(true);
        QVERIFY(!sheet.findChild<Button*>("confirmButton")->isEnabled());
        // When the clearing ends, as it does if it fails, the phrase still stands and need not be
        // typed again.
        sheet.setClearing(false);
        QVERIFY(sheet.findChild<Button*>("confirmButton")->isEnabled());
        QSignalSpy closes(&sheet, &Sheet::closeRequested);
        sheet.findChild<Button*>("keepButton")->click();
        QCOMPARE(closes.count(), 1);
        QSignalSpy backup(&sheet, &StartAgainSheet::backupRequested);
        sheet.findChild<Button*>("backupButton")->click();
        QCOMPARE(backup.count(), 1);
        sheet.showBackupLine(QStringLiteral("Saved b.json in /home/me."));
        QCOMPARE(sheet.findChild<Label*>("backupLine")->text(), QStringLiteral("Saved b.json in /home/me."));
        // No line, as after a cancelled save, hides the earlier one so that it does not seem to
        // belong to the latest try.
        sheet.showBackupLine(std::nullopt);
        QVERIFY(sheet.findChild<Label*>("backupLine")->isHidden());
    }

    void anEmptyLedgerHasNothingToClear() {
        Page page;
        StartAgainSheet sheet(ledgerSummary(*emptyDatabase(NOW), NOW), &page);
        // With nothing to clear the field is left out altogether, so there is no phrase that could
        // enable the button.
        QVERIFY(!sheet.findChild<TextField*>("phraseField"));
        QVERIFY(!sheet.findChild<Button*>("confirmButton")->isEnabled());
        QStringList texts;
        // Looks only under the sheet's body, so a title or other text outside it does not get into
        // the comparison.
        for (Label* label : sheet.findChild<QWidget*>("sheetBody")->findChildren<Label*>())
            texts << label->text();
        QCOMPARE(texts, QStringList{"There is nothing to clear. The ledger is already empty."});
    }

    void describesWhatStartingAgainDeletes_data() {
        QTest::addColumn<LedgerSummary>("summary");
        QTest::addColumn<QString>("sentence");
        // The ending shared by the rows. It begins with the full stop, so whatever comes last
        // before it, the tasks or the plans, closes the sentence properly.
        const QString stay =
            QStringLiteral(". Your settings, style and quiet hours stay exactly as they are.");
        // Without a first and last start there is no date to give, so the time is followed
        // directly by the projects.
        QTest::newRow("projects, no entries")
            << summary(0, 2, 1, 0, 0, std::nullopt, std::nullopt)
            << "This deletes 0 entries, 0m of tracked time, across 2 projects and 1 task" + stay;
        QTest::newRow("one day")
            << summary(1, 1, 3, 0, 45 * MINUTE, at(2026, 10, 8, 9), at(2026, 10, 8, 9))
            << "This deletes 1 entry, 45m of tracked time on 8 October, across 1 project and "
               "3 tasks" +
                   stay;
        // The starts are six hours apart but on one day, so the sentence says "on 8 October". Days
        // are compared, not moments. Two whole hours read "2h", with no minutes.
        QTest::newRow("two starts on one day")
            << summary(2, 1, 1, 0, 2 * HOUR, at(2026, 10, 8, 9), at(2026, 10, 8, 15))
            << "This deletes 2 entries, 2h of tracked time on 8 October, across 1 project and 1 task" + stay;
        // Different days give "from ... to ...", and 5 hours and 30 minutes read "5h 30m". The
        // plans join the sentence when there are some: one is "1 week's plan", four in the next
        // row are "4 weeks' plans".
        QTest::newRow("a span with a plan")
            << summary(12, 3, 7, 1, 5 * HOUR + 30 * MINUTE, at(2026, 9, 28, 9), at(2026, 10, 8, 15))
            << "This deletes 12 entries, 5h 30m of tracked time from 28 September to 8 October, across 3 "
               "projects "
               "and 7 tasks, and 1 week's plan" +
                   stay;
        QTest::newRow("plans")
            << summary(3, 1, 1, 4, HOUR, at(2026, 10, 1, 9), at(2026, 10, 8, 9))
            << "This deletes 3 entries, 1h of tracked time from 1 October to 8 October, across 1 "
               "project and 1 task, and 4 weeks' plans" +
                   stay;
    }

    void describesWhatStartingAgainDeletes() {
        QFETCH(LedgerSummary, summary);
        QFETCH(QString, sentence);
        QString plain;
        QStringList bold;
        // The sentence comes as pieces with their own weight. Joined they must read as the whole,
        // spaces included, and the bold ones are gathered to be counted.
        for (const TextSpan& span : startAgainSentence(summary)) {
            plain += span.text;
            if (span.bold)
                bold << span.text;
        }
        QCOMPARE(plain, sentence);
        // Four pieces are bold: the entries, the time, the projects and the tasks. The plans add a
        // fifth when there are any, so the row for 12 entries with one plan gives 5.
        QCOMPARE(bold.size(), summary.plans > 0 ? 5 : 4); // the counts and the time
    }

    void reportsWhatCameAcross() {
        MigrationReport report;
        report.closedRunning = 1;
        report.reconciled = 3;
        // Three skipped items with two reasons between them. The line must count 3 but give the
        // repeated reason once, in the order the reasons first appeared.
        report.skipped = {{"entry had no usable start time", {}},
                          {"category had no name", {}},
                          {"entry had no usable start time", {}}};
        ImportReportText text = importReportText(report);
        QCOMPARE(text.closedRunning,
                 QStringLiteral("1 timer was still running and has been closed at the point the "
                                "old app had counted to."));
        QCOMPARE(
            text.reconciled,
            QStringLiteral("3 entries had paused time — the totals you were seeing are preserved exactly."));
        QCOMPARE(text.skipped,
                 QStringLiteral("3 entries could not be read: entry had no usable start time; category "
                                "had no name."));
        // Turns the numbers round, so the timer line goes to the plural and the paused-time line
        // to the singular.
        report.closedRunning = 2;
        report.reconciled = 1;
        // Keeps the first of the three, so the count and the list of reasons both come down to
        // one.
        report.skipped.resize(1);
        text = importReportText(report);
        QCOMPARE(text.closedRunning,
                 QStringLiteral("2 timers were still running and have been closed at the point "
                                "the old app had counted to."));
        QCOMPARE(
            text.reconciled,
            QStringLiteral("1 entry had paused time — the totals you were seeing are preserved exactly."));
        QCOMPARE(text.skipped, QStringLiteral("1 entry could not be read: entry had no usable start time."));
        // Nothing to tell gives an empty text and not a line about 0 timers.
        QCOMPARE(importReportText(MigrationReport{}).closedRunning, QString());
    }

    void theReportSheetListsItsLinesInOrder() {
        Page page;
        MigrationReport report;
        // Does not appear among the lines below, which hold what needs explaining. No timer was
        // closed either, so that line is absent too.
        report.entries = 4;
        report.reconciled = 1;
        report.skipped = {{"entry ended before it started", {}}};
        report.warnings = {"Migrated 3 tasks from the original v1.0 layout."};
        ImportReportSheet sheet(report, &page);
        // The order is fixed: paused time, then what could not be read, then the warnings as the
        // migration worded them.
        QCOMPARE(sheet.lines(),
                 (QStringList{"1 entry had paused time — the totals you were seeing are preserved exactly.",
                              "1 entry could not be read: entry ended before it started.",
                              "Migrated 3 tasks from the original v1.0 layout."}));
        QSignalSpy closes(&sheet, &Sheet::closeRequested);
        sheet.findChild<Button*>("gotItButton")->click();
        QCOMPARE(closes.count(), 1);
    }
};

// As the test class is defined in this source file, the moc output has to be included after it for
// the signals and slots to link.
QTEST_MAIN(TransferTest)
#include "TransferTest.moc"
