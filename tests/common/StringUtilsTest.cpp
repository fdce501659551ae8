#include "common/BRStringUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <vector>

using namespace brontle;

namespace {

TEST(StringUtils, JoinIntegersForInLists) {
    EXPECT_EQ(JoinIntegers(std::vector<int>{}), "");
    EXPECT_EQ(JoinIntegers(std::vector<int>{7}), "7");
    EXPECT_EQ(JoinIntegers(std::vector<int>{3, -1, 12}), "3, -1, 12");
    EXPECT_EQ(JoinIntegers(std::vector<std::int64_t>{INT64_MAX, 0}, ","), "9223372036854775807,0");
    EXPECT_EQ(JoinIntegers(std::list<long>{1, 2}, " OR "), "1 OR 2");
}

TEST(StringUtils, IntegerMembership) {
    std::vector<int> values{5, 9, 5, 2};
    EXPECT_EQ(IndexOfInteger(values, 5), 0);
    EXPECT_EQ(IndexOfInteger(values, 2), 3);
    EXPECT_EQ(IndexOfInteger(values, 4), -1);
    EXPECT_TRUE(ContainsInteger(values, 9));
    EXPECT_FALSE(ContainsInteger(std::vector<int>{}, 0));
    // Values compare by number, not by bit pattern, across types.
    EXPECT_FALSE(ContainsInteger(std::vector<unsigned>{4294967295u}, -1));
    EXPECT_TRUE(ContainsInteger(std::vector<std::int64_t>{1LL << 40}, 1LL << 40));
}

TEST(StringUtils, Md5HexOfUtf8Bytes) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"http://example.com/feed.xml", "F0D698E1C0C7EAE9015B3C9C7DFE0167"},
        {"\xC3\xA9", "66DDCD97CFDEABB2F6FB8A999B4BC76F"}, // "é"
    };
    for (const auto& [text, hex] : table)
        EXPECT_EQ(Md5Hex(text), hex) << text;
    EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), Md5Hex(std::string("a\0b", 3)));
    EXPECT_NE(Md5Hex(std::string("a\0b", 3)), Md5Hex("a"));
}

TEST(StringUtils, ContainsTextIgnoreCase) {
    std::vector<std::string> values{"Alpha", "beta", ""};
    EXPECT_TRUE(ContainsTextIgnoreCase(values, "ALPHA"));
    EXPECT_TRUE(ContainsTextIgnoreCase(values, "Beta"));
    EXPECT_TRUE(ContainsTextIgnoreCase(values, ""));
    EXPECT_FALSE(ContainsTextIgnoreCase(values, "alph"));
    EXPECT_FALSE(ContainsTextIgnoreCase({}, "x"));
}

// Only ASCII letters fold: "É" and "é" stay different, as in every locale-free comparison here.
TEST(StringUtils, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(StartsWithTextIgnoreCase("FEED://example.org", "feed://"));
    EXPECT_FALSE(StartsWithTextIgnoreCase("fee", "feed"));
    EXPECT_TRUE(StartsWithTextIgnoreCase("anything", ""));
    EXPECT_EQ(AsciiLowerCase("MiXeD 42 \xC3\x89"), "mixed 42 \xC3\x89");
    EXPECT_FALSE(SameTextIgnoreCase("\xC3\x89", "\xC3\xA9"));
}

TEST(StringUtils, LastPosIsOneBased) {
    EXPECT_EQ(LastPos("/", "a/b/c"), 4u);
    EXPECT_EQ(LastPos("ab", "abab"), 3u);
    EXPECT_EQ(LastPos("a", "a"), 1u);
    EXPECT_EQ(LastPos("x", "abc"), 0u);
    EXPECT_EQ(LastPos("abcd", "abc"), 0u);
    EXPECT_EQ(LastPos("", "abc"), 0u);
}

TEST(StringUtils, LastSegment) {
    EXPECT_EQ(LastSegment("http://h/a/feed.xml"), "feed.xml");
    EXPECT_EQ(LastSegment("http://h/a/"), "");
    EXPECT_EQ(LastSegment("feed.xml"), "feed.xml");
    EXPECT_EQ(LastSegment(""), "");
}

TEST(StringUtils, ReplaceAllGoesLeftToRightAndNeverRescansWhatItWrote) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        {"a&amp;b&amp;", "&amp;", "&", "a&b&"},
        {"aaaa", "aa", "a", "aa"},  // non-overlapping, left to right
        {"abc", "b", "bb", "abbc"}, // the replacement is not searched again
        {"abc", "", "x", "abc"},    // an empty pattern changes nothing
        {"abc", "z", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from;
    }
}

TEST(StringUtils, AppendUtf8CoversEveryLengthAndReplacesWhatNoTextHolds) {
    const std::pair<std::uint32_t, std::string> cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0, "\xEF\xBF\xBD"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [codePoint, utf8] : cases) {
        std::string out = "x";
        AppendUtf8(out, codePoint);
        EXPECT_EQ(out, "x" + utf8) << std::hex << codePoint;
    }
}

} // namespace
