/*
 * Turns one sample report into three files in a folder chosen by an environment variable. The PDF
 * is rendered from the whole report, while the HTML page and the Markdown text are built from
 * per-entry pieces gathered in one loop. The one assertion covers the variable; judging the files
 * is left to the reader.
 */
#include "Domain/BuiltReportEntry.h"
#include "Domain/DailyReport.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "Reports/ReportPDFDocument.h"
#include "Reports/ReportPDFRenderer.h"

#include "SampleReports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vellicor {
namespace sample_report_files_test {

// Not a test: writes the reading sample report as report.pdf, report.html
// and report.md into $VELLICOR_SAMPLE_REPORT_DIR for a person to look at
// (scripts/screenshot-report --pages runs it and draws the PDF's pages).
TEST(SampleReportFiles, DISABLED_WriteTheReadingSampleReport) {
    const char* folder = std::getenv("VELLICOR_SAMPLE_REPORT_DIR");
    // Ends the test before a null pointer could reach the path constructor below.
    ASSERT_NE(folder, nullptr) << "set VELLICOR_SAMPLE_REPORT_DIR";
    const std::filesystem::path out(folder);
    std::filesystem::create_directories(out);
    const DailyReport report = test::readingSampleReport();
    const ReportPDFRenderer renderer({}, {},
                                     BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR})));
    // The temporary stream closes at the end of the statement, so each file is flushed before the
    // next is built; binary mode keeps the PDF bytes free of newline conversion.
    std::ofstream(out / "report.pdf", std::ios::binary)
        << renderer.render(ReportPDFDocument::fromReport(report), {595.28, 841.89});
    std::vector<BuiltReportEntry> entries;
    std::string markdown = "# " + report.title;
    for (const auto& entry : report.entries) {
        entries.push_back(BuiltReportEntry::fromStoredEntry(entry));
        markdown += "\n\n" + ReportBuilder::markdownBody(entry);
    }
    const ReportHTMLPage page(BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR})));
    std::ofstream(out / "report.html", std::ios::binary)
        << page.buildHTML(report.title, report.workflowName, entries);
    std::ofstream(out / "report.md", std::ios::binary) << markdown << "\n";
}

} // namespace sample_report_files_test
} // namespace vellicor
