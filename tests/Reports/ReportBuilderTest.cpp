/*
 * Tests how ReportBuilder turns papers and their analyses into entries, Markdown and HTML, and how
 * it narrows a stored report to one paper. Small factory functions supply complete inputs, and
 * each test changes just the fields it is about. Runs are given fixed instants and builders a
 * named time zone, so the expected dates can be written out. Where order and blank lines matter
 * the whole Markdown is compared; elsewhere the tests look for telling fragments. The tests share
 * no data beyond these factories and the fixture's constants.
 */
#include "Reports/ReportBuilder.h"

#include "Domain/PaperAnalysisResult.h"
#include "Domain/PaperRecord.h"
#include "Platform/Timestamp.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

// id and openAlexID are the two keys an analysis can refer to, so tests choose them freely. The
// citation values and the abstract are spelled out again in the expectations further down and have
// to be changed together with them.
PaperRecord paper(std::int64_t id, std::string openAlexID, std::string title) {
    PaperRecord record;
    record.id = id;
    record.workflowID = "wf";
    record.openAlexID = std::move(openAlexID);
    record.citation.title = std::move(title);
    record.citation.journal = "Journal of Tests";
    record.citation.authors = "Doe, J.";
    record.citation.publicationDate = "2024-03-01";
    record.citation.doi = "10.1/x";
    record.citation.url = "https://example.org/" + std::to_string(id);
    record.abstract = "Original abstract.";
    return record;
}

// paperId is text because it may hold either the decimal id or the OpenAlex id of a paper. The
// hook doubles as a label by which tests recognise the analysis in the result. The source decides
// which of the two report structures applies to the entry.
PaperAnalysisResult analysis(std::string paperId, std::string hook,
                             AnalysisInputMode source = AnalysisInputMode::abstract) {
    PaperAnalysisResult result;
    result.paperId = std::move(paperId);
    result.analysisSource = source;
    result.analysis.shortHook = std::move(hook);
    result.analysis.apaCitation = "Doe, J. (2024). Title.";
    result.analysis.keyFindings = "Finding.";
    result.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    result.analysis.relevanceText = "Relevant because.";
    return result;
}

// The result is dereferenced directly, so iso has to be a timestamp that parseTimestamp accepts.
Date at(const char* iso) {
    return *parseTimestamp(iso);
}

// builder() makes a new builder on each call, in the Shanghai zone unless told otherwise. The two
// structures have no module in common, so the modules of an entry show which of them was used.
class ReportBuilderTest : public test::SandboxTest {
protected:
    // No brand images in the sandbox: pages carry the short text mark.
    ReportBuilder builder(const char* zone = "Asia/Shanghai") const {
        return ReportBuilder(ReportHTMLPage(BrandAssetBundle(ResourceLocator({sandbox()}))),
                             LocalCalendar(zone));
    }
    const ReportStructure abstractStructure{{ReportModule::shortHook, ReportModule::relevance}};
    const ReportStructure fullTextStructure{{ReportModule::keyFindings}};
};

// Shanghai is eight hours ahead of UTC, so 15:59Z is 23:59 on the 9th and 16:01Z is already 00:01
// on the 10th. Two minutes apart, the runs get different dates.
TEST_F(ReportBuilderTest, TitleIsTheLocalDateOfTheRun) {
    const auto before = builder().buildReport({}, {}, std::nullopt, abstractStructure, fullTextStructure,
                                              at("2024-03-09T15:59:00.000Z"));
    EXPECT_EQ(before.reportDate, "2024-03-09");
    EXPECT_EQ(before.title, "2024-03-09论文推送");
    const auto after = builder().buildReport({}, {}, std::nullopt, abstractStructure, fullTextStructure,
                                             at("2024-03-09T16:01:00.000Z"));
    EXPECT_EQ(after.title, "2024-03-10论文推送");
    // Summer time in New York began later on that day, so five hours still apply and 04:30Z is
    // 23:30 on the 9th. The summer offset of four hours would give 00:30 on the 10th.
    EXPECT_EQ(builder("America/New_York").reportDate(at("2024-03-10T04:30:00.000Z")), "2024-03-09");
}

