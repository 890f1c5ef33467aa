/*
 * Saves a text outside the usual store and lets a later call find it again. Writing tries the
 * folders in order and stops at the first that takes the file, then adds the file's path to a note
 * in that same folder. Reading goes through the notes of all the folders given, so both sides must
 * be given the same list.
 */
#include "RescueCopy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace hourglen {

namespace {

namespace fs = std::filesystem;

constexpr const char* NOTE_FILE = "hourglen-unsaved.note";

std::optional<fs::path> home() {
    if (const char* h = std::getenv("HOME"); h && *h)
        return fs::path(h);
    return std::nullopt;
}

// Writes the whole text to `path` and syncs it; false when any byte did not land.
bool writeWhole(const fs::path& path, std::string_view text) {
    // Mode 0600 keeps a newly created file readable by its owner only; O_TRUNC clears a partial
    // file left by an earlier try.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        // A write may take fewer bytes than asked: with 10 left and 4 taken, the next round starts
        // 4 further on with 6 left.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The descriptor is closed even when the sync failed, and both must succeed.
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool place(const fs::path& folder, const fs::path& target, std::string_view text) {
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // The final name therefore appears only once the text is whole and synced.
    const fs::path temporary = folder / (target.filename().string() + ".part");
    if (!writeWhole(temporary, text) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

// A relative XDG_CONFIG_HOME counts as unset. Without a usable HOME either, the list is empty and
// no copy can be written.
std::vector<fs::path> rescueFolders() {
    std::vector<fs::path> folders;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        folders.push_back(fs::path(xdg) / "hourglen");
    else if (auto h = home())
        folders.push_back(*h / ".config" / "hourglen");
    if (auto h = home())
        folders.push_back(*h);
    return folders;
}

std::optional<fs::path> writeRescueCopy(std::string_view text, std::string_view stamp,
                                        const std::vector<fs::path>& folders) {
    const std::string name = "Hourglen unsaved ledger " + std::string(stamp) + ".json";
    for (const fs::path& folder : folders) {
        // An error here is not looked at: if the folder cannot be used, opening the temporary file
        // fails and the next folder is tried.
        std::error_code ec;
        fs::create_directories(folder, ec);
        const fs::path target = folder / name;
        if (!place(folder, target, text))
            continue;
        // The note is appended, so that two copies before a start are both named.
        std::ofstream note(folder / NOTE_FILE, std::ios::app);
        note << target.string() << '\n';
        return target;
    }
    return std::nullopt;
}

std::vector<fs::path> takeRescueNotes(const std::vector<fs::path>& folders) {
    std::vector<fs::path> copies;
    for (const fs::path& folder : folders) {
        const fs::path notePath = folder / NOTE_FILE;
        std::ifstream note(notePath);
        if (!note)
            continue;
        for (std::string line; std::getline(note, line);) {
            // With an error code, exists does not throw; a copy that was moved or deleted since is
            // left out.
            std::error_code ec;
            if (!line.empty() && fs::exists(line, ec))
                copies.emplace_back(line);
        }
        note.close();
        ::unlink(notePath.c_str());
    }
    return copies;
}

} // namespace hourglen
