#pragma once

#include "core/Shell.h"

#include <string>

namespace hourglen::testing {

/// A tray command as a test writes what it expects to hear: the menu item's id, and the
/// pick's id after a space ("stop", "pick p|t").
inline std::string heardCommand(TrayCommand command, const std::string& pickId) {
    switch (command) {
    case TrayCommand::Toggle:
        return "toggle";
    case TrayCommand::Stop:
        return "stop";
    case TrayCommand::CheckForUpdates:
        return "check-updates";
    case TrayCommand::Compact:
        return "compact";
    case TrayCommand::Pick:
        break;
    }
    return "pick " + pickId;
}

} // namespace hourglen::testing
