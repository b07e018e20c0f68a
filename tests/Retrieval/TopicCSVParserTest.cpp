/*
 * Passes short texts to TopicCSVParser and compares the returned cells exactly, for quoting, line
 * ends, blank lines and broken UTF-8.
 */
#include "Retrieval/TopicCSVParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(TopicCSVParserTest, ParsesEachLineOnItsOwn) {
    struct Case {
        const char* name;
        std::string input;
        Rows expected;
    };
    // A line break ends the row even inside quotes. In the split case the quote after "second"
    // then opens a new quoted part, so the comma behind it is text and the row is the one cell
    // "second,x".
    const Case cases[] = {
        {"empty input", "", {}},
        {"blank lines are skipped", "a,b\n\n\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"quoted comma stays in the cell", "T1,\"Deep, learning\"\n", {{"T1", "Deep, learning"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
        {"quoted line break splits the row", "T1,\"first\nsecond\",x\n", {{"T1", "first"}, {"second,x"}}},
        {"line ending in a comma ends with an empty cell", "a,\n", {{"a", ""}}},
        {"line of spaces is kept", "  \n", {{"  "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TopicCSVParser::parse(c.input), c.expected);
    }
}

TEST(TopicCSVParserTest, AllLineEndsParseAlike) {
    const Rows expected{{"topic_id", "topic_name"}, {"T1", "A"}, {"T2", "B"}};
    // The mixed breaks in the last text only add blank lines, which are skipped, so it still gives
    // three rows.
    for (const char* text : {"topic_id,topic_name\nT1,A\nT2,B\n", "topic_id,topic_name\r\nT1,A\r\nT2,B\r\n",
                             "topic_id,topic_name\rT1,A\rT2,B", "topic_id,topic_name\r\n\r\nT1,A\n\rT2,B"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TopicCSVParser::parse(text), expected);
    }
}

TEST(TopicCSVParserTest, ByteOrderMarkAndInvalidUTF8) {
    // The mark must go, or the first header cell would not equal "topic_id". The lone byte E9 is
    // not valid UTF-8 and becomes U+FFFD.
    const auto rows = TopicCSVParser::parse("\xEF\xBB\xBFtopic_id,name\nT1,Caf\xE9\n");
    EXPECT_EQ(rows, (Rows{{"topic_id", "name"}, {"T1", "Caf\xEF\xBF\xBD"}}));
}

TEST(TopicCSVParserTest, ParseLineAlwaysGivesTheLastCell) {
    EXPECT_EQ(TopicCSVParser::parseLine(""), (std::vector<std::string>{""}));
    EXPECT_EQ(TopicCSVParser::parseLine(",,"), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(TopicCSVParser::parseLine("a\"b,c\"d"), (std::vector<std::string>{"ab,cd"}));
}

} // namespace
} // namespace vellicor
