/*
 * Answers questions about commands from one constant table, so a command's name, its need for an
 * argument and its effect on the ledger stay in one row.
 */
#include "Commands.h"

#include <array>

namespace hourglen {

namespace {

struct CommandInfo {
    CommandKind kind;
    std::string_view name;
    bool argument;
    bool changes;
};

// The names are matched exactly by commandKind and written into requests, so renaming one here
// changes what both sides must send.
constexpr std::array<CommandInfo, 9> COMMANDS{{
    {CommandKind::Start, "start", true, true},
    {CommandKind::Pause, "pause", false, true},
    {CommandKind::Resume, "resume", false, true},
    {CommandKind::Stop, "stop", false, true},
    {CommandKind::Switch, "switch", true, true},
    {CommandKind::Note, "note", true, true},
    {CommandKind::Status, "status", false, false},
    {CommandKind::Backups, "backups", false, false},
    {CommandKind::RestoreBackup, "restore-backup", true, true},
}};

const CommandInfo& infoOf(CommandKind kind) {
    for (const CommandInfo& info : COMMANDS)
        if (info.kind == kind)
            return info;
    // Reached only by a kind without a row, which would then pass for start; a new CommandKind
    // needs its row.
    return COMMANDS.front();
}

} // namespace

std::string_view commandName(CommandKind kind) {
    return infoOf(kind).name;
}

std::optional<CommandKind> commandKind(std::string_view name) {
    for (const CommandInfo& info : COMMANDS)
        if (info.name == name)
            return info.kind;
    return std::nullopt;
}

bool takesArgument(CommandKind kind) {
    return infoOf(kind).argument;
}

bool changesLedger(CommandKind kind) {
    return infoOf(kind).changes;
}

} // namespace hourglen
