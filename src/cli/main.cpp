#include "Cli.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        int status = hourglen::cli::run(args, std::cout, std::cerr, hourglen::cli::systemEnvironment());
        std::cout.flush();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "hourglen-cli: internal error: " << e.what() << "\n";
        return 70;
    }
}
