#pragma once

#include "types.h"

#include <optional>
#include <string>

namespace hourglen {

/// The request to start a timer.
struct StartArgs {
    Id projectId;
    Nullable<Id> taskId;             ///< absent or null: no task
    std::optional<std::string> note; ///< absent: the empty string
    std::optional<bool> billable;    ///< absent: the project's, or false
    std::optional<Millis> start;     ///< backdates the start; absent: now
};

// The live timer. Each operation is pure and hands back the very same document when
// there is nothing to do.

/// Stops whatever runs and appends a new running entry as the last element.
[[nodiscard]] Db startTimer(const Db& db, const StartArgs& args, Millis now);
/// Closes the running entry at now (never before its start), closing open breaks.
[[nodiscard]] Db stopTimer(const Db& db, Millis now);
/// Opens a break on the running entry unless it is already paused.
[[nodiscard]] Db pauseTimer(const Db& db, Millis now);
/// Closes the open break of the running entry.
[[nodiscard]] Db resumeTimer(const Db& db, Millis now);

/// The breaks with every open one closed at `at`; labels kept.
std::vector<Break> closeOpenBreaks(std::vector<Break> breaks, Millis at);

} // namespace hourglen
