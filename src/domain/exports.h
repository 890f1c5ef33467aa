#pragma once

#include "types.h"

#include <boost/json/fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hourglen {

// The files the ledger is saved as: the entries CSV, the daily summary CSV and the backup.
// Both CSVs begin with a byte-order mark, quote every cell, separate rows with a line feed
// (none after the last) and put an apostrophe before a cell a spreadsheet would run as a
// formula.

/// The mark by which a backup file is recognised.
inline constexpr std::string_view BACKUP_FORMAT = "time-tracker-v2";
inline constexpr int BACKUP_FORMAT_VERSION = 2;

inline constexpr std::string_view CSV_MEDIA_TYPE = "text/csv;charset=utf-8;";
inline constexpr std::string_view BACKUP_MEDIA_TYPE = "application/json";
inline constexpr std::string_view PACK_MEDIA_TYPE = "text/markdown;charset=utf-8;";

/// The entries CSV: one row per entry, earliest start first; a running entry is measured to `now`.
[[nodiscard]] std::string toCSV(const Database& db, Millis now);
/// The daily summary CSV: one row per local day and project name.
[[nodiscard]] std::string toDailySummaryCSV(const Database& db, Millis now);

/// One cell as both CSVs write it: quoted, inner quotes doubled, formula starts defused.
void appendCsvCell(std::string& out, std::string_view text);

struct BackupCounts {
    std::size_t projects = 0;
    std::size_t tasks = 0;
    std::size_t entries = 0;
};

/// The backup file: the whole document with a few lines for a person reading it.
struct BackupFile {
    std::string format{BACKUP_FORMAT};
    int formatVersion = BACKUP_FORMAT_VERSION;
    std::string exportedAt;         ///< ISO 8601 UTC with milliseconds
    Nullable<std::string> timezone; ///< the system's zone name, when known
    BackupCounts counts;
    Db database;
};

/// The backup of the document, exported at `now` from a machine in time zone `timezone`.
[[nodiscard]] BackupFile toBackup(Db db, Millis now, Nullable<std::string> timezone);
/// The backup as its file holds it: JSON indented by two spaces, no byte-order mark.
[[nodiscard]] std::string serializeBackup(const BackupFile& backup);
/// The same text handed to `sink` a piece at a time, in order, never held whole.
void writeBackup(const BackupFile& backup, const std::function<void(std::string_view)>& sink);

/// True for an object whose `format` is the backup mark; nothing else is examined.
[[nodiscard]] bool isV2Backup(const boost::json::value& value);

/// An instant as ISO 8601 in UTC with milliseconds: "2026-10-08T09:30:00.000Z".
[[nodiscard]] std::string isoTimestamp(Millis ts);
/// The UTC date of `now`, "YYYY-MM-DD", that names saved files.
[[nodiscard]] std::string stamp(Millis now);
/// As above at the current time of the system clock.
[[nodiscard]] std::string stamp();

/// Default names offered when saving, each carrying the date stamp.
[[nodiscard]] std::string csvFileName(std::string_view stamp);
[[nodiscard]] std::string dailySummaryFileName(std::string_view stamp);
[[nodiscard]] std::string backupFileName(std::string_view stamp);
/// `period` is the key of the pack's period ("week", "month", "last30", "all").
[[nodiscard]] std::string packFileName(std::string_view period, std::string_view stamp);

} // namespace hourglen
