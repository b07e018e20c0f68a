/*
 * Checks how sanitizedExcerpt turns free text into a short single-line excerpt of at most 240
 * user-perceived characters. Table rows give an input and the exact text expected back, covering
 * line breaks, trimming, the cut and malformed UTF-8. A separate long body then checks the cut
 * across line ends and confirms the length with graphemeCount.
 */
#include "Domain/SanitizedExcerpt.h"

#include "Platform/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(SanitizedExcerptTest, LinesBecomeBlanksAndTheTextIsTrimmedAndCutOnCharacters) {
    // Three emoji joined by zero-width joiners: 18 bytes but one character, so a cut by bytes or
    // code points would split it.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 👨‍👩‍👧
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                   // 👍🏽
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Rows with 239 letters put the next item exactly at the 240th place. With " \n yz" that item
    // is a blank, so trimming after the cut leaves 239.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"blank", " \t\r\n\u3000 ", ""},
        {"CRLF and LF become one blank each", "  a\r\nb\nc\n\nd  ", "a b c  d"},
        {"lone CR and tabs stay", "a\rb\tc", "a\rb\tc"},
        {"exactly the limit stays whole", repeated("中", 240), repeated("中", 240)},
        {"CJK beyond the limit is cut after 240 characters", repeated("中", 240) + "尾巴",
         repeated("中", 240)},
        {"an emoji sequence at the cut is kept whole", repeated("a", 239) + family + "b",
         repeated("a", 239) + family},
        {"a modified emoji at the cut is kept whole", repeated("b", 239) + thumb + thumb,
         repeated("b", 239) + thumb},
        {"the cut end is trimmed again", repeated("x", 239) + " \n yz", repeated("x", 239)},
        {"not UTF-8", "abc\xFF\xFE", ""},
        {"a truncated multi-byte character", "abc\xE4\xB8", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sanitizedExcerpt(row.text), row.expected);
    }
}

TEST(SanitizedExcerptTest, ALongBodyOnFiveLinesKeepsItsFirst240Characters) {
    std::string body;
    std::string expected;
    for (int line = 0; line < 5; ++line) {
        const std::string text = repeated(std::string(1, static_cast<char>('a' + line)), 199);
        body += text + "\n";
        expected += text + " ";
    }
    // Five lines of 199 letters plus a newline. The excerpt is 199 a's, one blank and 40 b's.
    ASSERT_EQ(body.size(), 1000u);
    const std::string excerpt = sanitizedExcerpt(body);
    EXPECT_EQ(excerpt, expected.substr(0, 240));
    EXPECT_EQ(graphemeCount(excerpt), 240u);
}

} // namespace
} // namespace vellicor
