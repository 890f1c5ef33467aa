/*
 * Hands one command to a running Hourglen over a Unix socket and waits for its one-line answer.
 * NoWindow is given only before a connection exists, which lets the caller turn to the store
 * itself. Once connected, every trouble is Failed, so a command that may already have been applied
 * is not carried out a second time.
 */
#include "InstanceClient.h"

#include "core/InstanceSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hourglen::cli {

namespace {

using Outcome = Delivery::Outcome;

/// The longest answer read: a status or ten backups take far less.
constexpr std::size_t MAX_REPLY_BYTES = 1 << 20;

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor again.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

Delivery failed(std::string problem) {
    return {Outcome::Failed, std::nullopt, std::move(problem)};
}

std::string errnoText() {
    return std::strerror(errno);
}

} // namespace

Delivery sendToWindow(const std::filesystem::path& socket, const Request& request,
                      std::chrono::milliseconds patience) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // The path must leave room for its terminating zero: with Linux's 108-byte sun_path, 107
    // characters fit and 108 are refused.
    if (path.size() >= sizeof address.sun_path)
        return {Outcome::NoWindow, std::nullopt, "the socket's path is too long"};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return failed("cannot make a socket: " + errnoText());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket, or one left behind by a Hourglen that has gone.
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR)
            return {Outcome::NoWindow, std::nullopt, {}};
        return failed("cannot reach the running Hourglen at " + path + ": " + errnoText());
    }
    // Checked before the request is written, so another user's program does not receive it.
    if (!peerIsSameUser(fd.get()))
        return failed("the program listening at " + path + " runs as another user");

    const std::string text = serializeRequest(request);
    for (std::size_t sent = 0; sent < text.size();) {
        // One send may take only part of the text, so the next goes on from `sent`. MSG_NOSIGNAL
        // turns a closed connection into an error here instead of a SIGPIPE that could end the
        // process.
        ssize_t n = ::send(fd.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed("the running Hourglen did not take the command: " + errnoText());
        sent += std::size_t(n);
    }

    // One deadline covers the whole answer, so a reply arriving in small pieces cannot stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string answer;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return failed("the running Hourglen did not answer in time; the command may or may not "
                          "have been carried out");
        pollfd p{fd.get(), POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return failed("waiting for the running Hourglen failed: " + errnoText());
        if (ready == 0)
            continue;
        ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("reading the running Hourglen's answer failed: " + errnoText());
        if (n == 0)
            return failed("the running Hourglen closed the connection without an answer");
        answer.append(buffer, std::size_t(n));
        // The newline ends the answer, and what follows it is dropped. Until it comes the pieces
        // pile up: 10,000 bytes take at least three reads of 4096.
        if (auto newline = answer.find('\n'); newline != std::string::npos) {
            auto reply = parseReply(std::string_view(answer).substr(0, newline));
            if (!reply)
                return failed("the running Hourglen's answer could not be read");
            return {Outcome::Answered, std::move(reply), {}};
        }
        // Reached only while no newline has come, so at most one buffer beyond the limit is held:
        // 1048576 + 4096 bytes.
        if (answer.size() > MAX_REPLY_BYTES)
            return failed("the running Hourglen's answer is too long");
    }
}

} // namespace hourglen::cli
