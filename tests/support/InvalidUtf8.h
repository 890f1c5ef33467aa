#pragma once

#include <string>
#include <vector>

namespace hourglen::testing {

/// Text that is not UTF-8, and how a reader takes it: each ill-formed sequence as one
/// U+FFFD, as far as its longest well-formed beginning reaches.
struct InvalidUtf8 {
    const char* what;
    std::string bytes;
    std::string read;
};

inline const std::string FFFD = "\xEF\xBF\xBD";

inline std::vector<InvalidUtf8> invalidUtf8Cases() {
    return {
        {"a Latin-1 letter", "caf\xE9", "caf" + FFFD},
        {"a lone continuation byte", "a\x80z", "a" + FFFD + "z"},
        {"a truncated sequence", "euro \xE2\x82", "euro " + FFFD},
        {"a truncated sequence before ASCII", "\xF0\x9F\x98 ok", FFFD + " ok"},
        {"an overlong slash", "\xC0\xAF", FFFD + FFFD},
        {"an overlong three-byte form", "\xE0\x80\xAF", FFFD + FFFD + FFFD},
        {"a surrogate code point", "\xED\xA0\x80x", FFFD + FFFD + FFFD + "x"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
        {"0xFF", "\xFF", FFFD},
        {"well-formed text beside it", "\xC3\xA9\xFF\xF0\x9F\x99\x82",
         "\xC3\xA9" + FFFD + "\xF0\x9F\x99\x82"},
    };
}

} // namespace hourglen::testing
