#pragma once

#include "Repository.h"

#include <mutex>
#include <optional>

namespace hourglen {

/// The document and its snapshots in a key-value store: "tt2.database" holds the document
/// as compact JSON, "tt2.backup.{id}" each snapshot.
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
    StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() override;
    StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) override;
    StoreResult<Db> readBackup(std::string_view id) override;
    StoreResult<void, StoreFailure> deleteBackup(std::string_view id) override;
    std::shared_ptr<KeyValueStore> items() override;
    std::optional<std::string> takeNotice() override;

    /// The id under which unreadable stored text will be kept before the next save, if a
    /// load has found such text and it has not been kept yet.
    const std::optional<std::string>& pendingUnreadableId() const { return m_unreadableId; }

private:
    StoreResult<void> keepUnreadable();
    /// Snapshots newest first; `measure` reads each to give its length in UTF-16 units.
    std::vector<BackupInfo> snapshots(bool includeKept, bool measure);
    void pruneTo(std::size_t keep, std::string_view justWritten = {});

    std::shared_ptr<KeyValueStore> m_store;
    NowFn m_now;
    std::optional<std::string> m_unreadableId;
    std::optional<std::string> m_notice;
    std::mutex m_mutex;
};

/// True for a snapshot that holds stored text which could not be read as a ledger.
[[nodiscard]] bool isUnreadableSnapshot(std::string_view id);

} // namespace hourglen
