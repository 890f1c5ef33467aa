#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hourglen {

// Lengths and cuts in the ledger are counted in UTF-16 code units (what the stored
// format has always counted); text is held as UTF-8.

/// The code point of the UTF-8 text at `i`, moving `i` past it. A byte that does not begin
/// a whole sequence comes back as itself and moves `i` by one.
char32_t decodeUtf8At(std::string_view utf8, std::size_t& i);

/// Number of UTF-16 code units the UTF-8 text takes. Invalid bytes count one unit each.
std::size_t utf16Length(std::string_view utf8);

/// The longest prefix of the text that fits in `maxUnits` UTF-16 code units, never
/// splitting a character (a character needing a surrogate pair is dropped whole).
std::string_view cutUtf16(std::string_view utf8, std::size_t maxUnits);

/// Text with leading and trailing white space removed (ASCII white space, no-break
/// space and the other Unicode spaces a typed name may carry).
std::string_view trim(std::string_view text);

/// ASCII lower case; other bytes unchanged.
std::string asciiLower(std::string_view text);

} // namespace hourglen
