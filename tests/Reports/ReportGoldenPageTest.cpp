/*
 * Builds a two-paper report from fixed records, analyses and a fixed time, and compares its HTML
 * with a stored golden page. smallReport() supplies the report; the test may first overwrite the
 * golden file when an environment variable asks for it, then reads the file back and compares. A
 * change to the texts, structures or time used here therefore calls for a new golden file too.
 */
#include "Reports/ReportBuilder.h"

#include "Domain/PaperAnalysisResult.h"
#include "Domain/PaperRecord.h"
#include "Platform/Timestamp.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vellicor {
namespace {

// The page of a small two-paper report, built with the real brand images.
// After a deliberate change of the page, write the new golden file with
// VELLICOR_UPDATE_GOLDEN=1 and look at it (scripts/screenshot-report).
BuiltReport smallReport() {
    PaperRecord fullText;
    fullText.id = 101;
    fullText.openAlexID = "W4390000001";
    fullText.citation.title = "Sleep loss reshapes memory consolidation in <i>Drosophila melanogaster</i>";
    fullText.citation.journal = "Journal of Neuroscience";
    fullText.citation.authors = "Li, Wei; Smith, Anna";
    fullText.citation.url = "https://doi.org/10.1523/JNEUROSCI.0001-24.2024";
    fullText.abstract = "Sleep supports memory. We show that sleep loss alters consolidation in flies.";
    fullText.trackingRecommendation = "与课题的睡眠剥夺范式直接相关，建议精读方法部分。";

    PaperRecord abstractOnly;
    abstractOnly.id = 102;
    abstractOnly.openAlexID = "W4390000002";
    abstractOnly.citation.title = "Teachers' <b>feedback</b> & student motivation: a meta-analysis";
    abstractOnly.citation.journal = "Educational Psychology Review";
    abstractOnly.citation.url = "javascript:alert(1)";
    abstractOnly.abstract = "A meta-analysis of 120 studies on feedback and motivation.";

    PaperAnalysisResult first;
    first.paperId = "101";
    first.analysisSource = AnalysisInputMode::fullTextPDF;
    first.analysis.shortHook = "睡眠不足会改写果蝇的记忆巩固。\n对睡眠研究者值得一读。";
    first.analysis.apaCitation =
        "Li, W., & Smith, A. (2024). Sleep loss reshapes memory consolidation in Drosophila "
        "melanogaster. Journal of Neuroscience.";
    // The first paragraph has about 190 characters, past the 180 up to which a paragraph stays
    // whole. Its first "；" comes too early for a cut, near character 58; the second, near 134, is
    // past 120 and ends a chunk.
    first.analysis.keyFindings =
        "第一，作者发现睡眠剥夺十二小时后，果蝇蘑菇体中与长期记忆相关的蛋白合成显著下降，且这种下降在恢复睡眠"
        "后"
        "只能部分逆转；第二，通过光遗传学手段在睡眠剥夺期间人为激活背侧配对内侧神经元，可以在相当程度上挽救记"
        "忆"
        "巩固的缺陷，这说明该神经元群在睡眠依赖的记忆过程中处于关键位置；第三，行为实验与钙成像结果相互印证，"
        "提示睡眠压力通过调节多巴胺信号影响巩固窗口的长度，而在对照组中并未观察到类似变化。\n\n"
        "作者据此提出一个两阶段模型。";
    first.analysis.relevanceText = "研究范式可直接借鉴。";

    PaperAnalysisResult second;
    // The two results name their papers differently: this one by openAlexID, the first by the
    // record's id as text.
    second.paperId = "W4390000002";
    second.analysis.shortHook = "反馈的形式比频率更重要。";
    second.analysis.apaCitation =
        "Doe, J. (2024). Teachers' feedback & student motivation. Educational Psychology Review.";
    second.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    second.analysis.relevanceText = "与研究方向关系较远，可作背景参考。";

    const ReportStructure abstractStructure{{ReportModule::originalAbstract, ReportModule::shortHook,
                                             ReportModule::apaCitation, ReportModule::relevance}};
    const ReportStructure fullTextStructure{{ReportModule::shortHook, ReportModule::apaCitation,
                                             ReportModule::keyFindings, ReportModule::relevance}};
    const ReportBuilder builder(
        ReportHTMLPage(BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}))),
        LocalCalendar("Asia/Shanghai"));
    // A fixed instant keeps the page independent of the clock: 00:30 UTC is 08:30 on the same day
    // in Shanghai.
    return builder.buildReport({fullText, abstractOnly}, {first, second}, std::string("睡眠与学习"),
                               abstractStructure, fullTextStructure,
                               *parseTimestamp("2024-03-09T00:30:00.000Z"));
}

TEST(ReportGoldenPageTest, SmallReportPageMatchesTheGoldenFile) {
    const auto report = smallReport();
    const auto golden = test::fixturePath("reports/small-report.html");
    // An empty value switches this on too. The temporary stream closes at the end of its
    // statement, so the read below sees the complete new file.
    if (std::getenv("VELLICOR_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << report.html;
    }
    EXPECT_EQ(report.html, test::readFixture("reports/small-report.html"));
    // In an update run the comparison above checks the page against itself, so this is what still
    // shows that a PNG logo was embedded.
    EXPECT_NE(report.html.find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

} // namespace
} // namespace vellicor
