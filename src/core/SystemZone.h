#pragma once

#include "domain/types.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace hourglen {

/// The IANA name of the time zone the process runs in: TZ's when it names a zone (":" and a
/// zoneinfo path prefix allowed), else the system's from the /etc/localtime link or
/// /etc/timezone; null when none of them says. `root` stands for "/" (tests point it elsewhere).
[[nodiscard]] Nullable<std::string> timeZoneName(const char* tz, const std::filesystem::path& root = "/");

/// The system's zone alone: the /etc/localtime link's name, else /etc/timezone's; null when
/// neither says.
[[nodiscard]] Nullable<std::string> systemTimeZoneName(const std::filesystem::path& root = "/");

/// The zone a TZ value names (":" and a zoneinfo path prefix allowed), whether or not the
/// zone database holds it; null for a rule such as "CET-1CEST" or a name no zone has.
[[nodiscard]] Nullable<std::string> zoneNamedBy(std::string_view tz);

/// Spelled as the zone database spells a name: "Europe/London", "UTC", "Etc/GMT-14".
[[nodiscard]] bool plausibleZoneName(std::string_view name);

} // namespace hourglen
