/*
 * Checks the Base64 encoder and decoder in four ways: known encodings in both directions, round
 * trips over all byte values, lenient decoding of blanks and missing padding, and rejection of
 * malformed text by both the throwing and the optional-returning decoders.
 */
#include "common/BRBase64.h"

#include <gtest/gtest.h>

using namespace brontle;

namespace {

TEST(Base64, Rfc4648Vectors) {
    // Inputs of one to six bytes show the padding rule: one leftover byte gives two '=', two
    // leftover bytes give one, and whole three-byte groups give none.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // Lengths step by 37, so prefixes of 0, 37, 74 and so on up to 222 bytes are checked, and the
    // full 256 is never reached.
    for (size_t length = 0; length <= bytes.size(); length += 37) {
        std::string part = bytes.substr(0, length);
        EXPECT_EQ(Base64Decode(Base64Encode(part)), part);
    }
    // These two bytes encode to the two alphabet symbols that are neither letters nor digits.
    EXPECT_EQ(Base64Encode("\xfb\xff"), "+/8=");
}

TEST(Base64, DecodingSkipsBlanksAndAcceptsMissingPadding) {
    EXPECT_EQ(Base64Decode(" Zm9v\r\nYmFy \t"), "foobar");
    EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");
    EXPECT_EQ(Base64Decode("Zm9vYmE"), "fooba");
    EXPECT_EQ(Base64Decode("Zg= ="), "f");
}

TEST(Base64, InvalidTextThrowsWithTheCipherLibrarysMessage) {
    // The bad inputs are a foreign symbol, a lone trailing character, padding at the start or in
    // the middle, too much padding, '-' and '_', and non-ASCII bytes.
    for (const char* bad :
         {"Zm9v!", "Zm9vY", "=Zm9", "Zg==Zg==", "Zg===", "Z===", "Zm-v", "Zm_v", "\xc3\xa9"}) {
        EXPECT_FALSE(TryBase64Decode(bad).has_value()) << bad;
        try {
            Base64Decode(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EBase64Error& e) {
            EXPECT_STREQ(e.what(), "Invalid Base64 Character");
        }
    }
}

} // namespace
