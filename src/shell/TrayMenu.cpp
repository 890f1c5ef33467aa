/*
 * Builds the tray menu as a flat list and translates the id of a chosen line back into what the
 * shell should do. The two functions are tied together only by the id strings: an action added to
 * the list needs a matching case in the lookup, or choosing it yields Nothing. Picks travel as a
 * prefix plus their own id.
 */
#include "TrayMenu.h"

#include <algorithm>
#include <utility>

namespace hourglen {

std::vector<TrayMenuItem> buildTrayMenu(const std::vector<TrayPick>& picks, bool offerUpdates) {
    using K = TrayMenuItem::Kind;
    std::vector<TrayMenuItem> items;
    items.push_back({K::Action, "open", "Open Hourglen", ""});
    items.push_back({K::Separator, "", "", ""});
    // Without picks the heading and its closing separator are left out too, so two separators
    // never meet.
    if (!picks.empty()) {
        items.push_back({K::Heading, "switch-heading", "Switch to", ""});
        std::size_t shown = std::min(picks.size(), TRAY_PICKS_MAX);
        for (std::size_t i = 0; i < shown; ++i)
            items.push_back({K::Action, std::string(PICK_PREFIX) + picks[i].id, picks[i].label, ""});
        items.push_back({K::Separator, "", "", ""});
    }
    items.push_back({K::Action, "toggle", "Start / pause timer", "Ctrl+Alt+T"});
    items.push_back({K::Action, "stop", "Stop timer", ""});
    items.push_back({K::Separator, "", "", ""});
    items.push_back({K::Action, "compact", "Compact window", ""});
    if (offerUpdates)
        items.push_back({K::Action, "check-updates", "Check for Updates\u2026", ""});
    // Quit is Ctrl+Q on this desktop, as Command+Q is on a Mac.
    items.push_back({K::Action, "quit", "Quit", "Ctrl+Q"});
    return items;
}

MenuChoice menuChoice(std::string_view itemId) {
    using K = MenuChoice::Kind;
    // The items the window carries out, by their id in the menu.
    static constexpr std::pair<std::string_view, TrayCommand> COMMANDS[] = {
        {"toggle", TrayCommand::Toggle},
        {"stop", TrayCommand::Stop},
        {"compact", TrayCommand::Compact},
        {"check-updates", TrayCommand::CheckForUpdates},
    };
    if (itemId == "open")
        return {K::Open, true, TrayCommand::Toggle, ""};
    for (const auto& [id, command] : COMMANDS)
        if (itemId == id)
            return {K::Command, true, command, ""};
    // "pick:42" gives the pick id "42", and the window is not raised.
    if (itemId.starts_with(PICK_PREFIX))
        return {K::Command, false, TrayCommand::Pick, std::string(itemId.substr(PICK_PREFIX.size()))};
    if (itemId == "quit")
        return {K::Quit, false, TrayCommand::Toggle, ""};
    // Headings, separators and unknown ids end here as Nothing.
    return {};
}

} // namespace hourglen
