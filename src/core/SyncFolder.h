#pragma once

#include "domain/types.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

// The shared folder that a file engine (Syncthing, Nextcloud, a network share) keeps on
// every computer. Each computer writes only under `devices/<its id>/`, one append-only file
// a month ("2026-12.jsonl"), one whole line per write, so that the engine never has two
// writers of one file to reconcile. The live store never goes into this folder.

/// The sub-folder of the shared folder that holds the computers' logs.
inline constexpr std::string_view SYNC_DEVICES_DIR = "devices";
/// A log file longer than this is reported and left unread, as is a line longer than
/// SYNC_LINE_MAX: neither is anything Hourglen writes.
inline constexpr std::uintmax_t SYNC_FILE_MAX = 256ull << 20;
inline constexpr std::size_t SYNC_LINE_MAX = 1 << 20;

/// The month file a line written at `now` (UTC) goes into: "2026-12.jsonl".
[[nodiscard]] std::string syncMonthFile(Millis now);

/// Whether a file of the folder is a log to read: a ".jsonl" file, a conflict copy of one
/// included (its records are idempotent by id and clock), and none of the engine's
/// temporary or lock files.
[[nodiscard]] bool isSyncLog(std::string_view fileName);

/// A complete line read from a log.
struct SyncFileLine {
    std::string file; ///< the file it was read from, as "<device>/<name>"
    std::string text; ///< without its line feed
};

/// What one look at the folder found.
struct SyncRead {
    /// The folder itself is not there (an unmounted drive): nothing was read.
    bool missing = false;
    std::vector<SyncFileLine> lines;
    /// Files that could not be read as a whole, one message each, for the person.
    std::vector<std::string> faults;
    /// Files under this computer's own id that hold more than it wrote there.
    std::vector<std::string> foreignInOwn;
};

/// One computer's view of the shared folder: appends its own lines and reads everyone's
/// new complete lines, remembering how far each file was read.
class SyncFolder {
public:
    SyncFolder(std::filesystem::path folder, std::string device);

    const std::filesystem::path& folder() const { return m_folder; }
    const std::string& device() const { return m_device; }
    /// Writes under another id from now on (after a clone was found).
    void setDevice(std::string device);

    /// Whether the folder is there to be written and read.
    [[nodiscard]] bool available() const;

    /// Appends each line (without its line feed) to this month's file, each whole line with
    /// one write(), then syncs the file to disk. A file left ending in half a line (a write
    /// killed midway) is closed off with a line feed first, so the torn part reads as one
    /// bad line and no good line is glued to it. False, having written nothing more, when
    /// the folder is missing or refuses the write; `error` says why.
    [[nodiscard]] bool append(const std::vector<std::string>& lines, Millis now,
                              std::string* error = nullptr);

    /// The complete lines that arrived since the last look, in every computer's logs
    /// (its own included when `ownToo`: the first look after start). A line still being
    /// written (no line feed yet) waits for the next look.
    [[nodiscard]] SyncRead readNew(bool ownToo);

    /// How many bytes this computer wrote to each of its own files (file name → bytes),
    /// as it remembers it; a file longer than that holds lines of another computer.
    const std::map<std::string, std::uintmax_t>& written() const { return m_written; }
    void setWritten(std::map<std::string, std::uintmax_t> written) { m_written = std::move(written); }

    /// Forgets how far every file was read, so that the next look reads them all again.
    void rewind() { m_offsets.clear(); }

private:
    std::filesystem::path m_folder;
    std::string m_device;
    std::map<std::string, std::uintmax_t> m_offsets; ///< relative path → bytes taken
    std::map<std::string, std::uintmax_t> m_written;
};

} // namespace hourglen
