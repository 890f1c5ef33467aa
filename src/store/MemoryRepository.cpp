#include "MemoryRepository.h"

namespace hourglen {

MemoryRepository::MemoryRepository(NowFn now)
    : m_now(now ? std::move(now) : NowFn(systemNow)) {
}

StoreResult<void> MemoryRepository::save(const Db& db) {
    m_db = db;
    return {};
}

StoreResult<std::vector<BackupInfo>, StoreFailure> MemoryRepository::listBackups() {
    std::vector<BackupInfo> out;
    for (const auto& [id, db] : m_backups)
        out.push_back({id, backupIdTime(id), 0});
    sortNewestFirst(out);
    return out;
}

StoreResult<BackupInfo, StoreFailure> MemoryRepository::createBackup(const Db& db, std::string_view label) {
    Millis now = m_now();
    std::string id = std::to_string(now) + "-" + std::string(label);
    m_backups[id] = db;
    return BackupInfo{id, now, 0};
}

StoreResult<Db> MemoryRepository::readBackup(std::string_view id) {
    auto it = m_backups.find(id);
    return it == m_backups.end() ? Db() : it->second;
}

StoreResult<void, StoreFailure> MemoryRepository::deleteBackup(std::string_view id) {
    if (auto it = m_backups.find(id); it != m_backups.end())
        m_backups.erase(it);
    return {};
}

} // namespace hourglen
