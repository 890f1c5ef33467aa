#pragma once

#include "core/Shell.h"

#include <string>

namespace hourglen {

/// Writes `contents` to `path` byte for byte, creating the file (mode 0666 before the
/// umask) or truncating it. A failure answers with the system's description and number,
/// "No such file or directory (os error 2)".
Reply<> writeTextFile(const std::string& path, const std::string& contents);

/// The text of a failed system call.
std::string osErrorText(int error);

} // namespace hourglen
