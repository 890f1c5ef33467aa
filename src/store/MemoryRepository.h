#pragma once

#include "MemoryKeyValueStore.h"
#include "Repository.h"

#include <map>
#include <mutex>

namespace hourglen {

/// The store used when no key-value store takes writes: one document and its snapshots
/// in memory, gone at the end of the run. Documents are immutable, so holding the caller's
/// version is as safe as a copy. Calls may come from more than one thread.
class MemoryRepository final : public Repository {
public:
    explicit MemoryRepository(NowFn now = systemNow);

    std::string_view kind() const override { return "localStorage"; }
    bool persistent() const override { return false; }

    StoreResult<Db> load() override;
    StoreResult<void> save(const Db& db) override;
    StoreResult<std::vector<BackupInfo>, StoreFailure> listBackups() override;
    /// Uses the label as it is and never prunes; `bytes` is 0.
    StoreResult<BackupInfo, StoreFailure> createBackup(const Db& db, std::string_view label) override;
    StoreResult<Db> readBackup(std::string_view id) override;
    StoreResult<void, StoreFailure> deleteBackup(std::string_view id) override;
    std::shared_ptr<KeyValueStore> items() override { return m_items; }

private:
    NowFn m_now;
    Db m_db;
    std::map<std::string, Db, std::less<>> m_backups;
    std::shared_ptr<MemoryKeyValueStore> m_items = std::make_shared<MemoryKeyValueStore>();
    std::mutex m_mutex;
};

} // namespace hourglen
