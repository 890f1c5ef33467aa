/*
 * Loads an input file and sets aside memory for parsing, both through mmap where the system allows
 * it. A read leaves the text either in a mapping or in a string, and a non-null mapping pointer
 * decides which one counts. Whoever holds that pointer unmaps it, so a move has to clear it in the
 * source.
 */
#include "FileText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hourglen::cli {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

FileText FileText::read(const std::string& path, std::string& why) {
    FileText file;
    Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) {
        why = std::strerror(errno);
        return file;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) {
        why = std::strerror(errno);
        return file;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "is a folder, not a file";
        return file;
    }
    // mmap refuses a length of zero, and some special files report size 0 yet have content; both
    // go to the read loop below, as does a file whose mapping fails.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                           MAP_PRIVATE | MAP_POPULATE, fd.fd, 0);
        if (map != MAP_FAILED) {
            file.m_map = static_cast<char*>(map);
            file.m_size = static_cast<std::size_t>(st.st_size);
            // The mapping stays valid after the descriptor is closed on return.
            return file;
        }
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            // Drops the part already read, so a failure cannot pass for a shorter file.
            file.m_copy.clear();
            return file;
        }
        file.m_copy.append(buffer, static_cast<std::size_t>(n));
    }
    return file;
}

FileText::FileText(FileText&& other) noexcept
    : m_map(other.m_map)
    , m_size(other.m_size)
    , m_copy(std::move(other.m_copy)) {
    other.m_map = nullptr;
    other.m_size = 0;
}

FileText& FileText::operator=(FileText&& other) noexcept {
    if (this != &other) {
        // The old mapping goes first, as its address is about to be overwritten.
        if (m_map)
            ::munmap(m_map, m_size);
        m_map = other.m_map;
        m_size = other.m_size;
        m_copy = std::move(other.m_copy);
        other.m_map = nullptr;
        other.m_size = 0;
    }
    return *this;
}

FileText::~FileText() {
    if (m_map)
        ::munmap(m_map, m_size);
}

ParseArena::ParseArena(std::size_t bytes) {
    if (bytes == 0)
        return;
    void* map =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (map == MAP_FAILED)
        return;
    m_data = static_cast<unsigned char*>(map);
    m_size = bytes;
}

ParseArena::~ParseArena() {
    if (m_data)
        ::munmap(m_data, m_size);
}

} // namespace hourglen::cli
