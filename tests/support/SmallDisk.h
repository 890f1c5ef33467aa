#pragma once

#include "TempFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace hourglen::testing {

/// A small file system of its own (tmpfs), for faults a real disk has: it can be filled to
/// the last byte, emptied again, or made read-only. Mounting needs the right to mount, which
/// root has in CI; elsewhere `mounted()` is false and a test skips.
class SmallDisk {
public:
    /// Mounted over a folder of its own, or over `where` when given (an existing folder).
    explicit SmallDisk(std::size_t bytes, std::filesystem::path where = {})
        : m_path(where.empty() ? m_where.path() : std::move(where)) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_path; }

    /// Takes every free byte with one file.
    bool fill() {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const std::string block(64 * 1024, 'x');
        std::size_t size = block.size();
        while (size > 0) {
            const ssize_t n = ::write(fd, block.data(), size);
            if (n <= 0)
                size /= 2; // the last bytes go in smaller pieces
        }
        ::close(fd);
        return true;
    }
    /// Gives the space back.
    void empty() { std::filesystem::remove(filler()); }
    /// Makes the whole file system read-only, or writable again.
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", m_path.c_str(), "tmpfs", flags, nullptr) == 0;
    }

private:
    std::filesystem::path filler() const { return m_path / ".filler"; }

    TempFolder m_where;
    std::filesystem::path m_path;
    bool m_mounted = false;
};

} // namespace hourglen::testing
