/*
 * Appends this computer's lines to a monthly log in a folder shared between computers, and picks
 * up the complete lines that have arrived there since the last look. append() records in m_written
 * how long its own file has become, and readNew() compares that record with the file it finds, to
 * tell when something else has written under the same id. readNew() keeps its place in m_offsets,
 * by device and file name, and moves it past complete lines only, so an unfinished tail is met
 * again.
 */
#include "SyncFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hourglen {

namespace fs = std::filesystem;

// The day is floored, not cut towards zero, so a time before 1970 keeps its own month: -1 gives
// "1969-12.jsonl", 0 gives "1970-01.jsonl".
std::string syncMonthFile(Millis now) {
    using namespace std::chrono;
    const year_month_day day{floor<days>(sys_time<milliseconds>(milliseconds(now)))};
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02u.jsonl", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()));
    return name;
}

bool isSyncLog(std::string_view name) {
    // ".stfolder", ".syncthing.*.tmp", ".~lock*" and "~syncthing~*" are the engines' own.
    if (name.empty() || name.front() == '.' || name.front() == '~')
        return false;
    return name.ends_with(".jsonl");
}

namespace {

bool isConflictCopy(std::string_view name) {
    return name.find(".sync-conflict-") != std::string_view::npos ||
           name.find("conflicted copy") != std::string_view::npos;
}

std::string sizeText(std::uintmax_t bytes) {
    // Rounds up, so a file one byte over 256 MB is shown as 257 MB and not as equal to the limit.
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

/// Whether the file holds a whole line past `from`: bytes this computer did not write. Half
/// a line there is its own write that was killed midway.
bool hasLineBeyond(const fs::path& file, std::uintmax_t from, std::uintmax_t size) {
    if (size <= from)
        return false;
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    // One byte more than the longest line is enough to decide, and it bounds the memory taken. A
    // tail that long without a line feed cannot be a torn write of one line, so it counts as
    // foreign too.
    std::string rest(std::min<std::uintmax_t>(size - from, SYNC_LINE_MAX + 1), '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    rest.resize(static_cast<std::size_t>(in.gcount()));
    return rest.find('\n') != std::string::npos || rest.size() > SYNC_LINE_MAX;
}

/// Writes all of `text` with as few write() calls as the system allows: one, for a line.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take just part of the text; the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

SyncFolder::SyncFolder(fs::path folder, std::string device)
    : m_folder(std::move(folder))
    , m_device(std::move(device)) {
}

void SyncFolder::setDevice(std::string device) {
    m_device = std::move(device);
    // The counts are keyed by file name alone and belong to the old id's folder; kept, they would
    // be held against the new id's file of the same month. m_offsets has the device in its keys
    // and stays valid.
    m_written.clear();
}

bool SyncFolder::available() const {
    std::error_code ec;
    return fs::is_directory(m_folder, ec);
}

bool SyncFolder::append(const std::vector<std::string>& lines, Millis now, std::string* error) {
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    // Must come before create_directories(), which would otherwise make a missing shared folder as
    // well and hide that it is gone.
    if (!available())
        return fail("the folder " + m_folder.string() + " cannot be found");
    const fs::path dir = m_folder / SYNC_DEVICES_DIR / m_device;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return fail(dir.string() + ": " + ec.message());
    const std::string name = syncMonthFile(now);
    const fs::path file = dir / name;
    // Read access is for the look at the last byte below; O_APPEND puts every write at the end of
    // the file as it is then.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(file.string() + ": " + std::strerror(errno));
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            ok = writeAll(fd, "\n");
    }
    std::string buffer;
    for (const std::string& line : lines) {
        if (!ok)
            break;
        buffer.assign(line);
        buffer += '\n';
        ok = writeAll(fd, buffer);
    }
    if (ok)
        ok = ::fdatasync(fd) == 0;
    // The calls below may change errno, so the reason for a failure is kept first.
    const int saved = errno;
    // Taken after a failed write too, so that a torn piece counts as this computer's own in
    // readNew().
    if (::fstat(fd, &st) == 0)
        m_written[name] = static_cast<std::uintmax_t>(st.st_size);
    ::close(fd);
    if (!ok)
        return fail(file.string() + ": " + std::strerror(saved));
    return true;
}

SyncRead SyncFolder::readNew(bool ownToo) {
    SyncRead out;
    if (!available()) {
        out.missing = true;
        return out;
    }
    std::error_code ec;
    const fs::path devices = m_folder / SYNC_DEVICES_DIR;
    if (!fs::is_directory(devices, ec))
        return out;
    for (const fs::directory_entry& deviceDir : fs::directory_iterator(devices, ec)) {
        const std::string device = deviceDir.path().filename().string();
        // The suffix is added to borrow the file rule for a folder name: names starting with "."
        // or "~" are passed over.
        if (!isSyncLog(device + ".jsonl") || !deviceDir.is_directory(ec))
            continue;
        const bool own = device == m_device;
        std::error_code inner;
        for (const fs::directory_entry& entry : fs::directory_iterator(deviceDir.path(), inner)) {
            const std::string name = entry.path().filename().string();
            if (!isSyncLog(name) || !entry.is_regular_file(inner))
                continue;
            const std::string relative = device + "/" + name;
            const std::uintmax_t size = entry.file_size(inner);
            if (inner)
                continue;
            if (own) {
                auto w = m_written.find(name);
                // An own file without a record is reported as well, since nothing here vouches for
                // its content. This runs even when own lines are not wanted.
                if (isConflictCopy(name) || w == m_written.end() ||
                    hasLineBeyond(entry.path(), w->second, size))
                    out.foreignInOwn.push_back(relative);
                if (!ownToo)
                    continue;
            }
            if (size > SYNC_FILE_MAX) {
                out.faults.push_back(relative + " is " + sizeText(size) + ", more than Hourglen reads (" +
                                     sizeText(SYNC_FILE_MAX) + "); it was left unread.");
                continue;
            }
            std::uintmax_t& offset = m_offsets[relative];
            if (size < offset)
                offset = 0; // replaced by the engine: read again; lines are idempotent
            if (size == offset)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            if (!in) {
                out.faults.push_back(relative + " could not be opened.");
                continue;
            }
            in.seekg(static_cast<std::streamoff>(offset));
            std::string chunk(size - offset, '\0');
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.resize(static_cast<std::size_t>(in.gcount()));
            std::size_t start = 0;
            for (std::size_t nl = chunk.find('\n'); nl != std::string::npos; nl = chunk.find('\n', start)) {
                if (nl - start > SYNC_LINE_MAX)
                    out.faults.push_back("A line of " + relative +
                                         " is longer than any Hourglen writes; it was skipped.");
                else if (nl > start)
                    out.lines.push_back(SyncFileLine{relative, chunk.substr(start, nl - start)});
                start = nl + 1;
            }
            if (chunk.size() - start > SYNC_LINE_MAX)
                out.faults.push_back("The end of " + relative + " is longer than any line Hourglen writes.");
            // Moves just past the last line feed. With offset 100 and a chunk "a\n\nbc", "a" is
            // taken, the empty line dropped and start ends at 3; the next look begins at 103, with
            // "bc".
            offset += start;
        }
    }
    return out;
}

} // namespace hourglen
