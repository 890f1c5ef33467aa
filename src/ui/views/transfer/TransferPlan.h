#pragma once

#include "domain/migrate.h"
#include "domain/plans.h"
#include "domain/types.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace hourglen::ui {

struct TextSpan;

// Everything the window does with whole files and the whole ledger: saving the exports and
// backups, reading a file back in, and clearing the ledger to start again. Every
// replacement of the document goes through the holder's `replace`, which keeps a snapshot
// of a ledger with entries first.

/// The labels of the snapshots taken before a replacement: by a backup read in from a file,
/// by a first-generation file, by starting again.
inline constexpr std::string_view BEFORE_IMPORT_LABEL = "before-import";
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

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::MigrationReport)
