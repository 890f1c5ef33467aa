/*
 * Checks text measured and cut in UTF-16 units while it is stored as UTF-8, along with decoding
 * and trimming, broken bytes included.
 */
#include "domain/text.h"

#include <gtest/gtest.h>

using namespace hourglen;

namespace {

struct LengthCase {
    std::string text;
    std::size_t units;
};

TEST(TextTest, countsUtf16Units) {
    // The smiley takes four bytes but two units, a surrogate pair; é takes two bytes and one unit.
    // A byte that is not valid UTF-8 counts as one.
    const LengthCase cases[] = {
        {"", 0}, {"abc", 3}, {"café", 4}, {"日本", 2}, {"🙂", 2}, {"a🙂b", 4}, {"\xff", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(TextTest, decodesOneCharacterAndTakesAStrayByteAsItself) {
    struct Case {
        std::string text;
        char32_t point;
        std::size_t next;
    };
    const Case cases[] = {
        {"a", U'a', 1},
        {"é!", U'é', 2},
        {"€", U'€', 3},
        {"🙂", U'🙂', 4},
        {"\x80z", 0x80, 1},        // a continuation byte with nothing before it
        {"\xe2\x82", 0xE2, 1},     // a sequence cut short
        {"\xe2(\xac", 0xE2, 1},    // a sequence broken in the middle
        {"\xf8\x88\x80", 0xF8, 1}, // no such lead byte
    };
    for (const auto& c : cases) {
        // The index is moved past what was read: by the whole character, or by one byte when the
        // sequence is broken, so a loop over bad text still advances.
        std::size_t i = 0;
        EXPECT_EQ(decodeUtf8At(c.text, i), c.point) << c.text;
        EXPECT_EQ(i, c.next) << c.text;
    }
}

TEST(TextTest, cutsWithoutSplittingACharacter) {
    EXPECT_EQ(cutUtf16("abcdef", 3), "abc");
    EXPECT_EQ(cutUtf16("ab🙂", 3), "ab"); // the pair would need units 3 and 4
    EXPECT_EQ(cutUtf16("ab🙂", 4), "ab🙂");
    EXPECT_EQ(cutUtf16("éé", 1), "é");
    EXPECT_EQ(cutUtf16("short", 100), "short");
}

TEST(TextTest, trimsUnicodeSpace) {
    EXPECT_EQ(trim("  a b \t\n"), "a b");
    // A no-break space and an em space, each several bytes long.
    EXPECT_EQ(trim("\u00a0name\u2003"), "name");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("é"), "é");
}

} // namespace
