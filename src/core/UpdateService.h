#pragma once

#include "Shell.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace hourglen {

/// A newer version offered by the update server, with the package for this platform.
struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string pubDate;
    std::string url;       ///< where the package is
    std::string signature; ///< its minisign signature

    bool operator==(const UpdateOffer&) const = default;
};

/// What a download reports, in order: one Started, one Progress per chunk received, one
/// Finished once the package is in place.
struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<std::uint64_t> contentLength; ///< Started: the package's length, when known
    std::uint64_t chunkLength = 0;              ///< Progress: the bytes of this chunk

    static DownloadEvent started(std::optional<std::uint64_t> length) { return {Kind::Started, length, 0}; }
    static DownloadEvent progress(std::uint64_t chunk) { return {Kind::Progress, std::nullopt, chunk}; }
    static DownloadEvent finished() { return {Kind::Finished, std::nullopt, 0}; }

    bool operator==(const DownloadEvent&) const = default;
};

/// The signed-update service of the shell. Every answer arrives later on the core's thread,
/// never inside the call that asked for it; an error carries a text for diagnosis only.
class UpdateService {
public:
    virtual ~UpdateService() = default;

    /// Whether a version newer than the running one is offered: the offer, or none.
    virtual void check(std::function<void(Reply<std::optional<UpdateOffer>>)> done) = 0;
    /// Downloads the offer's package, verifies its signature and only then puts it in place
    /// of the running program. A package whose signature does not hold is never installed.
    virtual void downloadAndInstall(const UpdateOffer& offer,
                                    std::function<void(const DownloadEvent&)> onEvent,
                                    std::function<void(Reply<>)> done) = 0;
    /// Ends this program and starts the installed one.
    virtual Reply<> relaunch() = 0;
};

} // namespace hourglen
