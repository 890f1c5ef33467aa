#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hourglen {

// Where the running Hourglen listens, for the window and for hourglen-cli alike, and who
// is on the other end of a connection. No Qt here: the command-line tool has none.

/// The socket's file name: the program's identifier and ".instance".
inline constexpr std::string_view INSTANCE_SOCKET_NAME = "app.hourglen.Hourglen.instance";

/// The user's runtime folder: $XDG_RUNTIME_DIR, else the temporary folder's "runtime-"
/// followed by the user's name (where Qt looks too). To listen there (`make`), a missing
/// folder is made and one that others may enter is closed to them; one that belongs to
/// someone else gives nothing. To connect, the folder need only exist: who answers is
/// checked on the connection itself.
[[nodiscard]] std::optional<std::filesystem::path> runtimeFolder(bool make);

/// The instance socket in the runtime folder, or nothing without one.
[[nodiscard]] std::optional<std::filesystem::path> instanceSocketPath(bool makeFolder = false);

/// Whether the process at the other end of the connected Unix socket `fd` runs as this
/// process's user (its credentials as the kernel recorded them at connect time).
[[nodiscard]] bool peerIsSameUser(int fd);

} // namespace hourglen
