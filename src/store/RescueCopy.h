#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace hourglen {

// The last resort when the ledger cannot be stored as the program ends: the document goes
// as a backup file to another place the person can write, and the next start names it.

/// Where a rescue copy may go, first choice first: Hourglen's configuration folder
/// ($XDG_CONFIG_HOME/hourglen, else ~/.config/hourglen), then the home folder.
[[nodiscard]] std::vector<std::filesystem::path> rescueFolders();

/// Writes `text` as a new file named after `stamp` in the first of `folders` that takes it
/// whole (written, synced and renamed into place), and leaves a note there for the next
/// start. The file's path, or nothing when no folder took it.
[[nodiscard]] std::optional<std::filesystem::path>
writeRescueCopy(std::string_view text, std::string_view stamp,
                const std::vector<std::filesystem::path>& folders = rescueFolders());

/// The rescue copies written since the last start, read once: their notes are removed.
[[nodiscard]] std::vector<std::filesystem::path>
takeRescueNotes(const std::vector<std::filesystem::path>& folders = rescueFolders());

} // namespace hourglen
