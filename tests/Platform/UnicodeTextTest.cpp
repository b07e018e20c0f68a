/*
 * Checks the text helpers: trimming, counting by user-perceived character, lower-casing, UTF-8
 * repair, and the classification of single code points. The tests are mostly tables of inputs and
 * expected results and share no state. Two pairs of functions are also held against each other:
 * isBlank must agree with trimmedOrNil, and the one-byte lower-casing with the string form.
 */
#include "Platform/UnicodeText.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceAndNewlines) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // Runs of spaces inside the text stay as they are. A text of white space only gives no value,
    // not an empty string, and the ideographic and no-break spaces count as white space too.
    const Case cases[] = {
        {"  inner  phrase  \n", "inner  phrase"},
        {"\u3000全角空格\u3000", "全角空格"},
        {"\u00A0nbsp\u00A0", "nbsp"},
        {"\r\n\tline\u2028", "line"},
        {" \t\n\u3000 ", std::nullopt},
        {"", std::nullopt},
        {"x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimmedOrNil(c.text), c.expected);
        EXPECT_EQ(isBlank(c.text), !c.expected.has_value());
    }
    // An absent text stays absent, so a caller can pass an optional without testing it first.
    EXPECT_EQ(trimmedOrNil(std::optional<std::string>{}), std::nullopt);
}

TEST(UnicodeTextTest, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("abc"), 3u);
    EXPECT_EQ(graphemeCount("论文推送"), 4u);
    EXPECT_EQ(graphemeCount("e\u0301"), 1u);                                    // e + combining acute
    EXPECT_EQ(graphemeCount("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u); // family emoji
    EXPECT_EQ(graphemeCount("\U0001F1E8\U0001F1F3"), 1u);                       // flag
    // The prefix counts characters, not bytes: two characters here are "a" and "e" with its
    // accent, four bytes in all.
    EXPECT_EQ(graphemePrefix("ae\u0301bc", 2), "ae\u0301");
    // A count beyond the end gives the whole text.
    EXPECT_EQ(graphemePrefix("ab", 5), "ab");
}

TEST(UnicodeTextTest, LowerCasesWithRootRules) {
    // Root rules follow no single language: İ becomes i plus the combining dot U+0307, where
    // Turkish rules would give a plain i. The ß is already lower case and stays.
    EXPECT_EQ(lowercased("ÄBC Straße İ"), "äbc straße i\u0307");
    EXPECT_EQ(lowercased("DOI:10.1000/ABC"), "doi:10.1000/abc");
}

TEST(UnicodeTextTest, ASCIILowerCasingLeavesEveryOtherByte) {
    EXPECT_EQ(asciiLowercased("HTTPS://Example.ORG/Ä?Q=İ"), "https://example.org/Ä?q=İ");
    // The explicit length carries the view past the NUL, so the Z after it must be changed as
    // well. The byte 0xFF passes through although it is not valid UTF-8.
    EXPECT_EQ(asciiLowercased(std::string_view("A\0\xFFZ", 4)), std::string_view("a\0\xFFz", 4));
    // The byte form agrees with the text form on every byte.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        EXPECT_EQ(std::string(1, asciiLowercasedByte(c)), asciiLowercased(std::string_view(&c, 1)));
    }
    // These two characters sit right before A and right after Z in ASCII, so a range that is one
    // too wide fails here.
    EXPECT_EQ(asciiLowercasedByte('@'), '@');
    EXPECT_EQ(asciiLowercasedByte('['), '[');
}

TEST(UnicodeTextTest, RepairsIllFormedUTF8) {
    EXPECT_TRUE(isValidUTF8("中文"));
    EXPECT_FALSE(isValidUTF8("a\xC3"));
    // 0xC3 opens a two-byte sequence, but z cannot continue it. Only the broken byte is replaced
    // and z is kept.
    EXPECT_EQ(repairUTF8("a\xC3z"), "a\uFFFDz");
    // Each of the three bytes gets its own replacement character.
    EXPECT_EQ(repairUTF8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD"); // encoded surrogate
    EXPECT_EQ(repairUTF8("ok"), "ok");
}

TEST(UnicodeTextTest, FindsWhiteSpaceAndLineBreaksAnywhere) {
    // Breaks outside ASCII count as well, such as U+0085 and U+2028.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"", false},          {"eyJhbGciOi.JSUzI1NiJ9-_", false},
        {"a b", true},        {"a\tb", true},
        {"a\nb", true},       {"a\rb", true},
        {"a\u0085b", true},   {"a\u2028b", true},
        {"a\u2029b", true},   {"a\u00A0b", true},
        {"a\u3000b", true},   {"\u4E2D\u6587", false},
        {"a\xC3\x62", false}, // ill-formed, not white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(containsWhitespace(c.text), c.expected);
    }
}

