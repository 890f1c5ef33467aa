#pragma once

#include "core/Commands.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace hourglen::cli {

/// How a command sent to the running window fared.
struct Delivery {
    enum class Outcome {
        Answered, ///< the window answered: see `reply`
        NoWindow, ///< nobody listens on the socket
        Failed,   ///< someone listens, but no answer came: see `problem`
    };
    Outcome outcome = Outcome::NoWindow;
    std::optional<CommandReply> reply;
    std::string problem;
};

/// Sends one request to the Hourglen listening on `socket` and waits up to `patience` for
/// its answer. Only a listener running as this user is spoken to.
[[nodiscard]] Delivery sendToWindow(const std::filesystem::path& socket, const Request& request,
                                    std::chrono::milliseconds patience);

} // namespace hourglen::cli
