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

/// Length of the well-formed UTF-8 sequence that begins at `i` (1 to 4), or 0 when it is
/// ill-formed; `skip` is then the length of its longest well-formed beginning (at least 1),
/// the bytes that one U+FFFD stands for.
std::size_t wellFormedLength(std::string_view utf8, std::size_t i, std::size_t& skip);

/// Whether the text is well-formed UTF-8: no stray or truncated sequence, no overlong form,
/// no surrogate code point, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

/// The text with each ill-formed sequence replaced by U+FFFD, as a UTF-8 decoder reads it.
std::string validUtf8(std::string_view text);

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

/// Text trimmed and in lower case, the form in which plan lines and names are compared.
[[nodiscard]] std::string comparableText(std::string_view text);

} // namespace hourglen
