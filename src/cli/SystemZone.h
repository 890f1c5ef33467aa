#pragma once

#include "domain/types.h"

#include <filesystem>
#include <string>

namespace hourglen::cli {

/// The IANA name of the time zone the process runs in: TZ's when it names a zone (":" and a
/// zoneinfo path prefix allowed), else the system's from the /etc/localtime link or
/// /etc/timezone; null when none of them says. `root` stands for "/" (tests point it elsewhere).
[[nodiscard]] Nullable<std::string> timeZoneName(const char* tz, const std::filesystem::path& root = "/");

} // namespace hourglen::cli
