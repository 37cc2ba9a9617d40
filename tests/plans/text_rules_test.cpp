/*
 * Tests the text rules: is_trim_space accepts exactly 29 code points, trim_text removes them only
 * at the ends and never cuts into bytes that are not valid UTF-8, and is_blank agrees with both.
 * is_valid_utf8 and decode_utf8 accept only shortest-form lead bytes followed by proper
 * continuation bytes. utf8_prefix_length turns a character count into a byte count, counting each
 * stray byte as one character. The local utf8 helper encodes single code points for these checks.
 */
#include "plans/text_rules.h"

#include <gtest/gtest.h>

#include <string>

using tovalo::is_trim_space;
using tovalo::trim_text;

namespace {
// Encodes one code point in 1 to 4 bytes by its range; U+3000, for example, is below 0x10000 and
// becomes E3 80 80.
std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}
} // namespace

TEST(TrimRule, ExactlyTheTwentyNineCharactersAreWhiteSpace)
{
    const char32_t listed[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                               0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                               0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                               0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    static_assert(std::size(listed) == 29);
    int count = 0;
    // Every code point up to U+10FFFF is tried, so any extra white space character would raise the
    // count above 29.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        count += is_trim_space(c) ? 1 : 0;
    EXPECT_EQ(count, 29);
    for (char32_t c : listed) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(is_trim_space(c));
        // The same character in the middle must survive; only the two ends are trimmed.
        const std::string text = utf8(c) + "a" + utf8(c) + "b" + utf8(c);
        EXPECT_EQ(trim_text(text), "a" + utf8(c) + "b");
    }
}

TEST(TrimRule, TrimsOnlyTheEnds)
{
    struct Case {
        std::string input, expected;
    };
    // U+200B, U+FEFF, U+180E, NUL and DEL are not among the 29 and stay, and a partial sequence at
    // the end blocks trimming behind it.
    const Case cases[] = {
        {"  买牛奶  ", "买牛奶"},
        {"\t\u3000 a b\n c \u3000\r\n", "a b\n c"},
        {"\u200b x \u200b", "\u200b x \u200b"}, // zero width space is not white space
        {"\ufeffx\ufeff", "\ufeffx\ufeff"},
        {"\u180e x", "\u180e x"},
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
        {"\x7f y \x7f", "\x7f y \x7f"},
        {" \U0001F600 ", "\U0001F600"},
        {"", ""},
        {" \t\u3000\u2028 ", ""},
        {"\xff a \xff", "\xff a \xff"}, // invalid UTF-8 is never cut into
        {" a \xe3\x80", "a \xe3\x80"},  // a truncated sequence at the end stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(trim_text(c.input), c.expected);
    }
    // is_blank holds for white space only, and zero width space is not white space.
    EXPECT_TRUE(tovalo::is_blank(" \u3000\t"));
    EXPECT_FALSE(tovalo::is_blank("\u200b"));
}

TEST(Utf8Rule, OnlyTheLeadsOfShortestFormsBelowU110000StartACharacter)
{
    // Each lead byte followed by continuation bytes that suit it where it is valid.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        SCOPED_TRACE(testing::Message() << std::hex << lead);
        // 80 to BF are continuation bytes, C0 and C1 only give overlong forms, and F5 and up would
        // go past U+10FFFF.
        const bool valid = lead >= 0xC2 && lead <= 0xF4;
        // A lead from F0 takes 4 bytes and one from E0 takes 3; E4, for example, gives 3.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::string text(1, static_cast<char>(lead));
        // E0 and F0 take their second byte from A0 and 90 up; 80 suits every other lead.
        text += lead == 0xE0 ? '\xA0' : lead == 0xF0 ? '\x90' : '\x80';
        text.append(length - 2, '\x80');
        EXPECT_EQ(tovalo::is_valid_utf8(text), valid);
        // A decoded length of 0 means no character starts here.
        EXPECT_EQ(tovalo::decode_utf8(text, 0).length, valid ? length : 0u);
    }
}

TEST(Utf8Rule, EveryByteAfterTheLeadMustBeAContinuationByte)
{
    // Well-formed characters of two, three and four bytes.
    for (const std::string valid : {"\xC3\xA9", "\xE4\xB9\xB0", "\xF0\x9F\x98\x80"}) {
        ASSERT_TRUE(tovalo::is_valid_utf8(valid));
        for (std::size_t position = 1; position < valid.size(); ++position) {
            // An ASCII letter, leads of each length and a byte never in UTF-8.
            for (const char bad : {'A', '\xC3', '\xE4', '\xF0', '\xFF'}) {
                SCOPED_TRACE(testing::Message()
                             << valid.size() << " bytes, position " << position << ", byte "
                             << std::hex << (static_cast<unsigned>(bad) & 0xFF));
                std::string text = valid;
                text[position] = bad;
                EXPECT_EQ(tovalo::decode_utf8(text, 0).length, 0u);
                // A trailing "x" confirms the damage is caught in the middle of text and not only
                // at its end.
                EXPECT_FALSE(tovalo::is_valid_utf8(text + "x"));
            }
            SCOPED_TRACE(testing::Message() << "cut after " << position << " bytes");
            // A sequence cut short is invalid on its own.
            EXPECT_FALSE(tovalo::is_valid_utf8(valid.substr(0, position)));
        }
    }
}

TEST(Utf8Rule, APrefixOfSomeCharactersEndsBetweenTwoOfThem)
{
    struct Case {
        std::string text;
        std::size_t characters, bytes;
    };
    // "买牛奶" takes 3 bytes per character, so 2 characters are 6 bytes; "a", a 4-byte emoji and "b"
    // take 1 + 4 = 5 bytes for 2 characters.
    const Case cases[] = {
        {"", 3, 0},
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"买牛奶", 2, 6},
        {"a\U0001F600b", 2, 5},
        {"买牛奶", 0, 0},
        {"\xff\xfe"
         "a",
         2, 2}, // bytes that are no UTF-8 count one each
        {"\xe4\xb9"
         "a",
         1, 1}, // a cut-off sequence: its first byte alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(tovalo::utf8_prefix_length(c.text, c.characters), c.bytes);
    }
}
