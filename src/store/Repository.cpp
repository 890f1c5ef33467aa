/*
 * Chooses between the key-value store and the in-memory one, and holds the rules for snapshot ids.
 * An id made here is a time, a dash and the cleaned label. The time can be read back from the id
 * alone, and lists are put in order by it.
 */
#include "Repository.h"

#include "DataFolder.h"
#include "LocalStorageRepository.h"
#include "MemoryRepository.h"

#include <algorithm>
#include <charconv>

namespace hourglen {

std::shared_ptr<Repository> createRepository(std::shared_ptr<KeyValueStore> store, NowFn now) {
    // Some stores open but refuse every write; the probe finds them.
    if (store && store->setItem(PROBE_KEY, "1").ok() && store->removeItem(PROBE_KEY).ok())
        return std::make_shared<LocalStorageRepository>(std::move(store), std::move(now));
    // The clock is moved from only in the branch that returns, so it is still whole here.
    return std::make_shared<MemoryRepository>(std::move(now));
}

std::shared_ptr<Repository> createRepository() {
    std::optional<std::filesystem::path> folder = defaultDataFolder();
    // hourglen-cli may hold the lock for a moment while it changes the ledger itself.
    return createRepository(folder ? openStore(*folder, std::chrono::seconds(5)).store : nullptr);
}

// "Before: Import!" becomes "before-import-": inRun lets one dash through for each run, also at
// the ends.
std::string cleanBackupLabel(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    bool inRun = false;
    for (char c : label) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    return out;
}

std::string makeBackupId(Millis now, std::string_view label) {
    return std::to_string(now) + "-" + cleanBackupLabel(label);
}

// "1700-daily" gives 1700. An id without a dash is read whole; one that starts with a dash has an
// empty head and gives 0.
Millis backupIdTime(std::string_view id) {
    std::string_view head = id.substr(0, id.find('-'));
    if (head.empty() || !std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    Millis value = 0;
    auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), value);
    // A number too large for Millis sets ec, so it gives 0 rather than a cut-off time.
    if (ec != std::errc() || end != head.data() + head.size())
        return 0;
    return value;
}

void sortNewestFirst(std::vector<BackupInfo>& backups) {
    std::sort(backups.begin(), backups.end(), [](const BackupInfo& a, const BackupInfo& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
        return a.id > b.id;
    });
}

} // namespace hourglen
