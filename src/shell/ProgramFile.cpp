/*
 * Replaces a file through a temporary sibling and a rename. replaceProgramFile resolves links,
 * insists on a regular file and takes a PendingFile through create, write, finish and placeAt in
 * that order. The first step to fail ends the chain, and the destructor then closes and unlinks
 * what is left.
 */
#include "ProgramFile.h"

#include "TextFile.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hourglen {

namespace {

/// The new file until it has taken the old one's place; removed if it never does.
class PendingFile {
public:
    explicit PendingFile(std::string path)
        : m_path(std::move(path)) {}
    ~PendingFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_placed && m_created)
            ::unlink(m_path.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool create() {
        // The call writes the generated name into m_path itself, so the rename and the clean-up
        // use the real name.
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        m_created = m_fd >= 0;
        return m_created;
    }
    bool write(std::string_view contents) {
        while (!contents.empty()) {
            ssize_t n = ::write(m_fd, contents.data(), contents.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // A write may take less than it was offered: if 4096 of 10000 bytes go out, the loop
            // goes on with 5904.
            contents.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool finish(mode_t mode) {
        // Both happen before the rename, so the target's name never stands for a file with
        // mkostemp's narrow permissions or with contents not yet flushed.
        if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0)
            return false;
        int fd = m_fd;
        // Given up before closing, so that the destructor cannot close the same descriptor again,
        // even when close reports an error.
        m_fd = -1;
        return ::close(fd) == 0;
    }
    bool placeAt(const std::string& target) {
        m_placed = ::rename(m_path.c_str(), target.c_str()) == 0;
        return m_placed;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_created = false;
    bool m_placed = false;
};

// Flushes the folder entry, so the rename itself survives a crash. Failure is ignored, as the new
// file is already in place.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Reply<> replaceProgramFile(const std::string& path, std::string_view contents) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec)
        return Reply<>::fail(osErrorText(ec.value()));
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0)
        return Reply<>::fail(osErrorText(errno));
    if (!S_ISREG(old.st_mode))
        return Reply<>::fail("not a regular file: " + target.string());

    // Beside the old file, so the rename stays on one file system and is atomic.
    std::string name = ".";
    name += target.filename().string();
    name += ".update-XXXXXX";
    PendingFile pending((target.parent_path() / name).string());
    // The mask keeps the permission bits, with set-user-id, set-group-id and sticky, and drops the
    // file type.
    if (!pending.create() || !pending.write(contents) || !pending.finish(old.st_mode & 07777) ||
        !pending.placeAt(target.string()))
        return Reply<>::fail(osErrorText(errno));
    syncFolder(target.parent_path());
    return Reply<>::ok();
}

} // namespace hourglen
