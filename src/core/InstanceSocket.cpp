#include "InstanceSocket.h"

#include <cstdlib>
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

} // namespace

std::optional<std::filesystem::path> runtimeFolder(bool make) {
    std::filesystem::path folder;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        folder = xdg;
    } else {
        auto user = userName();
        if (!user)
            return std::nullopt;
        folder = tempFolder() / ("runtime-" + *user);
    }
    struct stat st {};
    if (!make)
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? std::optional(folder) : std::nullopt;
    if (::lstat(folder.c_str(), &st) != 0 &&
        (::mkdir(folder.c_str(), 0700) != 0 || ::lstat(folder.c_str(), &st) != 0))
        return std::nullopt;
    // In a shared temporary folder anyone could have made it first.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return folder;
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
