#include "decimal.h"

#include <array>
#include <charconv>

namespace hourglen {

std::string fixedDecimal(double value, int decimals) {
    // Wide enough for the largest double written out in full.
    std::array<char, 400> buffer;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return {};
    return std::string(buffer.data(), end);
}

std::optional<double> readDecimal(std::string_view text) {
    // from_chars takes no leading plus, which a stored number may have.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // Neither "inf" nor "nan" is a number written by a person or by this program.
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!((first >= '0' && first <= '9') || first == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace hourglen
