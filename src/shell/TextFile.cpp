/*
 * Writes a whole string to a file through plain POSIX calls and turns a failed call into a reply
 * with the system's text and errno number.
 */
#include "TextFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace hourglen {

std::string osErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string(text ? text : buffer) + " (os error " + std::to_string(error) + ")";
}

Reply<> writeTextFile(const std::string& path, const std::string& contents) {
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Reply<>::fail(osErrorText(errno));

    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may overwrite errno.
            int error = errno;
            ::close(fd);
            return Reply<>::fail(osErrorText(error));
        }
        // A write may take fewer bytes than asked, so the loop goes on from the first unwritten
        // one.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Linux has released the descriptor even when close answers EINTR, so that is not retried.
    if (::close(fd) != 0 && errno != EINTR)
        return Reply<>::fail(osErrorText(errno));
    return Reply<>::ok();
}

} // namespace hourglen
