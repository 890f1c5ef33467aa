#pragma once

#include "core/Shell.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hourglen {

/// Only this many picks are offered under "Switch to".
inline constexpr std::size_t TRAY_PICKS_MAX = 8;
/// Chosen picks come back with this prefix in front of their id.
inline constexpr std::string_view PICK_PREFIX = "pick:";

/// One line of the tray menu.
struct TrayMenuItem {
    enum class Kind { Action, Heading, Separator };
    Kind kind = Kind::Action;
    std::string id;
    std::string label;
    /// The keyboard equivalent shown beside the label, in portable key-sequence text.
    std::string shortcut;

    bool enabled() const { return kind == Kind::Action; }
    bool operator==(const TrayMenuItem&) const = default;
};

/// The tray menu for `picks`, top to bottom; picks past the eighth are left out. A build that
/// cannot update itself (`offerUpdates` false) offers no update check.
std::vector<TrayMenuItem> buildTrayMenu(const std::vector<TrayPick>& picks, bool offerUpdates = true);

/// What choosing a menu item asks of the shell.
struct MenuChoice {
    enum class Kind { Nothing, Open, Command, Quit };
    Kind kind = Kind::Nothing;
    bool raiseWindow = false;
    TrayCommand command = TrayCommand::Toggle; ///< for Command
    std::string pickId;                        ///< for a pick

    bool operator==(const MenuChoice&) const = default;
};
MenuChoice menuChoice(std::string_view itemId);

} // namespace hourglen