// Neither list is empty here, but the only analysis refers to W9 and the only paper is W1, so
// nothing pairs up.
TEST_F(ReportBuilderTest, EmptyRunGivesOnlyTheTitle) {
    const auto report =
        builder().buildReport({paper(1, "W1", "No analysis")}, {analysis("W9", "stray")}, std::string("组会"),
                              abstractStructure, fullTextStructure, at("2024-03-09T01:00:00.000Z"));
    EXPECT_TRUE(report.entries.empty());
    // Comparing the whole text also rules out a trailing line break or a heading without entries.
    EXPECT_EQ(report.markdown, "# 2024-03-09论文推送");
    EXPECT_EQ(report.workflowName, std::optional<std::string>("组会"));
    EXPECT_NE(report.html.find("<span>0 篇</span>"), std::string::npos);
    EXPECT_EQ(report.html.find("<article"), std::string::npos);
}

// expected lists the entries in report order, so a row checks which papers are kept, in what
// order, and which analysis each of them got.
struct PairingCase {
    const char* name;
    std::vector<PaperRecord> papers;
    std::vector<PaperAnalysisResult> analyses;
    std::vector<std::pair<std::int64_t, std::string>> expected; // paper id, hook used
};

TEST_F(ReportBuilderTest, PairsEachPaperWithItsFirstAnalysisByDecimalOrOpenAlexID) {
    // In "first match wins" the OpenAlex match stands before the decimal one and is used, so the
    // position in the list decides and not the kind of key. The order row does the reverse: paper
    // 3 stays ahead of paper 1 although its analysis comes second.
    const std::vector<PairingCase> cases = {
        {"decimal id", {paper(7, "W7", "A")}, {analysis("7", "by id")}, {{7, "by id"}}},
        {"OpenAlex id", {paper(7, "W7", "A")}, {analysis("W7", "by work")}, {{7, "by work"}}},
        {"first match wins",
         {paper(7, "W7", "A")},
         {analysis("W7", "first"), analysis("7", "second")},
         {{7, "first"}}},
        {"papers keep their order, unmatched ones are left out",
         {paper(3, "W3", "C"), paper(4, "W4", "D"), paper(1, "W1", "A")},
         {analysis("1", "one"), analysis("W3", "three"), analysis("W99", "nobody")},
         {{3, "three"}, {1, "one"}}},
        {"one analysis serves two papers of the same work",
         {paper(1, "W5", "A"), paper(2, "W5", "B")},
         {analysis("W5", "shared")},
         {{1, "shared"}, {2, "shared"}}},
        {"id text must match exactly",
         {paper(7, "W7", "A")},
         {analysis(" 7", "spaced"), analysis("07", "zero")},
         {}},
        {"an empty OpenAlex id pairs with nothing", {paper(7, "", "A")}, {analysis("", "blank")}, {}},
    };
    for (const auto& row : cases) {
        // Names the row in a failure message; since the checks below do not abort, the remaining
        // rows still run.
        SCOPED_TRACE(row.name);
        const auto report = builder().buildReport(row.papers, row.analyses, std::nullopt, abstractStructure,
                                                  fullTextStructure, at("2024-03-09T01:00:00.000Z"));
        std::vector<std::pair<std::int64_t, std::string>> actual;
        for (const auto& entry : report.entries) {
            actual.emplace_back(entry.paperID, entry.analysis.shortHook);
        }
        EXPECT_EQ(actual, row.expected);
    }
}

// Title, recommendation and hook carry outer spaces, and the title tags as well, because the entry
// has to hold them exactly as given. Trimming and conversion show up in the rendered text, which
// other tests cover.
TEST_F(ReportBuilderTest, EntriesCopyThePaperAndTheAnalysisUnchanged) {
    auto record = paper(5, "W5", "  <i>Title</i>  ");
    record.trackingRecommendation = " 推荐 ";
    auto result = analysis("5", " hook ");
    result.analysis.limitations = "Limits";
    const auto report = builder().buildReport({record}, {result}, std::nullopt, abstractStructure,
                                              fullTextStructure, at("2024-03-09T01:00:00.000Z"));
    // Has to be an ASSERT, since the last check reads entries[0].
    ASSERT_EQ(report.entries.size(), 1u);
    // Starts from a default entry and is compared as a whole, so it has to name each field that
    // paper(), analysis() or the changes above fill in.
    BuiltReportEntry expected;
    expected.paperID = 5;
    expected.citation.title = "  <i>Title</i>  ";
    expected.citation.journal = "Journal of Tests";
    expected.citation.authors = "Doe, J.";
    expected.citation.publicationDate = "2024-03-01";
    expected.citation.url = "https://example.org/5";
    expected.citation.doi = "10.1/x";
    expected.analysisSource = AnalysisInputMode::abstract;
    // These are the modules of abstractStructure, which applies because the analysis was made from
    // the abstract.
    expected.entryModules = {ReportModule::shortHook, ReportModule::relevance};
    expected.originalAbstract = "Original abstract.";
    expected.trackingRecommendation = " 推荐 ";
    expected.analysis.shortHook = " hook ";
    expected.analysis.apaCitation = "Doe, J. (2024). Title.";
    expected.analysis.keyFindings = "Finding.";
    expected.analysis.limitations = "Limits";
    expected.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    expected.analysis.relevanceText = "Relevant because.";
    EXPECT_EQ(report.entries[0], expected);
}

