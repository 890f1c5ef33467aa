#include "InstanceSocket.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hourglen {

namespace {

std::filesystem::path tempFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        std::filesystem::path p = std::filesystem::path(tmp).lexically_normal();
        if (p.has_filename() || p == p.root_path())
            return p;
        return p.parent_path(); // a trailing "/" leaves an empty last part
    }
    return "/tmp";
}

std::optional<std::string> userName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return std::string(pw->pw_name);
    return std::nullopt;
}

bool isPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

/// `folder` as a folder of this user's alone: made and tightened when `make`, else only
/// looked at. A link, or a folder someone else made first, gives nothing.
std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& folder, bool make) {
    struct stat st {};
    if (!make)
        return ::lstat(folder.c_str(), &st) == 0 && isPrivateFolder(st) ? std::optional(folder)
                                                                        : std::nullopt;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // Opened without following a link, so that what is checked is what is tightened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours ? std::optional(folder) : std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> runtimeFolder(bool make) {
    // Only a folder of Hourglen's own is made and tightened: the runtime folder may be
    // shared, and closing it would lock everyone else out.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        const std::filesystem::path runtime = xdg;
        if (make)
            ::mkdir(runtime.c_str(), 0700); // a missing one is made; one already there is left as it is
        return privateFolder(runtime / "hourglen", make);
    }
    const std::filesystem::path temp = tempFolder();
    if (auto user = userName()) {
        const std::filesystem::path runtime = temp / ("runtime-" + *user);
        if (make)
            ::mkdir(runtime.c_str(), 0700);
        if (struct stat st{}; ::lstat(runtime.c_str(), &st) == 0 && isPrivateFolder(st))
            return privateFolder(runtime / "hourglen", make);
    }
    // In a shared temporary folder anyone could have made "runtime-" and the user's name
    // first; a name with the user's id, checked the same way, stands in for it.
    return privateFolder(temp / ("hourglen-" + std::to_string(::geteuid())), make);
}

std::optional<std::filesystem::path> instanceSocketPath(bool makeFolder) {
    auto folder = runtimeFolder(makeFolder);
    if (!folder)
        return std::nullopt;
    return *folder / INSTANCE_SOCKET_NAME;
}

bool peerIsSameUser(int fd) {
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
#else
    (void)fd;
    return false; // without a way to ask, nobody is trusted
#endif
}

} // namespace hourglen
