#pragma once

#include "Cli.h"

#include "core/Commands.h"

#include <filesystem>
#include <iosfwd>

namespace hourglen::cli {

/// Carries out a command on the ledger of the data folder `folder` with one writer, always:
/// the running Hourglen applies it when it keeps that folder; otherwise the tool takes the
/// folder's lock and applies it itself, saving as the window would. While another process
/// holds the lock it waits up to the environment's patience, then gives up and says so,
/// having written nothing. Prints the outcome (`json`: status and backups as JSON) and
/// gives the exit status.
[[nodiscard]] int drive(const Command& command, bool json, const std::filesystem::path& folder,
                        const Environment& env, std::ostream& out, std::ostream& err);

/// Prints a status or a list of backups read from a ledger without asking anyone.
void printStatusJson(const TimerStatus& status, std::ostream& out);

} // namespace hourglen::cli
