/*
 * Walks UTF-8 text by code point to measure and cut it in UTF-16 units, check or repair its
 * encoding, trim it and bring it to a form for comparison. Two decoders carry the work.
 * decodeUtf8At is lenient and serves measuring, cutting, trimming and lower-casing;
 * wellFormedLength is strict and serves isValidUtf8 and validUtf8. Both read the byte at the index
 * without a check, so each caller first makes sure the index is short of the end. comparableText
 * joins trim and lowerCase, which maps letters through two constant tables and writes them back
 * with encode.
 */
#include "text.h"

#include <cstdint>
#include <cstring>
#include <utility>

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
    // Continuation bytes (80 to BF) and F8 to FF end up here and are stepped over one at a time.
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
        // U+2000 to U+200A are the fixed-width spaces; U+200B, the zero-width space, lies just
        // outside and is kept.
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

// Takes the payload bits of the lead, then six bits from each continuation byte: E2 82 AC gives 2,
// then 0x82, then 0x20AC. Only the shape of the bytes is checked, so an overlong form is decoded,
// not refused; wellFormedLength is the strict counterpart.
char32_t decodeUtf8At(std::string_view s, std::size_t& i) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t n = sequenceLength(lead);
    // Covers ASCII, stray bytes and a sequence cut off by the end of the text. The bounds test
    // must come before the loop below, which reads up to s[i + n - 1].
    if (n == 1 || i + n > s.size()) {
        ++i;
        return lead;
    }
    char32_t cp = n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead is consumed, so the byte that broke the sequence is read afresh by the
            // next call: C3 41 yields 0xC3 and then 'A'.
            ++i;
            return lead;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    return cp;
}

