/*
 * Checks how CSV text becomes rows of string cells, comparing parsed rows with expected ones. The
 * cases cover quoting, the three kinds of line end, the byte order mark and broken UTF-8.
 * Malformed input here still yields rows instead of an error.
 */
#include "Retrieval/CSVParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(CSVParserTest, ParsesQuotedAndPlainCells) {
    struct Case {
        const char* name;
        std::string input;
        Rows expected;
    };
    // A line end closes a row without opening another, so "a\rb\r" gives two rows, but an empty
    // line counts as a row with one empty cell. A quote inside a cell also starts quoted text: in
    // ab"c,d"e the comma is data and the result is the single cell abc,de.
    const Case cases[] = {
        {"empty input", "", {}},
        {"plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"comma inside quotes", "\"Smith, J.\",x\n", {{"Smith, J.", "x"}}},
        {"doubled quote", "\"The \"\"New\"\" Review\",y\n", {{"The \"New\" Review", "y"}}},
        {"line break inside quotes", "\"Line one\nLine two\",z\n", {{"Line one\nLine two", "z"}}},
        {"CR LF inside quotes is kept", "\"a\r\nb\"\r\n", {{"a\r\nb"}}},
        {"quote in the middle of a cell", "ab\"c,d\"e\n", {{"abc,de"}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"empty line", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"trailing comma at the end of the text", "a,", {{"a", ""}}},
        {"lone CR ends a row", "a\rb\r", {{"a"}, {"b"}}},
        {"a last row of one quoted empty cell", "a\n\"\"", {{"a"}, {""}}},
        {"a quoted empty cell alone", "\"\"", {{""}}},
        {"a quote left open at the end", "a\n\"", {{"a"}, {""}}},
        {"quoted empty cells before a line end", "\"\",\"\"\r\n", {{"", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSVParser::parse(c.input), c.expected);
    }
}

TEST(CSVParserTest, CRLFFileParsesLikeLFFile) {
    const std::string lf = "Journal title,ISSN\n\"A, B\",0317-8471\nC,2434-561X\n";
    std::string crlf;
    for (const char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(CSVParser::parse(crlf), CSVParser::parse(lf));
    // Guards against both parses being wrong in the same way: one heading row and two data rows.
    EXPECT_EQ(CSVParser::parse(lf).size(), 3u);
}

TEST(CSVParserTest, ByteOrderMarkIsRemovedFromTheFirstCellOnly) {
    const auto rows = CSVParser::parse("\xEF\xBB\xBFJournal title,ISSN\n\xEF\xBB\xBFx,y\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "Journal title");
    // Past the start of the text the same three bytes are ordinary cell content.
    EXPECT_EQ(rows[1][0], "\xEF\xBB\xBFx");
}

TEST(CSVParserTest, InvalidUTF8IsRepairedNotRejected) {
    const auto rows = CSVParser::parse("Caf\xC3,\"R\xFFview\"\n");
    ASSERT_EQ(rows.size(), 1u);
    // Each invalid byte turns into U+FFFD, the bytes EF BF BD. C3 announces a second byte, but the
    // comma after it must survive as a separator.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Caf\xEF\xBF\xBD", "R\xEF\xBF\xBDview"}));
}

TEST(CSVParserTest, MultiByteTextPassesThrough) {
    EXPECT_EQ(CSVParser::parse("\"社会科学，文献\",Économie\n"), (Rows{{"社会科学，文献", "Économie"}}));
}

} // namespace
} // namespace vellicor
