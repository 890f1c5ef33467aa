// The manual page of hourglen-cli is written from its --help; this keeps the commands and
// options the two name the same.

#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using Names = std::set<std::string>;

// The build supplies the path in HOURGLEN_CLI_MANUAL. If the file cannot be opened the result is
// an empty string, which then differs from the help and fails the comparisons.
std::string readManual() {
    std::ifstream in(HOURGLEN_CLI_MANUAL);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The manual up to (not including) the section `stop`, with roff's escaped hyphens and
/// font changes made plain.
std::string plainManual(const std::string& stop) {
    std::string text = readManual();
    // The newline before .SH pins the match to a heading at the start of a line. If no such
    // section exists, find gives npos and the whole manual is kept.
    text = text.substr(0, text.find("\n.SH " + stop));
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    return std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
}

Names optionsIn(const std::string& text) {
    Names names;
    // An option counts only at the start or after white space, a bracket, a bar or a parenthesis,
    // so the hyphen inside restore-backup is not taken for one.
    static const std::regex option(R"((?:^|[\s\[|(])(--?[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Sets are sorted, so equal sets give equal strings, and a failed comparison prints both lists.
std::string joined(const Names& names) {
    std::string out;
    for (const std::string& n : names)
        out += n + " ";
    return out;
}

TEST(CliManualTest, namesTheOptionsTheHelpNames) {
    const Names help = optionsIn(hourglen::cli::USAGE);
    const Names manual = optionsIn(plainManual("EXIT STATUS"));
    EXPECT_EQ(joined(manual), joined(help));
    // Two empty sets would also compare equal; these known options prove that the pattern found
    // something.
    EXPECT_TRUE(help.count("--json") && help.count("--data-dir") && help.count("--help")) << joined(help);
}

TEST(CliManualTest, describesTheCommandsTheHelpLists) {
    Names help;
    std::istringstream usage(hourglen::cli::USAGE);
    // Exactly two spaces and then a letter: deeper indented lines and lines that list options do
    // not match.
    static const std::regex entry(R"(^  ([a-z][a-z0-9-]*))");
    for (std::string line; std::getline(usage, line);)
        if (std::smatch m; std::regex_search(line, m, entry))
            help.insert(m[1]);

    Names manual;
    std::string text = plainManual("OPTIONS");
    std::istringstream commands(text.substr(text.find("\n.SH COMMANDS")));
    static const std::regex heading(R"(^\.B[IR]? +([a-z][a-z0-9-]*))");
    bool afterTp = false;
    for (std::string line; std::getline(commands, line);) {
        if (std::smatch m; afterTp && std::regex_search(line, m, heading))
            manual.insert(m[1]);
        // Set after the check, so the flag speaks of the line before; bold text elsewhere is not a
        // command.
        afterTp = line == ".TP";
    }
    EXPECT_EQ(joined(manual), joined(help));
    EXPECT_TRUE(help.count("restore-backup") && help.count("status") && help.count("convert-v1"))
        << joined(help);
}

} // namespace
