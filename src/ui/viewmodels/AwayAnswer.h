#pragma once

#include "domain/answers.h"

#include <optional>
#include <string>

namespace hourglen::ui {

/// What the away card reports when it closes: the answer chosen and what was filled in
/// for it. The window turns it into the resolution written into the ledger.
struct IdleResolutionChoice {
    enum class Kind { Keep, Discard, Reassign, Stop };
    Kind kind = Kind::Keep;
    std::optional<Id> projectId;        ///< reassign: the project the absence goes to
    std::optional<Nullable<Id>> taskId; ///< reassign: its task, or null for none
    std::optional<std::string> note;    ///< reassign: the note, as typed
    std::optional<std::string> label;   ///< discard: what the break was, as typed
    std::optional<CarryOn> carryOn;     ///< reassign: which of the two runs on

    bool operator==(const IdleResolutionChoice&) const = default;
};

/// The resolution a choice stands for: a reassignment needs a project (without one the
/// time is kept), and carries on with the original work unless told otherwise.
IdleResolution resolutionOf(const IdleResolutionChoice& choice);

} // namespace hourglen::ui
