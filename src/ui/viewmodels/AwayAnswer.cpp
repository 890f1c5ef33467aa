/*
 * Maps the away card's answer onto one of the ledger's resolution types, reading only the fields
 * that belong to the chosen kind.
 */
#include "AwayAnswer.h"

namespace hourglen::ui {

IdleResolution resolutionOf(const IdleResolutionChoice& choice) {
    using Kind = IdleResolutionChoice::Kind;
    switch (choice.kind) {
    case Kind::Reassign:
        if (!choice.projectId || choice.projectId->empty())
            return IdleKeep{};
        // An unset task and an explicit null both become no task.
        return IdleReassign{*choice.projectId, choice.taskId.value_or(std::nullopt), choice.note,
                            choice.carryOn.value_or(CarryOn::Original)};
    case Kind::Discard:
        return IdleDiscard{choice.label};
    case Kind::Stop:
        return IdleStop{};
    case Kind::Keep:
        break;
    }
    return IdleKeep{};
}

} // namespace hourglen::ui
