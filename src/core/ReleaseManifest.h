#pragma once

#include "Shell.h"
#include "UpdateService.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

/// The manifest's own complaints when it lacks the package for this platform.
inline constexpr std::string_view URL_NOT_SET = "the `url` field was not set on the updater response";
inline constexpr std::string_view SIGNATURE_NOT_SET =
    "the `signature` field was not set on the updater response";

/// A release number, "2.3.10" or "2.4.0-beta.1": numbers, then pre-release identifiers.
struct Version {
    std::vector<unsigned long long> numbers; ///< always major, minor, patch
    std::vector<std::string> preRelease;

    bool operator==(const Version&) const = default;
};

/// Reads "MAJOR[.MINOR[.PATCH]][-PRE][+BUILD]", with an optional leading "v"; none when
/// it is not a version. Missing numbers count as 0; the build part is ignored.
std::optional<Version> parseVersion(std::string_view text);

/// Orders versions as releases go: by number, and a pre-release before its release.
std::strong_ordering compareVersions(const Version& a, const Version& b);

/// Reads the release manifest served at "/updates/latest.json":
///   {"version": "2.4.0", "notes": "…", "pub_date": "…",
///    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
/// and answers the offer when its version is newer than `runningVersion`, none when it is
/// not, or an error when the manifest is unreadable or lacks this `platform`'s package.
[[nodiscard]] Reply<std::optional<UpdateOffer>>
readReleaseManifest(std::string_view json, std::string_view platform, std::string_view runningVersion);

/// Whether a package may replace the running program, judged by what its signature vouches
/// for: the signed trusted comment must name the program's file, the release and the platform
/// among its `name:value` fields ("timestamp:1740820000 file:hourglen version:2.4.0
/// platform:linux-x86_64", separated by tabs or spaces), the release must be the one offered,
/// and it must be newer than `runningVersion`. The manifest's own `version` is not signed, so alone it proves
/// nothing.
[[nodiscard]] Reply<> checkSignedRelease(std::string_view trustedComment, std::string_view offeredVersion,
                                         std::string_view platform, std::string_view runningVersion);

} // namespace hourglen
