/*
 * Checks how a reader over one result row turns columns into flags, text, integers, timestamps,
 * enum values and decoded JSON. The rows are built by hand, so no database is involved. Optional
 * reads answer a missing or unusable column with no value and a flag falls back to false, while a
 * required read throws a database AppError with the message given to the reader's constructor.
 */
#include "Storage/SQLiteRowReader.h"

#include "Domain/PaperRecord.h"
#include "Domain/ReportStructure.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// A flag is the integer reading compared with 1, not a general truth test. So 1.5 is cut to 1 and
// counts as true, while 2 is false and the text "true" has no integer reading at all.
TEST(SQLiteRowReaderTest, FlagIsTrueExactlyWhenTheIntegerRuleYieldsOne) {
    struct Case {
        const char* name;
        SQLiteValue value;
        bool expected;
    };
    const Case cases[] = {
        {"integer 1", 1, true},   {"text 1", "1", true},        {"text +1", "+1", true},
        {"text 01", "01", true},  {"real 1.5", 1.5, true},      {"real 1.0", 1.0, true},
        {"integer 2", 2, false},  {"text true", "true", false}, {"null", SQLiteValue(), false},
        {"real 2.0", 2.0, false}, {"integer 0", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SQLiteRow row{{"flag", c.value}};
        EXPECT_EQ(SQLiteRowReader(row, "").flag("flag"), c.expected);
    }
    EXPECT_FALSE(SQLiteRowReader(SQLiteRow{}, "").flag("flag")); // missing column
}

TEST(SQLiteRowReaderTest, TextIntegerAndTimestampRules) {
    const SQLiteRow row{{"int", 42},
                        {"real", 3.0},
                        {"blank", "12 "},
                        {"exp", "1e3"},
                        {"trunc", 2.9},
                        {"negative", "-7"},
                        {"whole", "2024-05-01T08:30:15Z"},
                        {"fraction", "2024-05-01T08:30:15.123Z"},
                        {"null", SQLiteValue()}};
    const SQLiteRowReader reader(row, "记录不完整。");
    EXPECT_EQ(reader.text("int"), "42");
    EXPECT_EQ(reader.text("real"), "3.0");
    EXPECT_EQ(reader.text("null"), std::nullopt);
    EXPECT_EQ(reader.text("missing"), std::nullopt);
    // A trailing space spoils the whole text; the 12 in front of it is not used.
    EXPECT_EQ(reader.integer("blank"), std::nullopt);
    // Integer text may hold a sign and digits only, so this does not become 1000.
    EXPECT_EQ(reader.integer("exp"), std::nullopt);
    EXPECT_EQ(reader.integer("trunc"), 2);
    EXPECT_EQ(reader.integer("negative"), -7);
    // The optional read hides the missing fractional seconds behind an empty result. The same
    // column throws below when it is required.
    EXPECT_EQ(reader.timestamp("whole"), std::nullopt);
    EXPECT_EQ(reader.timestamp("fraction"), parseTimestamp("2024-05-01T08:30:15.123Z"));

    EXPECT_EQ(reader.requiredText("int"), "42");
    try {
        reader.requiredTimestamp("whole");
        FAIL() << "a timestamp without fractional seconds must not read";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::database);
        EXPECT_EQ(error.message(), "记录不完整。");
    }
}

TEST(SQLiteRowReaderTest, EnumerationsAndJSONColumnsNeverFailOptionalReads) {
    const SQLiteRow row{{"state", "analysis_failed"},
                        {"odd", "Analysis_Failed"},
                        {"structure", R"({"enabledModules":["short_hook"]})"},
                        {"broken", "{"}};
    const SQLiteRowReader reader(row, "");
    EXPECT_EQ(reader.enumeration<PaperState>("state"), PaperState::analysisFailed);
    // Matching is case-sensitive, so a spelling that differs only in capitals is an unknown state.
    EXPECT_EQ(reader.enumeration<PaperState>("odd"), std::nullopt);
    EXPECT_EQ(reader.json<ReportStructure>("structure")->enabledModules,
              std::vector<ReportModule>{ReportModule::shortHook});
    EXPECT_EQ(reader.json<ReportStructure>("broken"), std::nullopt);
    EXPECT_EQ(reader.json<ReportStructure>("missing"), std::nullopt);
}

TEST(SQLiteRowReaderTest, StoredJSONReaderYieldsNothingForWrongShapes) {
    EXPECT_EQ(decodeJSON<std::vector<std::string>>(""), std::nullopt);
    // This is valid JSON, yet it must not turn into a default structure.
    EXPECT_EQ(decodeJSON<ReportStructure>("null"), std::nullopt);
    // Numbers are not converted to strings, and one wrong element is enough to lose the list.
    EXPECT_EQ(decodeJSON<std::vector<std::string>>("[1, 2]"), std::nullopt);
    EXPECT_EQ(decodeJSON<std::vector<std::string>>(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
}

} // namespace
} // namespace vellicor
