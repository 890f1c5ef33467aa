#pragma once

#include "KeyValueStore.h"
#include "StorageError.h"

#include "domain/document.h"
#include "domain/types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// `repairSettings` and `coerceDatabase` (the lenient reading of a parsed document, also
// used to restore a backup file) come with domain/document.h above.

/// The most snapshots kept.
inline constexpr std::size_t MAX_BACKUPS = 10;

// Keys of the key-value store.
inline constexpr std::string_view DATABASE_KEY = "tt2.database";
inline constexpr std::string_view BACKUP_PREFIX = "tt2.backup.";
inline constexpr std::string_view PROBE_KEY = "tt2.probe";
inline constexpr std::string_view LAST_NUDGE_AT_KEY = "tt2.lastNudgeAt";
inline constexpr std::string_view LAST_IDLE_POLL_KEY = "tt2.lastIdlePoll";
/// The changes saved since the document was last written whole, one row each:
/// "tt2.journal.{sequence, twenty digits}".
inline constexpr std::string_view JOURNAL_PREFIX = "tt2.journal.";
/// The part of the ledger the timer's commands read, kept with every save so that they
/// need not read ten years: the catalogue, the settings and the newest entries.
inline constexpr std::string_view RECENT_KEY = "tt2.recent";
/// Journal rows that could not be applied, kept under their sequence number.
inline constexpr std::string_view SET_ASIDE_PREFIX = "tt2.unreadable.journal.";

/// One snapshot as listed.
struct BackupInfo {
    std::string id;
    /// Milliseconds since the epoch: from the id when listing, the time of writing when made.
    Millis createdAt = 0;
    /// Length of the stored text in UTF-16 code units; 0 in the in-memory store.
    std::size_t bytes = 0;

    bool operator==(const BackupInfo&) const = default;
};

/// The current moment, for ids of snapshots and for repairing loaded documents.
using NowFn = std::function<Millis()>;

/// Where the document and its snapshots are kept. Every call completes before it returns;
/// none throws.
class Repository {
public:
    virtual ~Repository() = default;

    /// "localStorage" or "file": which kind of store this is.
    virtual std::string_view kind() const = 0;
    /// False for the in-memory store, whose contents do not outlast the run.
    virtual bool persistent() const = 0;

    /// The stored document repaired to the current shape, or null when nothing is stored yet.
    virtual StoreResult<Db> load() = 0;
    /// Stores the document and proves that it landed.
    virtual StoreResult<void> save(const Db& db) = 0;
    /// Writes the stored document whole, if only part of it was written since: before a
    /// clean quit, so that the document alone holds the whole ledger.
    virtual StoreResult<void> checkpoint() { return {}; }
    /// Every snapshot, newest first.
    virtual StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() = 0;
    /// Stores a snapshot. A snapshot that still does not fit after pruning fails with the
    /// store's own failure, not a StorageError.
    virtual StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) = 0;
    /// The snapshot's document, repaired, or null when it is missing or unreadable.
    virtual StoreResult<Db> readBackup(std::string_view id) = 0;
    virtual StoreResult<void, StoreFailure> deleteBackup(std::string_view id) = 0;

    /// The key-value store beside the document, for small values such as the schedule keys
    /// ("tt2.lastNudgeAt", "tt2.lastIdlePoll"). The in-memory store gives one in memory.
    virtual std::shared_ptr<KeyValueStore> items() = 0;
    /// What the person should hear about the last save that succeeded (old backups removed
    /// to make room for it), once; nothing when there is nothing to tell.
    virtual std::optional<std::string> takeNotice() { return std::nullopt; }
};

/// Picks the store: the key-value store when it takes a probe write and its removal,
/// otherwise (also when `store` is null, a store that is missing) the in-memory store.
[[nodiscard]] std::shared_ptr<Repository> createRepository(std::shared_ptr<KeyValueStore> store,
                                                           NowFn now = systemNow);

/// The store of the per-user data folder, picked as above. A desktop program that must
/// know whether another Hourglen holds the folder opens it itself with openStore first.
[[nodiscard]] std::shared_ptr<Repository> createRepository();

/// The caller's label with every run of characters other than ASCII letters and digits
/// replaced by one "-", then lower-cased.
[[nodiscard]] std::string cleanBackupLabel(std::string_view label);
/// "{now}-{cleaned label}".
[[nodiscard]] std::string makeBackupId(Millis now, std::string_view label);
/// The number before the first "-" of a backup id, or 0 when that is not a number.
[[nodiscard]] Millis backupIdTime(std::string_view id);
/// Sorts newest first; snapshots of the same moment by id, last first, so the order is stable.
void sortNewestFirst(std::vector<BackupInfo>& backups);

} // namespace hourglen
