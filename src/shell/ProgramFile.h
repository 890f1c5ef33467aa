#pragma once

#include "core/Shell.h"

#include <string>
#include <string_view>

namespace hourglen {

/// Puts `contents` in place of the program file at `path` in one step: written to a new
/// file beside it, flushed to disk, given the old file's permissions, then renamed over it.
/// A symbolic link is followed, so the link stays and the file it names is replaced. On any
/// failure the old file is left as it was and nothing new remains beside it.
[[nodiscard]] Reply<> replaceProgramFile(const std::string& path, std::string_view contents);

} // namespace hourglen
