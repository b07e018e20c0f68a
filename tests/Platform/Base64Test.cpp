/*
 * Checks Base64 in its standard and URL forms, with fixed pairs in both directions and round trips
 * over every byte value. The two decoders differ in strictness: the standard one insists on full
 * padding and its own alphabet, while the URL one takes text with or without padding. Both report
 * refused text as nullopt, which stays distinct from the empty string that empty text decodes to.
 */
#include "Platform/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

// The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, hence "+/+/". Inputs with zero
// bytes need an explicit length, or the string would end at the first zero.
TEST(Base64Test, StandardAlphabetWithPadding) {
    // RFC 4648 section 10, plus bytes that use "+" and "/".
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(base64Encoded(c.input), c.expected);
    }
}

TEST(Base64Test, LongInputHasNoLineBreaks) {
    const std::string input(10'000'000, 'x'); // spans several encoding pieces
    const std::string encoded = base64Encoded(input);
    // Three bytes become four characters, rounded up: 10,000,002 / 3 * 4 = 13,333,336. Padding or
    // line breaks between the pieces would make the text longer.
    EXPECT_EQ(encoded.size(), (input.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.substr(0, 8), "eHh4eHh4");
    // 10,000,000 is 3 * 3,333,333 + 1, so a single "x" is left for the last group and needs two
    // padding characters.
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "eA==");
}

TEST(Base64Test, DecodesStrictlyAndRoundTrips) {
    const struct {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"", std::string()},
        {"Zg==", std::string("f")},
        {"Zm8=", std::string("fo")},
        {"Zm9vYmFy", std::string("foobar")},
        {"+/+/", std::string("\xFB\xFF\xBF", 3)},
        {"Zg", std::nullopt},       // length not a multiple of four
        {"Zg=", std::nullopt},      // padding incomplete
        {"Z===", std::nullopt},     // a final group of one character
        {"====", std::nullopt},     // padding alone
        {"Zg==Zg==", std::nullopt}, // padding inside
        {"Zm9v\nYmFy", std::nullopt},
        {"Zm9-", std::nullopt}, // the URL alphabet is not the standard one
        {"Zm9\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Decoded(c.text), c.expected);
    }
    // 256 bytes leave one over after 85 groups of three, so the round trips also cover a short
    // last group, padded in the first form and unpadded in the second.
    std::string everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    EXPECT_EQ(base64Decoded(base64Encoded(everyByte)), everyByte);
    EXPECT_EQ(base64URLDecoded(base64URLEncoded(everyByte)), everyByte);
}

TEST(Base64Test, URLFormHasNoPaddingAndItsOwnAlphabet) {
    EXPECT_EQ(base64URLEncoded(std::string("\xFB\xFF\xBF", 3)), "-_-_");
    EXPECT_EQ(base64URLEncoded("f"), "Zg");
    EXPECT_EQ(base64URLEncoded("fo"), "Zm8");
    // The URL decoder also accepts "+" for the value 62, so "Zm+v" gives the bytes 66 6F AF, but
    // "*" and padding in the middle are refused.
    const struct {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"-_-_", std::string("\xFB\xFF\xBF", 3)},
        {"Zg", std::string("f")},
        {"Zg==", std::string("f")}, // written with its padding
        {"Zm8", std::string("fo")},
        {"Z", std::nullopt},     // one character cannot hold a byte
        {"Zm9vY", std::nullopt}, // nor can the last group of five
        {"Zm+v", std::string("f\x6F\xAF", 3)},
        {"Zm*v", std::nullopt},
        {"Zg=Zg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64URLDecoded(c.text), c.expected);
    }
}

} // namespace
} // namespace vellicor
