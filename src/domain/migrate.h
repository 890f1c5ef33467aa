#pragma once

#include "types.h"

#include <boost/json/value.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// Import of a first-generation ledger's backup file. Nothing the person has already seen
// is lost: a stored duration shorter than its span becomes an explicit break, entries
// whose category is gone land in "Recovered", and whatever cannot be used is reported.

/// The collections of a first-generation backup, each taken from the file's parsed `data`
/// or else from its raw capture of the old store.
struct V1Collections {
    std::vector<boost::json::value> categories;
    std::vector<boost::json::value> entries;
    std::vector<boost::json::value> members;
    std::vector<boost::json::value> legacyTasks;
    std::vector<std::string> warnings;
};

/// An item dropped as unusable.
struct SkippedItem {
    std::string reason;
    boost::json::value raw; ///< the item as read

    bool operator==(const SkippedItem&) const = default;
};

struct MigrationReport {
    int projects = 0;      ///< created, "Uncategorised" and "Recovered" included
    int tasks = 0;         ///< created
    int entries = 0;       ///< imported
    int reconciled = 0;    ///< stored duration short of the span, made up with a break
    int closedRunning = 0; ///< still running in the file, closed at their computed end
    int orphaned = 0;      ///< category and task not found, filed under "Recovered"
    std::vector<SkippedItem> skipped;
    std::vector<std::string> people;   ///< sorted in UTF-16 code-unit order
    std::vector<std::string> warnings; ///< in the order they arose
};

struct MigrationResult {
    Db database;
    MigrationReport report;
};

/// What the person is told when a readable file holds nothing to import; the ledger is
/// then left as it was.
inline constexpr std::string_view NOTHING_TO_IMPORT = "That file was readable but contained no time entries.";

/// True when the import found no entries and no projects, so it must not replace the ledger.
[[nodiscard]] inline bool importsNothing(const MigrationReport& report) {
    return report.entries == 0 && report.projects == 0;
}

/// True when the value is an object whose `format` is "time-tracker-backup", or that has
/// "categories", "entries" or "rawLocalStorage" at its top level.
[[nodiscard]] bool looksLikeV1Backup(const boost::json::value& value);

/// The collections of the file, with warnings about where they came from.
[[nodiscard]] V1Collections extractV1(const boost::json::value& backup);

/// A complete new ledger built from the file, and what was done. Never fails.
[[nodiscard]] MigrationResult migrateV1(const boost::json::value& backup, Millis now);

} // namespace hourglen
