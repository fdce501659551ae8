/*
 * Tests how the command-line classifier turns arguments into a hand-off code and an argument. It
 * also covers stripping the feed scheme prefix, encoding and decoding of the hand-off message, and
 * parsing of the entry arguments.
 */
#include "app/BRCommandLine.h"
#include "app/ReaderEntry.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(ClassifyCommandLine, SwitchesAndArguments) {
    struct Case {
        std::vector<std::string> args;
        TCommandCode code;
        std::string argument;
    };
    // A known switch first, then at most one argument; any other first word brings the window to
    // the front with an empty argument.
    const Case cases[] = {
        {{}, TCommandCode::BringToFront, ""},
        {{"/s", "http://a/rss"}, TCommandCode::Subscribe, "http://a/rss"},
        {{"/subscribe", "x"}, TCommandCode::Subscribe, "x"},
        {{"/s"}, TCommandCode::Subscribe, ""},
        {{"/S", "http://a/rss"}, TCommandCode::BringToFront, ""}, // switches are case-sensitive
        {{"/u", "p"}, TCommandCode::UrlSubscribe, "p"},
        {{"/urlsubscribe", "p"}, TCommandCode::UrlSubscribe, "p"},
        {{"/w", "aGk="}, TCommandCode::WeblogThis, "aGk="},
        {{"/weblogthis", "aGk="}, TCommandCode::WeblogThis, "aGk="},
        {{"/e", "m"}, TCommandCode::EmailThis, "m"},
        {{"/emailthis", "m"}, TCommandCode::EmailThis, "m"},
        {{"http://a/rss"}, TCommandCode::BringToFront, ""},
        {{"/s", "first", "ignored"}, TCommandCode::Subscribe, "first"},
    };
    for (const Case& c : cases) {
        THandOff h = ClassifyCommandLine(c.args);
        EXPECT_EQ(h.code, c.code) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(h.argument, c.argument);
    }
}

TEST(ClassifyCommandLine, LongArgumentIsCutWithoutSplittingACharacter) {
    // 1500 ASCII bytes are cut to 999.
    EXPECT_EQ(ClassifyCommandLine({"/s", std::string(1500, 'a')}).argument, std::string(999, 'a'));
    // 998 ASCII bytes and a two-byte character: the character does not fit and goes whole.
    std::string text = std::string(998, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(ClassifyCommandLine({"/s", text}).argument, std::string(998, 'a'));
}

TEST(StripFeedScheme, PrefixIgnoresCaseAndRemovesByLength) {
    // Only a leading prefix is removed, so a later "feed:" and the bare word "feed" stay as they
    // are.
    const std::pair<std::string, std::string> cases[] = {
        {"feed://example.org/rss.xml", "example.org/rss.xml"},
        {"FEED://example.org/rss.xml", "example.org/rss.xml"},
        {"feed:https://example.org/atom", "https://example.org/atom"},
        {"Feed:http://x", "http://x"},
        {"http://example.org/feed:1", "http://example.org/feed:1"},
        {"", ""},
        {"feed", "feed"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripFeedScheme(in), out) << in;
}

TEST(HandOffMessage, RoundTripPartialAndMalformed) {
    THandOff sent{TCommandCode::WeblogThis, "aGVsbG8="};
    std::string bytes = EncodeHandOff(sent);
    bool malformed = true;
    // Decoding what was encoded gives back the same code and argument and clears the malformed
    // flag.
    EXPECT_EQ(DecodeHandOff(bytes, malformed), sent);
    EXPECT_FALSE(malformed);
    // Every proper prefix is "not yet", never an error.
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(DecodeHandOff(bytes.substr(0, n), malformed).has_value());
        EXPECT_FALSE(malformed) << n;
    }
    // A length beyond the limit, a high code byte, or bytes after the message are refused.
    std::string tooLong = std::string("\x02\x03\xE8", 3); // 1000 bytes announced
    DecodeHandOff(tooLong, malformed);
    EXPECT_TRUE(malformed);
    DecodeHandOff(std::string("\x82\x00\x00", 3), malformed);
    EXPECT_TRUE(malformed);
    // A single byte after a complete message makes the whole input malformed.
    DecodeHandOff(bytes + "x", malformed);
    EXPECT_TRUE(malformed);
    // An unknown code brings the window to the front, like an unknown switch.
    auto unknown = DecodeHandOff(std::string("\x09\x00\x00", 3), malformed);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->code, TCommandCode::BringToFront);
}

TEST(ReaderEntry, DeveloperSwitchesAreNotUserArguments) {
    const char* argv[] = {"brontle-reader", "--screenshot", "/tmp/x.png", "/s", "http://a"};
    // The function takes a mutable argv, so the constant array is cast.
    TEntryOptions o = ParseEntryArguments(5, const_cast<char**>(argv));
    EXPECT_TRUE(o.quitAfterStart);
    EXPECT_EQ(o.screenshotPath, "/tmp/x.png");
    // Only the words after the developer switch and its path remain, in their order.
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"/s", "http://a"}));
}

TEST(ReaderEntry, OptimisationOfferedAboveFiveMillionBytesOnceTheIntervalPassed) {
    // Exactly 5,000,000 bytes is not above the limit, so it is not due.
    EXPECT_FALSE(OptimisationDue(5'000'000, 100.0, 10.0, 30));
    EXPECT_TRUE(OptimisationDue(5'000'001, 100.0, 10.0, 30));
    // 40.0 minus 10.0 gives 30, equal to the interval and not past it; with 40.1 the gap is 30.1,
    // so it is due.
    EXPECT_FALSE(OptimisationDue(5'000'001, 40.0, 10.0, 30)); // exactly at the interval
    EXPECT_TRUE(OptimisationDue(5'000'001, 40.1, 10.0, 30));
}

} // namespace
} // namespace brontle
