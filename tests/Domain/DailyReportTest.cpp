/*
 * Checks that a daily report keeps its content and entry order through JSON, and which keys it can
 * do without. A sample report with three numbered entries is the starting point, and the tests
 * remove, rename or spoil one part of its JSON and expect the decoder to give nothing back. The
 * last test changes one field or entry at a time to show that equality notices it.
 */
#include "Domain/DailyReport.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Ids are derived from the position, so entries can be told apart: position 2 gives entry id 102
// and paper id 12.
ReportEntry entryAt(std::int64_t position) {
    ReportEntry entry;
    entry.id = 100 + position;
    entry.reportId = 4;
    entry.paperId = 10 + position;
    entry.position = position;
    entry.paperTitle = "Paper " + std::to_string(position);
    entry.analysis.shortHook = "hook";
    entry.analysis.relevanceText = "rt";
    return entry;
}

DailyReport sampleReport() {
    DailyReport report;
    report.id = 4;
    report.workflowID = "WF-1";
    report.workflowName = "默认工作流";
    report.reportDate = "2024-05-01";
    report.title = "2024-05-01论文推送";
    report.markdown = "# 2024-05-01论文推送";
    report.html = "<html></html>";
    report.reportStructure = ReportStructure::fullTextDefault();
    report.pdfPath = "/home/u/Documents/Vellicor Reports/2024-05-01论文推送.pdf";
    // The time has milliseconds, so a round trip that cut it to whole seconds would be caught.
    // Calling value() throws if the text cannot be parsed, which stops the test at once.
    report.createdAt = parseTimestamp("2024-05-01T08:30:15.123Z").value();
    report.entries = {entryAt(0), entryAt(1), entryAt(2)};
    return report;
}

TEST(DailyReportTest, ConstructionDefaultStructure) {
    EXPECT_EQ(DailyReport{}.reportStructure, ReportStructure::defaultStructure());
}

TEST(DailyReportTest, JSONRoundTripKeepsEntryOrder) {
    const auto report = sampleReport();
    const Json json = toJSON(report);
    // The report spells its key workflowID while its entries use paperId, so the two spellings
    // must not be unified.
    EXPECT_EQ(json.at("workflowID"), "WF-1");
    EXPECT_EQ(json.at("createdAt"), "2024-05-01T08:30:15.123Z");
    EXPECT_EQ(json.at("reportStructure").at("enabledModules").size(), 9u);
    ASSERT_EQ(json.at("entries").size(), 3u);
    EXPECT_EQ(json.at("entries").at(2).at("paperId"), 12);
    // Slashes are escaped by the stored-JSON writer and still read back.
    EXPECT_NE(encodeJSON(report).find(R"(\/home\/u)"), std::string::npos);
    EXPECT_EQ(decodeJSON<DailyReport>(encodeJSON(report)), report);
}

TEST(DailyReportTest, AbsentOptionalsAndRequiredKeys) {
    auto report = sampleReport();
    report.workflowName.reset();
    report.pdfPath.reset();
    const Json json = toJSON(report);
    // Absent values are left out, not written as null.
    EXPECT_FALSE(json.contains("workflowName"));
    EXPECT_FALSE(json.contains("pdfPath"));
    // This reduced JSON still decodes, so each failure in the loop below comes from the one key
    // erased there.
    EXPECT_EQ(jsonValue<DailyReport>(json), report);

    for (const char* key : {"reportStructure", "entries", "createdAt", "workflowID", "html"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_EQ(decodeJSON<DailyReport>(missing.dump()), std::nullopt);
    }
    // One entry with an unknown source value fails the whole report. Entries are not skipped, so a
    // report is never read back with some of them silently gone.
    Json badEntry = json;
    badEntry["entries"][1]["analysisSource"] = "pdf";
    EXPECT_EQ(decodeJSON<DailyReport>(badEntry.dump()), std::nullopt);
    // Key names are matched by exact case, even for a required key whose value is present.
    Json workflowId = json;
    workflowId["workflowId"] = workflowId["workflowID"];
    workflowId.erase("workflowID");
    EXPECT_EQ(decodeJSON<DailyReport>(workflowId.dump()), std::nullopt);
}

TEST(DailyReportTest, EqualityTakesWorkflowNameAndEveryEntry) {
    auto other = sampleReport();
    other.workflowName = "另一个";
    EXPECT_NE(other, sampleReport());
    other = sampleReport();
    // The same three entries in another order make a different report.
    std::swap(other.entries[0], other.entries[1]);
    EXPECT_NE(other, sampleReport());
    other = sampleReport();
    other.entries[2].analysis.relevanceText = "changed";
    EXPECT_NE(other, sampleReport());
}

} // namespace
} // namespace vellicor
