#include "Retrieval/ISSNParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

TEST(ISSNParserTest, ChecksShapeAndCheckDigit) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"0317-8471", true},  {"2434-561X", true},   {"2434-561x", true},  {"12345679", true},
        {"1234-5679", true},  {"0028-0836", true},   {"1476-4687", true},  {"0000-0000", true},
        {"2434-5612", false}, {"0317-8472", false},  {"0317 8471", false}, {" 0317-8471", false},
        {"0317-847", false},  {"0317-84711", false}, {"X317-8471", false}, {"031A-8471", false},
        {"", false},          {"----", false},       {"0317--8471", true}, {"０３１７８４７１", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ISSNParser::isValid(c.text), c.valid);
    }
}

TEST(ISSNParserTest, NormalisesCatalogueCellsWithoutCheckingTheDigit) {
    struct Case {
        const char* cell;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"0317-8471", "0317-8471"},
        {"0317 8471", "0317-8471"},
        {" 2434561x ", "2434-561X"},
        {"2434-5612", "2434-5612"},
        {"N/A", std::nullopt},
        {"", std::nullopt},
        {"1234-56789", std::nullopt},
        {"abcd-efgh", "ABCD-EFGH"},
        // Ill-formed UTF-8 counts as U+FFFD and is cut at a character boundary.
        {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD-\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"031\xE4\xB8-8471", "031\uFFFD-8471"},
        {"0317\xC3-8471", std::nullopt},
        {"\xF0\x9F\x98", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ISSNParser::normalized(c.cell), c.expected);
    }
}

} // namespace
} // namespace vellicor
