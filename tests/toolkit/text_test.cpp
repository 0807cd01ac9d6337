/*
 * Checks the conversions between CP932, UTF-8 and UTF-32, and the formatting and parsing of
 * grouped integers. Decoding replaces what it cannot read with U+FFFD, while encoding to CP932
 * refuses the whole text. The table-driven tests print the row's text when one fails.
 */
#include <gtest/gtest.h>

#include "platform/text.h"
#include "toolkit/number_text.h"

namespace {

using platform::Cp932ToU32;
using platform::U32ToUtf8;
using platform::Utf8ToCp932;
using platform::Utf8ToU32;

TEST(Cp932, RepliesDecodeToTheirCharacters) {
    struct Row {
        std::string bytes;
        std::string utf8;
    };
    const Row rows[] = {
        {"OK", "OK"},
        {"\xB1\xB2\xB3", "ｱｲｳ"},                 // half-width katakana, one byte each
        {"\x83\x82\x81\x5B\x83\x68", "モード"},   // double-byte
        {"A\x81", "A\xEF\xBF\xBD"},             // a lead byte without its trail
        {"\xA0", "\xEF\xBF\xBD"},               // no character in CP932
    };
    for (const Row& row : rows) EXPECT_EQ(U32ToUtf8(Cp932ToU32(row.bytes)), row.utf8) << row.utf8;
}

TEST(Cp932, TypedTextEncodesOrIsRefused) {
    EXPECT_EQ(Utf8ToCp932("!1 IA1"), "!1 IA1");
    EXPECT_EQ(Utf8ToCp932("ﾃｽﾄ"), "\xC3\xBD\xC4");
    EXPECT_EQ(Utf8ToCp932("モード"), "\x83\x82\x81\x5B\x83\x68");
    // An empty text encodes successfully to an empty string, which differs from the false result
    // of a refusal.
    EXPECT_EQ(Utf8ToCp932(""), "");
    EXPECT_FALSE(Utf8ToCp932("A\xF0\x9F\x98\x80"));  // an emoji has no CP932 form
    EXPECT_FALSE(Utf8ToCp932("\xC3\xA9t\xC3\xA9"));  // nor has é
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit after it, so an unsplit b
    // would become part of \xFF.
    EXPECT_EQ(Utf8ToU32("a\xFF" "b"), U"a\uFFFDb");
    EXPECT_EQ(Utf8ToU32("\xC0\xAF"), U"\uFFFD\uFFFD");  // overlong
    // Seven half-width characters, three of them voiced marks, and two kanji make 9.
    EXPECT_EQ(Utf8ToU32("ﾃﾞﾊﾞｯｸﾞ画面").size(), 9u);  // voiced marks are characters of their own
    EXPECT_EQ(U32ToUtf8(Utf8ToU32("バージョン情報")), "バージョン情報");
}

TEST(GroupedNumbers, FormatWithTheSeparator) {
    struct Row {
        int value;
        const char* text;
    };
    // INT32_MIN has no positive counterpart in an int, so negating before formatting would
    // overflow; -999 shows that the sign gets no separator after it.
    const Row rows[] = {{0, "0"},         {7, "7"},          {999, "999"},   {1000, "1,000"},
                        {2048, "2,048"},  {65535, "65,535"}, {-2048, "-2,048"}, {-999, "-999"},
                        {INT32_MIN, "-2,147,483,648"}, {1234567, "1,234,567"}};
    for (const Row& row : rows) EXPECT_EQ(toolkit::FormatGrouped(row.value, ","), row.text);
    EXPECT_EQ(toolkit::FormatGrouped(2400, "."), "2.400");
}

TEST(GroupedNumbers, ParseGroupedOrPlain) {
    struct Row {
        const char* text;
        std::optional<int> value;
    };
    // Blanks around the number pass, but a leading separator does not. 2147483648 is one past
    // INT32_MAX and must yield nothing, not a wrapped value.
    const Row rows[] = {
        {"2,048", 2048}, {"2048", 2048}, {" 300 ", 300},  {"-2,048", -2048}, {"0", 0},
        {"", std::nullopt}, {"abc", std::nullopt}, {"12a", std::nullopt}, {"-", std::nullopt},
        {",100", std::nullopt}, {"1.5", std::nullopt}, {"99999999999", std::nullopt},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(toolkit::ParseGrouped(row.text, ","), row.value) << '"' << row.text << '"';
}

}  // namespace