TEST(UnicodeTextTest, TellsInvisibleWhiteSpaceAndWordEndingCharacters) {
    // In these rows a character belongs to one class at most. The zero width space U+200B counts
    // as invisible and not as white space, and neither the dash nor the underscore ends a word.
    const struct {
        char32_t c;
        bool invisible;
        bool whiteSpace;
        bool endsWord;
    } cases[] = {
        {U'a', false, false, false},      {U'\u4E2D', false, false, false}, // 中
        {U'\u200B', true, false, false},  {U'\u2061', true, false, false},  // function application
        {U'\u202E', true, false, false},  {U'\u2066', true, false, false},  // right-to-left override, isolate
        {U'\u180E', true, false, false},  {U'\U000E0041', true, false, false}, // tag A
        {U'\u00AD', true, false, false},  {U'\uFE0F', true, false, false}, // soft hyphen, variation selector
        {U'\u3164', true, false, false},  {U' ', false, true, false},      // Hangul filler
        {U'\u00A0', false, true, false},  {U'\u3000', false, true, false},
        {U'\u2028', false, true, false},  {U'\u3002', false, false, true}, // 。
        {U'\u300C', false, false, true},  {U'\u201C', false, false, true}, // 「 “
        {U'\uFF0C', false, false, true},  {U',', false, false, true},
        {U'\u2014', false, false, false}, {U'_', false, false, false}, // dash, connector
    };
    for (const auto& c : cases) {
        // The trace gives the code point as a number, because an invisible character would show
        // nothing.
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(isInvisibleCharacter(c.c), c.invisible);
        EXPECT_EQ(isWhiteSpaceCharacter(c.c), c.whiteSpace);
        EXPECT_EQ(isWordEndingPunctuation(c.c), c.endsWord);
    }
}

TEST(UnicodeTextTest, FindsTheASCIIThatACharacterResembles) {
    // The result is the one candidate that the character looks like, or no value. It depends on
    // the candidates given: the Cyrillic а matches in "a" but finds nothing in ":=". The two quote
    // rows list their candidates in opposite order to show that the first one is not simply taken.
    const struct {
        char32_t c;
        const char* candidates;
        std::optional<char> expected;
    } confusables[] = {
        {U'\u2236', ":=", ':'},                                 // ratio
        {U'\uA789', ":=", ':'},                                 // modifier letter colon
        {U'\u02D0', ":=", ':'},                                 // modifier letter triangular colon
        {U'\u30A0', ":=", '='},                                 // katakana-hiragana double hyphen
        {U'\u201C', "'\"", '"'},                                // “ looks like '"', not like '\''
        {U'\u2018', "\"'", '\''},        {U'\u2215', "/", '/'}, // division slash
        {U'\u0430', "a", 'a'},                                  // Cyrillic а
        {U'\u0430', ":=", std::nullopt}, {U'\u4E00', "-_", std::nullopt},
        {U'\uFE55', ":", std::nullopt}, // small colon: compatibility, not confusable
        {U':', ":", std::nullopt},      // ASCII itself
    };
    for (const auto& c : confusables) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(confusableASCIICharacter(c.c, c.candidates), c.expected);
    }
    // This relation differs from the look-alikes above: U+FE55 matched nothing there but gives ":"
    // here. The form can be longer than one character, as in "(20)", and a plain ASCII character
    // has none.
    const struct {
        char32_t c;
        std::optional<std::string> expected;
    } compatibilityForms[] = {
        {U'\uFF54', "t"},          {U'\uFF1A', ":"},          {U'\uFE55', ":"},
        {U'\u207C', "="},          {U'\u2487', "(20)"},       {U'\u2460', "1"},
        {U'\u00E9', std::nullopt}, {U'\u4E2D', std::nullopt}, {U'a', std::nullopt},
    };
    for (const auto& c : compatibilityForms) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(asciiCompatibilityForm(c.c), c.expected);
    }
}

} // namespace
} // namespace vellicor
