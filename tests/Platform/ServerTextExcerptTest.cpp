/*
 * Checks serverTextExcerpt, which turns arbitrary text into a short, printable quotation. A table
 * pairs inputs with the exact excerpt expected, covering trimming, control characters, ill-formed
 * UTF-8 and the length limit. A second part repeats the limit with characters made of several code
 * points. The limit counts user-perceived characters, not bytes, and the closing ellipsis counts
 * towards it.
 */
#include "Platform/ServerTextExcerpt.h"

#include "Platform/UnicodeText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vellicor {
namespace {

TEST(ServerTextExcerptTest, QuotesCleanedTrimmedTextOfAtMostAThousandCharacters) {
    struct Row {
        const char* name;
        std::string text;
        std::string excerpt;
    };
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // one character
    // Control characters turn into blanks one for one: the bell and the space after it leave two
    // spaces in "red [31m bell  del", while the DEL at the end goes with the trim. Ill-formed text
    // gives an empty excerpt, not a repaired one. Of 1001 characters 999 are kept and "…" makes
    // the thousandth.
    const std::array rows{
        Row{"short text, trimmed", "  Forbidden \n", "Forbidden"},
        Row{"line feeds and tabs stay inside", "a\n\tb", "a\n\tb"},
        Row{"terminal controls become blanks", "red\x1B[31m bell\x07 del\x7F", "red [31m bell  del"},
        Row{"carriage returns and NUL become blanks", std::string("a\rb\0c", 5), "a b c"},
        Row{"C1 controls become blanks",
            "a\xC2\x85"
            "b\xC2\x9B"
            "c",
            "a b c"},
        Row{"not UTF-8", "bad \xFF\xFE", ""},
        Row{"truncated UTF-8", "\xE4\xB8", ""},
        Row{"exactly a thousand", std::string(1000, 'x'), std::string(1000, 'x')},
        Row{"a thousand and one", std::string(1001, 'x'), std::string(999, 'x') + "…"},
        Row{"a megabyte", std::string(1 << 20, 'y'), std::string(999, 'y') + "…"},
        Row{"Chinese characters count as one each",
            [] {
                std::string text;
                for (int i = 0; i < 1200; ++i) {
                    text += "错";
                }
                return text;
            }(),
            [] {
                std::string text;
                for (int i = 0; i < 999; ++i) {
                    text += "错";
                }
                return text + "…";
            }()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(serverTextExcerpt(row.text), row.excerpt);
    }

    // Never cut inside a character of several code points.
    std::string families;
    for (int i = 0; i < 1500; ++i) {
        families += family;
    }
    const auto excerpt = serverTextExcerpt(families);
    // The 1500 families are cut to 999 plus the ellipsis, which is exactly the limit.
    EXPECT_EQ(graphemeCount(excerpt), maximumServerTextCharacters);
    EXPECT_TRUE(excerpt.ends_with(family + "…"));
}

} // namespace
} // namespace vellicor
