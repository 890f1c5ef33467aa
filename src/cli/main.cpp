/*
 * Sends the command line down one of two routes, sync or everything else, and returns the chosen
 * route's result as the exit status. Both routes run inside one try block, so a std::exception
 * from either ends as a message on stderr and status 70.
 */
#include "Cli.h"

#include "core/SyncCommand.h"
#include "domain/types.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Keeping in step with other computers: `[--data-dir DIR] sync ...`.
        const bool named = args.size() > 2 && args[0] == "--data-dir";
        // The word sync is looked for at index 2 after --data-dir DIR, else at index 0; the size
        // test comes first so that the index exists.
        if (args.size() > (named ? 2u : 0u) && args[named ? 2 : 0] == "sync") {
            // The word sync itself stays at the front of what is passed on.
            const std::vector<std::string> rest(args.begin() + (named ? 2 : 0), args.end());
            const auto folder = named ? std::optional<std::filesystem::path>(args[1])
                                      : hourglen::cli::systemEnvironment().dataDir();
            if (!folder) {
                std::cerr << "hourglen-cli: no data folder can be found\n";
                return 1;
            }
            return hourglen::runSyncCommand(
                rest, *folder, std::cout, std::cerr, [] { return hourglen::systemNow(); },
                hourglen::hostName());
        }
        int status = hourglen::cli::run(args, std::cout, std::cerr, hourglen::cli::systemEnvironment());
        std::cout.flush();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "hourglen-cli: internal error: " << e.what() << "\n";
        return 70;
    }
}
