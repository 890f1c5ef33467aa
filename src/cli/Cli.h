#pragma once

#include "domain/time.h"
#include "domain/types.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace hourglen::cli {

// hourglen-cli: the figures of the ledger on standard output, for scripting and for
// checking them outside the window, and the timer driven from scripts, editors and
// keyboard launchers. It changes the ledger only through the one writer: the running
// Hourglen when there is one, else itself while it holds the data folder's lock.

inline constexpr int EXIT_OK = 0;
/// The input could not be read, or the command was not carried out: one line on standard
/// error says which and why, and nothing was changed.
inline constexpr int EXIT_UNREADABLE = 1;
/// The command line was wrong: the usage goes to standard error.
inline constexpr int EXIT_USAGE = 2;

extern const char* const USAGE;

/// What a run takes from its surroundings, so that tests can fix it.
struct Environment {
    std::function<Millis()> clock;                                 ///< the moment, unless --now gives one
    std::function<Nullable<std::string>()> timeZoneName;           ///< for the backup file
    std::function<std::optional<std::filesystem::path>()> dataDir; ///< Hourglen's own data folder
    /// Where a running Hourglen listens; none (or no function): ask no window.
    std::function<std::optional<std::filesystem::path>()> socketPath = {};
    /// How long to wait for a data folder that another process has locked, or for a
    /// window that is still loading.
    std::chrono::milliseconds patience = std::chrono::seconds(10);
    std::function<TimeOfDayConvention()> timeOfDay = {}; ///< none: the 24-hour clock
};

/// The environment of the running process: the system clock, TZ or the system's zone, the
/// per-user data folder, the running Hourglen's socket, and times of day written as the
/// locale writes them, as the window does.
[[nodiscard]] Environment systemEnvironment();

/// Runs one command line (without the program's name) and gives its exit status.
[[nodiscard]] int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const Environment& env);

} // namespace hourglen::cli
