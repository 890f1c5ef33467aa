#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hourglen {

// Numbers in the program's own formats (the pack, the plan's hours, stored values) are
// written and read with a decimal point whatever the C library's locale says: the toolkit
// sets that locale from the environment, and printf and strtod then follow it to a comma.

/// `value` with exactly `decimals` digits after a point, rounded as "%.*f" rounds in the
/// "C" locale: to the nearest, a binary value lying exactly halfway going to the even digit.
[[nodiscard]] std::string fixedDecimal(double value, int decimals);

/// A decimal number as the whole of `text`: an optional sign, digits with an optional
/// point and fraction, an optional exponent; nothing for anything else.
[[nodiscard]] std::optional<double> readDecimal(std::string_view text);

} // namespace hourglen
