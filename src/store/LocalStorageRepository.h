#pragma once

#include "Repository.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace hourglen {

/// The document and its snapshots in a key-value store: "tt2.database" holds the document
/// as compact JSON, "tt2.backup.{id}" each snapshot.
///
/// A save writes only what changed since the last one, as a row of the journal beside the
/// document ("tt2.journal.…"); loading applies the rows to the document in order. The
/// document is written whole, and the journal emptied in the same transaction, when the
/// journal grows past JOURNAL_MAX_ROWS or JOURNAL_MAX_BYTES, at `checkpoint`, before a
/// snapshot, and when a change is too large for a row. A row that cannot be applied is
/// kept under "tt2.unreadable.journal.…" at the next whole write, never dropped.
///
/// A stored document that cannot be read is never lost to the next save: the load that
/// fails says so, and the next save first keeps the unreadable text as the snapshot
/// "{time}-unreadable". Such a snapshot is never removed to make room; only
/// deleteBackup removes it. Calls may come from more than one thread; each runs whole
/// before the next.
class LocalStorageRepository final : public Repository {
public:
    /// A null `store` stands for one that is missing altogether: every call fails.
    explicit LocalStorageRepository(std::shared_ptr<KeyValueStore> store, NowFn now = systemNow);

    std::string_view kind() const override { return "localStorage"; }
    bool persistent() const override { return true; }

    StoreResult<Db> load() override;
    StoreResult<void> save(const Db& db) override;
    StoreResult<void> checkpoint() override;
    StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() override;
    StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) override;
    StoreResult<Db> readBackup(std::string_view id) override;
    StoreResult<void, StoreFailure> deleteBackup(std::string_view id) override;
    std::shared_ptr<KeyValueStore> items() override;
    std::optional<std::string> takeNotice() override;

    /// The id under which unreadable stored text will be kept before the next save, if a
    /// load has found such text and it has not been kept yet.
    const std::optional<std::string>& pendingUnreadableId() const { return m_unreadableId; }

    /// Rows in the journal now, for tests and benchmarks.
    std::size_t journalRows() const { return m_rows; }
    /// Makes `load` read only the part of the ledger the timer's commands need, when it is
    /// kept and current, and save changes to it as rows: for a command that starts, stops,
    /// notes or tells the timer. Snapshots and whole writes are then refused.
    void readRecentOnly() { m_recentOnly = true; }
    /// Whether the ledger loaded is only its recent part.
    bool partial() const { return m_partial; }

private:
    StoreResult<void> keepUnreadable();
    StoreResult<void> writeWhole(const Db& db);
    StoreResult<void> append(const Db& db, std::string row);
    /// Writes `changes`, removing snapshots to make room when the store is full.
    StoreResult<void> writeMakingRoom(const std::vector<KvChange>& changes);
    /// The recent part of `db` as kept under RECENT_KEY, after the row `lastRow` (or none)
    /// of the journal that follows the document `base`.
    std::string recentItem(const Database& db, std::string_view lastRow, std::string_view base);
    /// The kept recent part, when it is current.
    Db loadRecent(Millis now);
    /// Snapshots newest first; `measure` reads each to give its length in UTF-16 units.
    std::vector<BackupInfo> snapshots(bool includeKept, bool measure);
    void pruneTo(std::size_t keep, std::string_view justWritten = {});

    std::shared_ptr<KeyValueStore> m_store;
    NowFn m_now;
    std::optional<std::string> m_unreadableId;
    std::optional<std::string> m_notice;
    /// What the document and the journal hold together, once known.
    Db m_stored;
    /// The journal's record of the document it follows (see readStoredLedger).
    std::string m_base;
    std::size_t m_rows = 0;
    std::size_t m_rowBytes = 0;
    std::uint64_t m_nextRow = 1;
    /// Rows that could not be applied, to keep at the next whole write.
    std::vector<KvItem> m_setAside;
    bool m_recentOnly = false;
    bool m_partial = false;
    std::mutex m_mutex;
};

/// A journal grown to this many rows is folded into the document.
inline constexpr std::size_t JOURNAL_MAX_ROWS = 2000;
inline constexpr std::size_t JOURNAL_MAX_BYTES = 1 << 20;
/// The recent part of the ledger holds the entries that end within this span before it
/// was kept, or run.
inline constexpr Millis RECENT_SPAN = 2 * DAY;

/// The stored ledger as read from a key-value store in one read, nothing written.
struct StoredLedger {
    KvStatus status;
    /// The document's text, when there is one.
    std::optional<std::string> text;
    /// The document alone.
    ParsedDatabase parsed;
    /// The document with the journal's rows applied; null unless the document was read.
    Db ledger;
    /// What the journal records of the document it follows.
    std::string base;
    std::size_t rows = 0;
    std::size_t rowBytes = 0;
    std::uint64_t lastRow = 0;
    /// Rows that could not be applied: unreadable, or written after a document that has
    /// since been replaced by a program that keeps no journal.
    std::vector<KvItem> setAside;
};
[[nodiscard]] StoredLedger readStoredLedger(KeyValueStore& store, Millis now);

/// What the journal records of the document it follows: its length and its `updatedAt`.
[[nodiscard]] std::string journalBase(std::size_t documentBytes, Millis updatedAt);

/// True for a snapshot that holds stored text which could not be read as a ledger.
[[nodiscard]] bool isUnreadableSnapshot(std::string_view id);

} // namespace hourglen
