#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hourglen {

// Where the running Hourglen listens, for the window and for hourglen-cli alike, and who
// is on the other end of a connection. No Qt here: the command-line tool has none.

/// The socket's file name: the program's identifier and ".instance".
inline constexpr std::string_view INSTANCE_SOCKET_NAME = "app.hourglen.Hourglen.instance";

/// Hourglen's own folder in the user's runtime folder: "hourglen" in $XDG_RUNTIME_DIR, else
/// in the temporary folder's "runtime-" followed by the user's name (where Qt looks too)
/// when that is the user's alone, else the temporary folder's "hourglen-" and the user's
/// id. The runtime folder itself is never changed. To listen (`make`), Hourglen's folder is
/// made and closed to others; to connect, it must already be so. One that belongs to
/// someone else, or is a link, gives nothing: no socket, as though no window ran.
[[nodiscard]] std::optional<std::filesystem::path> runtimeFolder(bool make);

/// The instance socket in Hourglen's runtime folder, or nothing without one.
[[nodiscard]] std::optional<std::filesystem::path> instanceSocketPath(bool makeFolder = false);

/// Whether the process at the other end of the connected Unix socket `fd` runs as this
/// process's user (its credentials as the kernel recorded them at connect time).
[[nodiscard]] bool peerIsSameUser(int fd);

} // namespace hourglen
