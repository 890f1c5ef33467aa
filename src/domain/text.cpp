#include "text.h"

#include <cstdint>
#include <cstring>

namespace hourglen {

namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead`, or 1 for a stray byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool isSpace(char32_t c) {
    // The characters JavaScript's trim removes: white space and line terminators.
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

char32_t decodeUtf8At(std::string_view s, std::size_t& i) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t n = sequenceLength(lead);
    if (n == 1 || i + n > s.size()) {
        ++i;
        return lead;
    }
    char32_t cp = n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    return cp;
}

std::size_t wellFormedLength(std::string_view s, std::size_t i, std::size_t& skip) {
    const auto lead = static_cast<unsigned char>(s[i]);
    skip = 1;
    if (lead < 0x80)
        return 1;
    // The second byte's range narrows after E0, ED, F0 and F4: overlong forms, surrogates
    // and code points past U+10FFFF are ill-formed there.
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size())
            return 0;
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < low || c > high)
            return 0;
        skip = k + 1;
        low = 0x80;
        high = 0xBF;
    }
    return n;
}

namespace {

// The length of the text's ASCII beginning, eight bytes at a time.
std::size_t asciiPrefix(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

bool isValidUtf8(std::string_view s) {
    std::size_t i = asciiPrefix(s);
    while (i < s.size()) {
        std::size_t skip = 0;
        const std::size_t n = wellFormedLength(s, i, skip);
        if (n == 0)
            return false;
        i += n;
        if (n == 1)
            i += asciiPrefix(s.substr(i));
    }
    return true;
}

std::string validUtf8(std::string_view s) {
    std::size_t i = asciiPrefix(s);
    if (i == s.size())
        return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        std::size_t skip = 0;
        const std::size_t n = wellFormedLength(s, i, skip);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += skip;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) { // fast path for ASCII
            ++units;
            ++i;
            continue;
        }
        char32_t cp = decodeUtf8At(utf8, i);
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string_view cutUtf16(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t at = i;
        char32_t cp = decodeUtf8At(utf8, i);
        std::size_t w = cp >= 0x10000 ? 2 : 1;
        if (units + w > maxUnits)
            return utf8.substr(0, at);
        units += w;
    }
    return utf8;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t i = begin;
        if (!isSpace(decodeUtf8At(text, i)))
            break;
        begin = i;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t i = start;
        char32_t cp = decodeUtf8At(text, i);
        if (i != end || !isSpace(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace hourglen
