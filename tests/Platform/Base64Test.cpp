#include "Platform/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace vellicor {
namespace {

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
    EXPECT_EQ(encoded.size(), (input.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.substr(0, 8), "eHh4eHh4");
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "eA==");
}

} // namespace
} // namespace vellicor
