#pragma once

#include "SyncEngine.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace hourglen {

/// The words of `hourglen-cli sync` and what it prints, shared with the settings' wording.
extern const char* const SYNC_USAGE;

/// `sync status [--json]`: whether and where this computer keeps in step, the computers
/// known with when each last wrote, and any problem, read without writing anything.
/// `sync folder <path> [--take-folder]` / `sync folder --off`: chooses the shared folder (this
/// computer joins it at once, merging both ledgers, or taking the folder's with its own kept
/// as a snapshot) or stops keeping in step (the ledger stays).
/// `sync name <name>` / `sync name --host`: names this computer for the others.
/// `sync now`: writes what changed here and takes in what the others wrote, for a computer
/// where the window is not running. Changes need the data folder's lock. The exit status.
[[nodiscard]] int runSyncCommand(const std::vector<std::string>& args,
                                 const std::filesystem::path& dataFolder, std::ostream& out,
                                 std::ostream& err, const SyncEngine::NowFn& now,
                                 const std::string& hostName);

/// The status as words for a person, one line each.
[[nodiscard]] std::string syncStatusText(const SyncStatus& status);
/// The status as one JSON object.
[[nodiscard]] std::string syncStatusJson(const SyncStatus& status);

/// This machine's host name, the name a computer has until it is given one.
[[nodiscard]] std::string hostName();

} // namespace hourglen
