#pragma once

#include <string>
#include <string_view>

namespace hourglen {

/// A name or a text set in curly quotes in what a command answers.
inline std::string quoted(std::string_view text) {
    return "\u201c" + std::string(text) + "\u201d";
}

} // namespace hourglen
