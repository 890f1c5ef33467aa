#pragma once

#include "Sheet.h"

#include "core/Bridge.h"
#include "core/DatabaseHandle.h"
#include "domain/migrate.h"
#include "domain/plans.h"

#include <QMetaType>

#include <optional>
#include <string>
#include <string_view>

namespace hourglen::ui {

class RichLabel;
struct TextSpan;

// Everything the window does with whole files and the whole ledger: saving the exports and
// backups, reading a file back in, and clearing the ledger to start again. Every
// replacement of the document goes through the holder's `replace`, which keeps a snapshot
// of a ledger with entries first.

/// The labels of the snapshots taken before a replacement.
inline constexpr std::string_view RESTORE_LABEL = "before-import";
inline constexpr std::string_view V1_IMPORT_LABEL = "before-v1-import";
inline constexpr std::string_view START_AGAIN_LABEL = "before-start-again";
/// The words typed to confirm starting again.
inline constexpr std::string_view START_AGAIN_PHRASE = "start again";

/// A file to offer the save dialog: its default name, its content and its media type.
struct FileToSave {
    std::string name;
    std::string content;
    std::string mime;
};
FileToSave csvExport(const Database& db, Millis now);
FileToSave dailySummaryExport(const Database& db, Millis now);
/// The backup of the document, naming the system's time zone when it is known.
FileToSave backupExport(const Db& db, Millis now);

/// What reading a file in comes to, before anything is replaced.
struct ImportPlan {
    enum class Kind {
        Unreadable,      ///< the file could not be read at all
        NotJson,         ///< not JSON
        BadBackup,       ///< a backup of this generation whose contents cannot be read
        Restore,         ///< a backup of this generation: replace with its document
        NothingToImport, ///< a first-generation file with no entries and no projects
        Migrate,         ///< a first-generation file: replace with the migrated document
        NotOurs,         ///< JSON of any other kind
    };
    Kind kind = Kind::NotOurs;
    Db db;                                 ///< the document that comes in (Restore, Migrate)
    std::optional<MigrationReport> report; ///< Migrate
    QString notice;                        ///< the line to show; after a replacement, on success only
    std::string_view label;                ///< the snapshot's label (Restore, Migrate)
};
/// Reads a file's text (none when it could not be read): this generation's backup first,
/// then a first-generation file.
ImportPlan planImport(const std::optional<std::string>& text, Millis now);
/// "Restored {n} entries from the backup."
QString restoredNotice(std::size_t entries);

/// The import report's sentences; each empty when it does not apply.
struct ImportReportText {
    QString closedRunning;
    QString reconciled;
    QString skipped;
    QStringList warnings;
};
ImportReportText importReportText(const MigrationReport& report);

/// Whether the typed confirmation is the phrase, spaces around it and case aside.
bool matchesStartAgainPhrase(const QString& typed);
/// The notice after starting again, for the number of entries cleared.
QString startAgainNotice(std::size_t entries);
/// A date written as day and month name, whatever the system's language: "8 October".
QString dayAndMonthOf(Millis ts);
/// Whether the ledger has nothing to clear: no entries, no projects and no plans.
bool ledgerIsEmpty(const LedgerSummary& summary);
/// "This deletes **12 entries**, **5h 30m** of tracked time …": the sentence in runs, the
/// counts and the time bold.
QList<TextSpan> startAgainSentence(const LedgerSummary& summary);

/// What came of reading a file in, for the window.
struct ImportOutcome {
    std::optional<QString> notice;         ///< for the notice line
    std::optional<MigrationReport> report; ///< opens the import report
    bool replaced = false;
};

/// The flows themselves, run by the window's controller on the live document.
class Transfer {
public:
    Transfer(DatabaseHandle& handle, Bridge& bridge, const Clock& clock);

    /// Saves through the save dialog; the line to show, or none when the person cancelled.
    std::optional<QString> save(const FileToSave& file);
    std::optional<QString> saveCsv();
    std::optional<QString> saveDailySummary();
    std::optional<QString> saveBackup();

    /// The system's file chooser, limited to JSON files; an empty path when cancelled.
    static QString chooseFile(QWidget* parent);
    /// Reads the file and restores or imports it. A failed replacement leaves the document
    /// as it was and shows the holder's error; no notice then.
    ImportOutcome importFile(const QString& path);
    ImportOutcome importText(const std::optional<std::string>& text);

    /// Clears the ledger, keeping the settings; the notice, or none when the replacement
    /// failed (the holder shows why).
    std::optional<QString> startAgain();

private:
    DatabaseHandle& m_handle;
    Bridge& m_bridge;
    const Clock& m_clock;
};

/// "Imported": what came across from a first-generation file.
class ImportReportSheet : public Sheet {
    Q_OBJECT
public:
    ImportReportSheet(const MigrationReport& report, QWidget* host);
    Button* gotItButton() const { return m_gotIt; }
    /// The sentences shown under the counts, in order.
    QStringList lines() const;

private:
    Button* m_gotIt;
    QStringList m_lines;
};

/// "Start again?": clears the ledger behind the typed words "start again", with a backup
/// offered first.
class StartAgainSheet : public Sheet {
    Q_OBJECT
public:
    StartAgainSheet(const LedgerSummary& summary, QWidget* host);

    /// The line the backup reported; none (a cancelled save) clears it.
    void showBackupLine(const std::optional<QString>& line);
    /// While the clearing is under way, the confirmation is disabled.
    void setClearing(bool clearing);

    TextField* phraseField() const { return m_phrase; }
    Button* confirmButton() const { return m_confirm; }
    Button* keepButton() const { return m_keep; }
    Button* backupButton() const { return m_backup; }
    Label* backupLine() const { return m_backupLine; }
    /// The body's first sentence, as plain text.
    QString sentence() const;

signals:
    void backupRequested();
    /// "Clear all data", once the words are typed.
    void confirmed();

private:
    void refresh();

    LedgerSummary m_summary;
    bool m_clearing = false;
    TextField* m_phrase = nullptr;
    Button* m_confirm;
    Button* m_keep;
    Button* m_backup = nullptr;
    Label* m_backupLine = nullptr;
    RichLabel* m_sentence = nullptr;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::MigrationReport)