// Checks each byte against its allowed range and lets skip grow with every byte accepted. E2 82 41
// returns 0 with skip 2, so one replacement stands for both bytes and 'A' survives; E0 80 returns
// 0 with skip 1.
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
        // E0 9F BF would be 0x7FF, which fits in two bytes, and ED A0 80 would be the surrogate
        // U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        // F0 8F BF BF would be 0xFFFF, which fits in three bytes, and F4 90 80 80 would be
        // 0x110000, one past the last code point.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 to FF never
        // begin a sequence.
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size())
            return 0;
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < low || c > high)
            return 0;
        skip = k + 1;
        // The narrowed range holds for the second byte alone; later bytes take the full
        // continuation range.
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
        // Copying into a word avoids an unaligned read through a cast pointer.
        std::memcpy(&word, s.data() + i, 8);
        // The mask picks the top bit of each of the eight bytes, so the test is the same in either
        // byte order.
        if (word & 0x8080808080808080ULL)
            break;
    }
    // Finds the exact end inside the word that stopped the loop above, or walks the last bytes
    // when fewer than eight remain.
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
        // The fast scan resumes only after an ASCII character, so a run of multi-byte text doesn't
        // pay for a fruitless call at each character. Empty text never enters the loop and is
        // valid.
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
    // U+FFFD takes three bytes, so a lone bad byte grows the text by two; the spare eight cover
    // four of them before the string may have to grow.
    out.reserve(s.size() + 8);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        std::size_t skip = 0;
        const std::size_t n = wellFormedLength(s, i, skip);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // skip is at least 1, so the loop moves on even when the first byte is bad.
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
        // Code points from 0x10000 up take a surrogate pair. A text of one, two and four byte
        // characters, seven bytes in all, counts 1 + 1 + 2 = 4 units.
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view cutUtf16(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t at = i;
        char32_t cp = decodeUtf8At(utf8, i);
        std::size_t w = cp >= 0x10000 ? 2 : 1;
        // With maxUnits 2, 'a' followed by a pair character reaches 1 + 2 = 3, so the cut falls
        // before the pair and one unit stays unused.
        if (units + w > maxUnits)
            return utf8.substr(0, at);
        units += w;
    }
    return utf8;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decoding moves a copy of the index, so begin passes a character only once it is known to
        // be a space. Text of nothing but spaces leaves begin at the end and the result empty.
        std::size_t i = begin;
        if (!isSpace(decodeUtf8At(text, i)))
            break;
        begin = i;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        // Goes back over at most three continuation bytes, the most a sequence can have, and never
        // before begin. For a trailing E3 80 80 it stops at E3, which decodes to the space U+3000.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t i = start;
        char32_t cp = decodeUtf8At(text, i);
        // If decoding from start does not finish exactly at end, the tail is not one whole
        // character, and trimming stops there.
        if (i != end || !isSpace(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters fall outside 'A' to 'Z', so UTF-8 text stays intact, and the
    // locale plays no part.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

// ---- Lower case -------------------------------------------------------------------------
//
// Plan lines are matched by their words whatever the letter case, in any script a person
// is likely to write a plan in: the simple lower-case mappings of the Latin, Greek,
// Cyrillic, Armenian and Georgian blocks and a few others.

enum class Fold { Offset, EvenUpper, OddUpper };
// A run of code points, both ends included. Offset adds a fixed distance; EvenUpper and OddUpper
// describe runs where capital and small letters alternate, and name the parity of the capitals.
// The offset field is read only for Offset.
struct CaseBlock {
    char32_t lo, hi;
    Fold fold;
    int offset;
};
// lowerOf takes the first block that contains the code point and looks no further, so blocks must
// not overlap, and an exception belongs in a gap between them: 0x178 is left out here and mapped
// in CASE_SINGLES.
constexpr CaseBlock CASE_BLOCKS[] = {
    {0x41, 0x5A, Fold::Offset, 32},        {0xC0, 0xD6, Fold::Offset, 32},
    {0xD8, 0xDE, Fold::Offset, 32},        {0x100, 0x12F, Fold::EvenUpper, 0},
    {0x132, 0x137, Fold::EvenUpper, 0},    {0x139, 0x148, Fold::OddUpper, 0},
    {0x14A, 0x177, Fold::EvenUpper, 0},    {0x179, 0x17E, Fold::OddUpper, 0},
    {0x1CD, 0x1DC, Fold::OddUpper, 0},     {0x1DE, 0x1EF, Fold::EvenUpper, 0},
    {0x1F8, 0x21F, Fold::EvenUpper, 0},    {0x222, 0x233, Fold::EvenUpper, 0},
    {0x246, 0x24F, Fold::EvenUpper, 0},    {0x370, 0x373, Fold::EvenUpper, 0},
    {0x388, 0x38A, Fold::Offset, 37},      {0x38E, 0x38F, Fold::Offset, 63},
    {0x391, 0x3A1, Fold::Offset, 32},      {0x3A3, 0x3AB, Fold::Offset, 32},
    {0x3D8, 0x3EF, Fold::EvenUpper, 0},    {0x3FD, 0x3FF, Fold::Offset, -130},
    {0x400, 0x40F, Fold::Offset, 80},      {0x410, 0x42F, Fold::Offset, 32},
    {0x460, 0x481, Fold::EvenUpper, 0},    {0x48A, 0x4BF, Fold::EvenUpper, 0},
    {0x4C1, 0x4CE, Fold::OddUpper, 0},     {0x4D0, 0x52F, Fold::EvenUpper, 0},
    {0x531, 0x556, Fold::Offset, 48},      {0x10A0, 0x10C5, Fold::Offset, 7264},
    {0x13F8, 0x13FD, Fold::Offset, -8},    {0x1C90, 0x1CBA, Fold::Offset, -3008},
    {0x1CBD, 0x1CBF, Fold::Offset, -3008}, {0x1E00, 0x1E95, Fold::EvenUpper, 0},
    {0x1EA0, 0x1EFF, Fold::EvenUpper, 0},  {0x1F08, 0x1F0F, Fold::Offset, -8},
    {0x1F18, 0x1F1D, Fold::Offset, -8},    {0x1F28, 0x1F2F, Fold::Offset, -8},
    {0x1F38, 0x1F3F, Fold::Offset, -8},    {0x1F48, 0x1F4D, Fold::Offset, -8},
    {0x1F68, 0x1F6F, Fold::Offset, -8},    {0x1F88, 0x1F8F, Fold::Offset, -8},
    {0x1F98, 0x1F9F, Fold::Offset, -8},    {0x1FA8, 0x1FAF, Fold::Offset, -8},
    {0x1FB8, 0x1FB9, Fold::Offset, -8},    {0x1FBA, 0x1FBB, Fold::Offset, -74},
    {0x1FC8, 0x1FCB, Fold::Offset, -86},   {0x1FD8, 0x1FD9, Fold::Offset, -8},
    {0x1FDA, 0x1FDB, Fold::Offset, -100},  {0x1FE8, 0x1FE9, Fold::Offset, -8},
    {0x1FEA, 0x1FEB, Fold::Offset, -112},  {0x1FF8, 0x1FF9, Fold::Offset, -128},
    {0x1FFA, 0x1FFB, Fold::Offset, -126},  {0x2160, 0x216F, Fold::Offset, 16},
    {0x24B6, 0x24CF, Fold::Offset, 26},    {0x2C00, 0x2C2F, Fold::Offset, 48},
    {0x2C80, 0x2CE3, Fold::EvenUpper, 0},  {0xA640, 0xA66D, Fold::EvenUpper, 0},
    {0xA680, 0xA69B, Fold::EvenUpper, 0},  {0xA722, 0xA72F, Fold::EvenUpper, 0},
    {0xA732, 0xA76F, Fold::EvenUpper, 0},  {0xA779, 0xA77C, Fold::OddUpper, 0},
    {0xA77E, 0xA787, Fold::EvenUpper, 0},  {0xA790, 0xA793, Fold::EvenUpper, 0},
    {0xA796, 0xA7A9, Fold::EvenUpper, 0},  {0xFF21, 0xFF3A, Fold::Offset, 32},
    {0x10400, 0x10427, Fold::Offset, 40},  {0x104B0, 0x104D3, Fold::Offset, 40},
    {0x10C80, 0x10CB2, Fold::Offset, 64},  {0x118A0, 0x118BF, Fold::Offset, 32},
    {0x16E40, 0x16E5F, Fold::Offset, 32},  {0x1E900, 0x1E921, Fold::Offset, 34},
};
// Capitals whose partner follows no run. Some pairs change the encoded length: 0x23A (two bytes)
// becomes 0x2C65 (three), and 0x212A (three bytes) becomes plain 'k'.
constexpr std::pair<char32_t, char32_t> CASE_SINGLES[] = {
    {0x178, 0xFF},    {0x181, 0x253},   {0x182, 0x183},   {0x184, 0x185},   {0x186, 0x254},
    {0x187, 0x188},   {0x189, 0x256},   {0x18A, 0x257},   {0x18B, 0x18C},   {0x18E, 0x1DD},
    {0x18F, 0x259},   {0x190, 0x25B},   {0x191, 0x192},   {0x193, 0x260},   {0x194, 0x263},
    {0x196, 0x269},   {0x197, 0x268},   {0x198, 0x199},   {0x19C, 0x26F},   {0x19D, 0x272},
    {0x19F, 0x275},   {0x1A0, 0x1A1},   {0x1A2, 0x1A3},   {0x1A4, 0x1A5},   {0x1A6, 0x280},
    {0x1A7, 0x1A8},   {0x1A9, 0x283},   {0x1AC, 0x1AD},   {0x1AE, 0x288},   {0x1AF, 0x1B0},
    {0x1B1, 0x28A},   {0x1B2, 0x28B},   {0x1B3, 0x1B4},   {0x1B5, 0x1B6},   {0x1B7, 0x292},
    {0x1B8, 0x1B9},   {0x1BC, 0x1BD},   {0x1C4, 0x1C6},   {0x1C5, 0x1C6},   {0x1C7, 0x1C9},
    {0x1C8, 0x1C9},   {0x1CA, 0x1CC},   {0x1CB, 0x1CC},   {0x1F1, 0x1F3},   {0x1F2, 0x1F3},
    {0x1F4, 0x1F5},   {0x1F6, 0x195},   {0x1F7, 0x1BF},   {0x220, 0x19E},   {0x23A, 0x2C65},
    {0x23B, 0x23C},   {0x23D, 0x19A},   {0x23E, 0x2C66},  {0x241, 0x242},   {0x243, 0x180},
    {0x244, 0x289},   {0x245, 0x28C},   {0x376, 0x377},   {0x37F, 0x3F3},   {0x386, 0x3AC},
    {0x38C, 0x3CC},   {0x3CF, 0x3D7},   {0x3F4, 0x3B8},   {0x3F7, 0x3F8},   {0x3F9, 0x3F2},
    {0x3FA, 0x3FB},   {0x4C0, 0x4CF},   {0x10C7, 0x2D27}, {0x10CD, 0x2D2D}, {0x1E9E, 0xDF},
    {0x1F59, 0x1F51}, {0x1F5B, 0x1F53}, {0x1F5D, 0x1F55}, {0x1F5F, 0x1F57}, {0x1FBC, 0x1FB3},
    {0x1FCC, 0x1FC3}, {0x1FEC, 0x1FE5}, {0x1FFC, 0x1FF3}, {0x2126, 0x3C9},  {0x212A, 0x6B},
    {0x212B, 0xE5},   {0x2132, 0x214E}, {0x2183, 0x2184}, {0x2C60, 0x2C61}, {0x2C62, 0x26B},
    {0x2C63, 0x1D7D}, {0x2C64, 0x27D},  {0x2C67, 0x2C68}, {0x2C69, 0x2C6A}, {0x2C6B, 0x2C6C},
    {0x2C6D, 0x251},  {0x2C6E, 0x271},  {0x2C6F, 0x250},  {0x2C70, 0x252},  {0x2C72, 0x2C73},
    {0x2C75, 0x2C76}, {0x2C7E, 0x23F},  {0x2C7F, 0x240},  {0xA77D, 0x1D79}, {0xA78B, 0xA78C},
    {0xA78D, 0x265},
};

char32_t lowerOf(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    for (const CaseBlock& b : CASE_BLOCKS) {
        if (c < b.lo || c > b.hi)
            continue;
        switch (b.fold) {
        case Fold::Offset:
            // The sum is done in int because some offsets are negative: 0x1C90 - 3008 = 0x10D0.
            return static_cast<char32_t>(static_cast<int>(c) + b.offset);
        case Fold::EvenUpper:
            // In such a run 0x100 becomes 0x101, while 0x101 is already small and is returned as
            // it is.
            return (c & 1) == 0 ? c + 1 : c;
        case Fold::OddUpper:
            return (c & 1) == 1 ? c + 1 : c;
        }
    }
    for (const auto& [upper, lower] : CASE_SINGLES)
        if (c == upper)
            return lower;
    return c;
}

// Appends the shortest form for the code point: 0x3C3 becomes CF 83, from 0xC0 | 0xF and 0x80 | 3.
void encode(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isCased(char32_t c) {
    // A capital shows itself by having a different lower case; small letters map to themselves and
    // need the ranges. 0xF7 is the division sign, which sits among the letters.
    return lowerOf(c) != c || (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0x24F && c != 0xF7) ||
           (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

std::string lowerCase(std::string_view text) {
    std::string out;
    // A starting size only, since lower case can take more bytes than the original.
    out.reserve(text.size());
    std::size_t i = 0;
    // Tells whether the character just before is a letter with case, which only the sigma rule
    // reads. It starts false, so a sigma that opens the text is never taken as final.
    bool afterCased = false;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            char c = static_cast<char>(byte);
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            afterCased = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            ++i;
            continue;
        }
        std::size_t at = i;
        char32_t c = decodeUtf8At(text, i);
        // A whole sequence here moves i by at least two, so a move of one marks a stray byte. It
        // is copied raw, because encode would turn a lone E9 into C3 A9.
        if (i == at + 1 && c >= 0x80) { // a stray byte stays as it was
            out += text[at];
            afterCased = false;
            continue;
        }
        if (c == 0x130) { // capital I with dot: i and a combining dot
            encode(out, 'i');
            encode(out, 0x307);
        } else if (c == 0x3A3) { // capital sigma: final form at the end of a word
            bool beforeCased = false;
            if (i < text.size()) {
                // The look-ahead uses its own index, so the next character is still converted in
                // its turn.
                std::size_t j = i;
                beforeCased = isCased(decodeUtf8At(text, j));
            }
            // The final form needs a letter before and none after: a sigma closing a word becomes
            // 0x3C2, while one standing alone becomes 0x3C3.
            encode(out, afterCased && !beforeCased ? 0x3C2 : 0x3C3);
        } else {
            encode(out, lowerOf(c));
        }
        afterCased = isCased(c);
    }
    return out;
}

} // namespace

std::string comparableText(std::string_view text) {
    // trim only narrows the view, so the outer spaces are never copied; lowerCase builds a new
    // string, so the result does not depend on the argument's lifetime.
    return lowerCase(trim(text));
}

} // namespace hourglen