TEST_F(ReportBuilderTest, ModulesFollowTheInputModeAndAreNormalised) {
    // Listed twice and out of order: each module once, in declaration order.
    const ReportStructure messy = [] {
        ReportStructure structure;
        // Assigned straight to the member, so the repetition and the order reach buildReport as
        // written.
        structure.enabledModules = {ReportModule::relevance, ReportModule::shortHook,
                                    ReportModule::relevance};
        return structure;
    }();
    // The first paper's analysis comes from the full text and takes its modules from
    // fullTextStructure; the second keeps the default source and takes them from the messy
    // structure.
    const auto report =
        builder().buildReport({paper(1, "W1", "Full"), paper(2, "W2", "Abstract")},
                              {analysis("1", "h1", AnalysisInputMode::fullTextPDF), analysis("2", "h2")},
                              std::nullopt, messy, fullTextStructure, at("2024-03-09T01:00:00.000Z"));
    ASSERT_EQ(report.entries.size(), 2u);
    EXPECT_EQ(report.entries[0].entryModules, std::vector<ReportModule>{ReportModule::keyFindings});
    EXPECT_EQ(report.entries[1].entryModules,
              (std::vector<ReportModule>{ReportModule::shortHook, ReportModule::relevance}));
    // The report holds the structure for abstracts, although its first entry used the other one.
    EXPECT_EQ(report.reportStructure, messy); // stored as passed in
    // Key findings follow the source line directly: the hook "h1" is not printed, because the
    // full-text structure does not list that module.
    EXPECT_NE(report.markdown.find("**分析来源**\n全文分析报告 · 全文 PDF\n\n**关键发现 / 结论**\nFinding."),
              std::string::npos);
    EXPECT_NE(report.markdown.find("**分析来源**\n摘要分析报告 · OpenAlex 摘要"), std::string::npos);
    EXPECT_NE(report.html.find("全文分析报告 · 全文 PDF"), std::string::npos);
}

// Three blocks are blank in different ways: the recommendation and the hook hold only white space,
// and the contribution is never set. None of them may leave a heading behind. The original
// abstract and the relevance text remain, in the order of the structure.
TEST_F(ReportBuilderTest, MarkdownLeavesOutBlankBlocksButNeverTheSource) {
    // The tags become Markdown emphasis, while the asterisks and the backslash that belong to the
    // title are escaped and so stay visible as characters.
    auto record = paper(1, "W1", "<b>Bold</b> *star* \\ title");
    record.trackingRecommendation = "  \n ";
    auto result = analysis("1", "  ");
    // The outer spaces disappear in the output but the line break inside the text is kept.
    result.analysis.relevanceText = " 相关。\n第二行 ";
    const ReportStructure structure{{ReportModule::originalAbstract, ReportModule::shortHook,
                                     ReportModule::contribution, ReportModule::relevance}};
    const auto report = builder().buildReport({record}, {result}, std::nullopt, structure, fullTextStructure,
                                              at("2024-03-09T01:00:00.000Z"));
    EXPECT_EQ(report.markdown, "# 2024-03-09论文推送\n\n"
                               "## 论文：**Bold** \\*star\\* \\\\ title\n\n"
                               "**分析来源**\n摘要分析报告 · OpenAlex 摘要\n\n"
                               "**原文摘要**\nOriginal abstract.\n\n"
                               "**与研究方向的相关性**\n相关。\n第二行");
    // The relevance status is set on the result, yet its raw name must not show up in the text.
    EXPECT_EQ(report.markdown.find("not_directly_relevant"), std::string::npos);

    // The same inputs with the gaps swapped: recommendation and hook now have text and the title
    // is blank. The recommendation belongs between the source and the first module, and a
    // placeholder stands in for the title.
    record.trackingRecommendation = "值得跟踪";
    record.citation.title = " ";
    result.analysis.shortHook = "钩子";
    const auto second = builder().buildReport({record}, {result}, std::nullopt, structure, fullTextStructure,
                                              at("2024-03-09T01:00:00.000Z"));
    EXPECT_NE(second.markdown.find("## 论文：未命名论文\n\n**分析来源**\n摘要分析报告 · OpenAlex 摘要\n\n"
                                   "**模型推荐语**\n值得跟踪\n\n**原文摘要**\nOriginal abstract.\n\n"
                                   "**一句话极简介绍**\n钩子"),
              std::string::npos);
}

