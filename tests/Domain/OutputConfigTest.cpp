#include "Domain/OutputConfig.h"

#include "Domain/MarkdownOutputSettings.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

const Date sampleDate = *parseTimestamp("2024-05-01T08:30:15.123Z");

TEST(OutputConfigTest, NotionPlaceholder) {
    const auto config =
        OutputConfig::notionPlaceholder("WF-1", false, sampleDate, [] { return std::string("NEW-ID"); });
    EXPECT_EQ(config.id, "NEW-ID");
    EXPECT_EQ(config.workflowID, "WF-1");
    EXPECT_EQ(config.kind, OutputKind::notion);
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(config.createdAt, sampleDate);
    EXPECT_EQ(config.updatedAt, sampleDate);
    EXPECT_EQ(config.configJSON.find("targetURL"), std::string::npos);
    EXPECT_EQ(config.decodeNotionSettings(), NotionOutputSettings{});

    // The default id is a new upper-case UUID.
    const auto generated = OutputConfig::notionPlaceholder("WF-1", true, sampleDate);
    EXPECT_EQ(generated.id.size(), 36u);
    EXPECT_NE(generated.id, OutputConfig::notionPlaceholder("WF-1", true, sampleDate).id);
}

TEST(OutputConfigTest, DecodeNotionSettingsNeverFails) {
    OutputConfig config;
    for (const char* text :
         {"", "not json", "[1]", R"({"targetType": "PAGE"})", R"({"databaseID": false})"}) {
        SCOPED_TRACE(text);
        config.configJSON = text;
        EXPECT_EQ(config.decodeNotionSettings(), NotionOutputSettings{});
    }
    config.configJSON = R"({"databaseID":"abc","targetName":"库"})";
    EXPECT_EQ(config.decodeNotionSettings().databaseID, "abc");
}

TEST(OutputConfigTest, JSONForm) {
    const OutputConfig config{"ID-1",
                              "WF-1",
                              OutputKind::printer,
                              true,
                              encodeJSON(PrinterOutputSettings{"HP", "iso-a4", true, 2}),
                              sampleDate,
                              sampleDate};
    const auto json = toJSON(config);
    EXPECT_EQ(json, Json::parse(R"({"id": "ID-1", "workflowID": "WF-1", "kind": "printer", "enabled": true,
        "configJSON": "{\"copies\":2,\"duplex\":true,\"paperName\":\"iso-a4\",\"printerName\":\"HP\"}",
        "createdAt": "2024-05-01T08:30:15.123Z", "updatedAt": "2024-05-01T08:30:15.123Z"})"));
    EXPECT_EQ(decodeJSONStrict<OutputConfig>(encodeJSON(config)), config);
    for (auto it = json.begin(); it != json.end(); ++it) {
        SCOPED_TRACE(it.key());
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(jsonValue<OutputConfig>(missing), JSONDecodeError);
    }
    Json upperCaseKind = json;
    upperCaseKind["kind"] = "PDF";
    EXPECT_THROW(jsonValue<OutputConfig>(upperCaseKind), JSONDecodeError);
    EXPECT_FALSE(enumFromText<OutputKind>("PDF").has_value());
    EXPECT_EQ(enumAllCases<OutputKind>(),
              (std::vector{OutputKind::pdf, OutputKind::markdown, OutputKind::printer, OutputKind::notion}));
}

TEST(OutputConfigTest, SettingsRecordsRequireTheirKeys) {
    EXPECT_EQ(encodeJSON(PDFOutputSettings{"/home/u/报告"}), R"({"directoryPath":"\/home\/u\/报告"})");
    EXPECT_EQ(decodeJSONStrict<PDFOutputSettings>(R"({"directoryPath": "/tmp"})").directoryPath, "/tmp");
    EXPECT_EQ(decodeJSONStrict<MarkdownOutputSettings>(R"({"directoryPath": "/tmp"})").directoryPath, "/tmp");
    EXPECT_THROW(decodeJSONStrict<PDFOutputSettings>("{}"), JSONDecodeError);
    EXPECT_THROW(decodeJSONStrict<MarkdownOutputSettings>(R"({"path": "/tmp"})"), JSONDecodeError);

    const PrinterOutputSettings printer{"", "iso-a4", false, 1};
    EXPECT_EQ(decodeJSONStrict<PrinterOutputSettings>(encodeJSON(printer)), printer);
    EXPECT_THROW(decodeJSONStrict<PrinterOutputSettings>(
                     R"({"printerName": "", "paperName": "iso-a4", "duplex": false})"),
                 JSONDecodeError);
}

} // namespace
} // namespace vellicor
