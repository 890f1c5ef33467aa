/*
 * Keeps the document and its snapshots in plain members. Each call that touches them takes the
 * same non-recursive mutex, so none of these methods may call another while it holds the lock.
 */
#include "MemoryRepository.h"

namespace hourglen {

// An empty clock is replaced here, since calling one would throw.
MemoryRepository::MemoryRepository(NowFn now)
    : m_now(now ? std::move(now) : NowFn(systemNow)) {
}

StoreResult<Db> MemoryRepository::load() {
    std::lock_guard lock(m_mutex);
    return m_db;
}

StoreResult<void> MemoryRepository::save(const Db& db) {
    std::lock_guard lock(m_mutex);
    m_db = db;
    return {};
}

StoreResult<std::vector<BackupInfo>, StoreFailure> MemoryRepository::listBackups() {
    std::lock_guard lock(m_mutex);
    std::vector<BackupInfo> out;
    for (const auto& [id, db] : m_backups)
        out.push_back({id, backupIdTime(id), 0});
    // The map orders ids as text, which puts "1000-a" before "999-a", so the list still has to be
    // sorted by time.
    sortNewestFirst(out);
    return out;
}

StoreResult<BackupInfo, StoreFailure> MemoryRepository::createBackup(const Db& db, std::string_view label) {
    std::lock_guard lock(m_mutex);
    Millis now = m_now();
    std::string id = std::to_string(now) + "-" + std::string(label);
    // The same moment and label give the same id, and the later snapshot then replaces the earlier
    // one.
    m_backups[id] = db;
    return BackupInfo{id, now, 0};
}

StoreResult<Db> MemoryRepository::readBackup(std::string_view id) {
    std::lock_guard lock(m_mutex);
    auto it = m_backups.find(id);
    return it == m_backups.end() ? Db() : it->second;
}

StoreResult<void, StoreFailure> MemoryRepository::deleteBackup(std::string_view id) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_backups.find(id); it != m_backups.end())
        m_backups.erase(it);
    return {};
}

} // namespace hourglen