// Three entries for the papers 11, 12 and 12, so that one paper occurs twice. Markdown and HTML
// are short stand-alone texts, which makes it easy to see whether a narrowed copy has rendered its
// own.
DailyReport storedReport() {
    DailyReport report;
    report.id = 42;
    report.workflowID = "wf";
    report.workflowName = "组会";
    report.reportDate = "2024-03-09";
    report.title = "2024-03-09论文推送";
    report.markdown = "# whole";
    report.html = "<html>whole</html>";
    report.reportStructure = ReportStructure({ReportModule::relevance});
    report.pdfPath = "/tmp/r.pdf";
    report.createdAt = dateFromMilliseconds(1'710'000'000'000);
    for (std::int64_t id : {11, 12, 12}) {
        ReportEntry entry;
        // The size is read before the entry is appended, so the ids run 100, 101, 102 and the
        // positions 0, 1, 2. The relevance text repeats the id, which tells the two entries for
        // paper 12 apart.
        entry.id = 100 + static_cast<std::int64_t>(report.entries.size());
        entry.reportId = 42;
        entry.paperId = id;
        entry.position = static_cast<std::int64_t>(report.entries.size());
        entry.paperTitle = "Paper <i>" + std::to_string(id) + "</i>";
        entry.url = "https://example.org/" + std::to_string(id);
        entry.entryModules = {ReportModule::relevance};
        entry.analysis.relevanceText = "Why " + std::to_string(entry.id);
        report.entries.push_back(entry);
    }
    return report;
}

TEST_F(ReportBuilderTest, PaperScopedCopyKeepsTheReportAndItsFirstEntryForThePaper) {
    const auto report = storedReport();
    // No entry refers to paper 99, and that gives no report at all, not one without entries.
    EXPECT_EQ(builder().makePaperScopedReport(report, 99), std::nullopt);

    const auto scoped = builder().makePaperScopedReport(report, 12);
    ASSERT_TRUE(scoped.has_value());
    // Starting from a copy of the report means that what is not changed below, such as the id, the
    // creation time and the PDF path, has to come through as it was.
    auto expected = report;
    expected.title = "2024-03-09论文推送 · Paper <i>12</i>";
    // Paper 12 has the entries 101 and 102; only the earlier one is kept, hence "Why 101" in the
    // Markdown.
    expected.entries = {report.entries[1]};
    expected.markdown = "# 2024-03-09论文推送 · Paper *12*\n\n## 论文：Paper *12*\n\n"
                        "**分析来源**\n摘要分析报告 · OpenAlex 摘要\n\n**与研究方向的相关性**\nWhy 101";
    // Taken from the result itself so that the comparison as a whole says nothing about the HTML.
    // The next check compares that with a page built directly from the same title, workflow name
    // and entry.
    expected.html = scoped->html;
    EXPECT_EQ(*scoped, expected);
    EXPECT_EQ(scoped->html,
              builder().htmlPage().buildHTML("2024-03-09论文推送 · Paper <i>12</i>", std::string("组会"),
                                             {BuiltReportEntry::fromStoredEntry(report.entries[1])}));
    EXPECT_NE(scoped->html.find("<span>1 篇</span>"), std::string::npos);
}

TEST_F(ReportBuilderTest, ScopedTitleKeepsThePaperTitleAsStored) {
    // The separator appears only when something is left of the paper title after trimming, so a
    // blank title and a missing one both give just "R". Tags and character references are passed
    // through, even when markup makes up the whole title.
    const struct {
        const char* name;
        std::optional<std::string> paperTitle;
        std::string expected;
    } cases[] = {
        {"inline tags stay", "Deep <i>T</i>", "R · Deep <i>T</i>"},
        {"a title of markup only", " <sub>2</sub> ", "R · <sub>2</sub>"},
        {"references stay", "A &amp; B", "R · A &amp; B"},
        {"trimmed", "\n Title \t", "R · Title"},
        {"blank", " \n", "R"},
        {"missing", std::nullopt, "R"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReportBuilder::scopedTitle("R", row.paperTitle), row.expected);
    }
}

