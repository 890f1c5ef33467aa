#pragma once

#include "KeyValueStore.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hourglen {

/// Hourglen's per-user data folder: $XDG_DATA_HOME/hourglen, else ~/.local/share/hourglen.
/// Nothing when no home folder can be found.
[[nodiscard]] std::optional<std::filesystem::path> defaultDataFolder();

/// The store's database file inside a data folder.
[[nodiscard]] std::filesystem::path storeFile(const std::filesystem::path& folder);

enum class OpenProblem {
    None,
    Locked,      ///< another process writes this folder's store
    Unavailable, ///< the folder or its database cannot be opened
};

struct OpenedStore {
    /// Null when Unavailable; a store that refuses every write when Locked.
    std::shared_ptr<KeyValueStore> store;
    OpenProblem problem = OpenProblem::None;
    std::string cause;
};

/// Opens the folder's store to write: makes the folder (owner-only) when missing, closes a
/// folder of the person's that is open to others to them (0700, the database files 0600), takes the
/// folder's lock for as long as the store lives, and opens or creates the database. Only
/// one process at a time holds the lock; another is given a store that only reads.
/// A lock that is held is tried again for up to `wait`: hourglen-cli holds it for a
/// moment when it changes the ledger of a Hourglen that is not running.
[[nodiscard]] OpenedStore openStore(const std::filesystem::path& folder,
                                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

/// Opens an existing store to read only, without the lock, so that a tool can read the
/// store of a running Hourglen. Every write is refused; Unavailable when there is no store.
[[nodiscard]] OpenedStore openStoreReadOnly(const std::filesystem::path& folder);

} // namespace hourglen