// Titles and body text follow different rules. A title may keep a few inline tags as formatting,
// whereas in the abstract and the analysis text, markup of either kind has to come out as plain
// characters.
TEST_F(ReportBuilderTest, MarkdownShowsOutsideTextAsTextAndTitleMarkupAsIntended) {
    auto record = paper(11, "W11", "CO<sub>2</sub> &amp; <i>Homo</i> <script>x</script>");
    // The second line imitates the heading the builder writes for each paper. Left as it is, it
    // would look like the start of another entry.
    record.abstract = "<img src=x onerror=alert(1)>\n## 论文：伪造\n[link](javascript:alert(1)) _a_ `b`";
    auto result = analysis("11", "");
    result.analysis.relevanceText = "# 标题\n- 列表";
    const ReportStructure structure{{ReportModule::originalAbstract, ReportModule::relevance}};
    const auto report = builder().buildReport({record}, {result}, std::nullopt, structure, fullTextStructure,
                                              at("2024-03-09T01:00:00.000Z"));
    // One title shows each treatment: sub stays a tag, i turns into asterisks, and script is
    // escaped. The reference &amp; is kept and not escaped a second time.
    EXPECT_NE(report.markdown.find("## 论文：CO<sub>2</sub> &amp; *Homo* &lt;script&gt;x&lt;/script&gt;\n"),
              std::string::npos)
        << report.markdown;
    // Escaping the brackets is enough to keep the link from forming, so the address after them
    // stays readable as ordinary text.
    EXPECT_NE(report.markdown.find("**原文摘要**\n&lt;img src=x onerror=alert(1)&gt;\n\\#\\# 论文：伪造\n"
                                   "\\[link\\](javascript:alert(1)) \\_a\\_ \\`b\\`"),
              std::string::npos)
        << report.markdown;
    // The hash sign and the dash are escaped at the start of their lines, where Markdown would
    // read them as a heading and a list.
    EXPECT_NE(report.markdown.find("**与研究方向的相关性**\n\\# 标题\n\\- 列表"), std::string::npos)
        << report.markdown;
    // These three search the whole text, so they also catch a tag or a forged heading in a block
    // the checks above do not look at.
    EXPECT_EQ(report.markdown.find("<img"), std::string::npos);
    EXPECT_EQ(report.markdown.find("<script"), std::string::npos);
    EXPECT_EQ(report.markdown.find("\n## 论文：伪造"), std::string::npos);
}

// A title of white space and a missing title are tried one after the other on the same entry, and
// both leave the report title without an addition.
TEST_F(ReportBuilderTest, PaperScopedCopyOfAnUntitledEntry) {
    auto report = storedReport();
    report.entries[0].paperTitle = "  ";
    report.entries[0].url.reset();
    const auto blank = builder().makePaperScopedReport(report, 11);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->title, "2024-03-09论文推送");
    // The entry has no address, so no link may be rendered. The closing quote limits the search to
    // the end of an attribute value; the bare name elsewhere in the page would not match.
    EXPECT_EQ(blank->html.find("source-link\""), std::string::npos);

    report.entries[0].paperTitle.reset();
    const auto missing = builder().makePaperScopedReport(report, 11);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->title, "2024-03-09论文推送");
    // rfind from position 0 can match only at the very beginning, so this checks how the text
    // starts.
    EXPECT_EQ(missing->markdown.rfind("# 2024-03-09论文推送\n\n## 论文：未命名论文\n\n", 0), 0u);
    EXPECT_NE(missing->html.find("<h2>未命名论文</h2>"), std::string::npos);
}

// Mainly a check at compile time: the call has to fit this function type and work on a const
// builder. The lambda refers to the local builder, which therefore has to live as long as the
// function object.
TEST_F(ReportBuilderTest, PaperScopedCopyFitsThePaperDetailFunction) {
    const auto reportBuilder = builder();
    const std::function<std::optional<DailyReport>(const DailyReport&, std::int64_t)> scope =
        [&reportBuilder](const DailyReport& report, std::int64_t paperID) {
            return reportBuilder.makePaperScopedReport(report, paperID);
        };
    EXPECT_TRUE(scope(storedReport(), 11).has_value());
}

} // namespace
} // namespace vellicor
