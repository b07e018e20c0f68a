// What a digest run ends with: nothing or some analysed, failing outputs,
// no usable model, configuration errors, no paper, a stop, a resumed run.
#include "DigestTestSupport.h"

#include "Domain/DigestPaperJobRecord.h"
#include "Domain/DigestSummary.h"
#include "Domain/PaperAnalysisResult.h"
#include "Domain/RunLLMContext.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Support/Fixtures.h"

#include "ReportPDFWarmUp.h"

#include <gtest/gtest.h>

#include <set>

namespace vellicor {
namespace {

// GoogleTest takes ownership of a registered environment, so the object made with new is not
// deleted here. The constant only makes registration happen during static initialization, before
// the tests start.
const auto* const digestOutcomeWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

using test::ModelAnswer;

// The answer carries no extra headers. A test that gives it to one paper expects that paper alone
// to fail while the others are still analysed.
ModelAnswer refusedKey() {
    return {401, test::readFixture("openai/error_401_invalid_api_key.json"), {}};
}

class DigestRunOutcomeTest : public test::DigestRunTest {
protected:
    // Takes ids as decimal text, because that is the form the fake reads out of a request. The
    // lambda keeps its own copy of the set, since the server calls it long after this function has
    // returned. A paper not in the set gets nullopt and with it the fake's valid analysis. Each
    // call replaces the previous responder.
    void refusePapers(std::set<std::string> papers) {
        model().setResponder([papers](const std::string& paperID) -> std::optional<ModelAnswer> {
            return papers.contains(paperID) ? std::optional(refusedKey()) : std::nullopt;
        });
    }
};

TEST_F(DigestRunOutcomeTest, NoPaperAnalysedEndsFailedWithoutReportAndReturnsTheSummary) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    const auto papers = addPapers(2);
    refusePapers({std::to_string(papers[0]), std::to_string(papers[1])});

    // A run in which every paper fails still returns normally; the failure shows in the counts,
    // the missing report id and the run row, not in an exception.
    const DigestSummary summary = engine().generateDailyReport(workflowID());

    EXPECT_EQ(summary.selectedCount, 2);
    EXPECT_EQ(summary.succeededPaperCount, 0);
    EXPECT_EQ(summary.failedPaperCount, 2);
    EXPECT_EQ(summary.reportID, std::nullopt);
    // Ending the expected text with the encoded summary also proves that the stored summary equals
    // the returned one.
    EXPECT_EQ(runRows(),
              std::vector<std::string>{"digest failed 没有论文成功完成模型分析。 " + encodeJSON(summary)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM reports;"), 0);
    EXPECT_TRUE(deliveryRows().empty());
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 analysis_failed", "W2 analysis_failed"}));
    // A failed run must free the engine too, or the next run could not be told from one still
    // going on.
    EXPECT_EQ(engine().activeRunKind(), std::nullopt);
}

TEST_F(DigestRunOutcomeTest, SomePapersAnalysedMakeAPartialReportOfThoseOnly) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    const auto papers = addPapers(3);
    // Index 1 is the paper W2, so W1 and W3 get the default answer and the counts below come to 2
    // and 1.
    refusePapers({std::to_string(papers[1])});

    const DigestSummary summary = engine().generateDailyReport(workflowID());

    EXPECT_EQ(summary.succeededPaperCount, 2);
    EXPECT_EQ(summary.failedPaperCount, 1);
    EXPECT_EQ(summary.deliveredOutputs, 1);
    EXPECT_EQ(runRows(), std::vector<std::string>{"digest partial 部分论文分析失败，已生成部分报告。 " +
                                                  encodeJSON(summary)});
    // Three papers were selected but only two have entries: the refused one is left out of the
    // report instead of appearing without an analysis.
    EXPECT_EQ(count("SELECT COUNT(*) FROM report_entries;"), 2);
    EXPECT_EQ(paperStates(),
              (std::vector<std::string>{"W1 delivered", "W2 analysis_failed", "W3 delivered"}));
}

TEST_F(DigestRunOutcomeTest, FailingPDFAndNotionOutputsLeaveThePapersForRetry) {
    // The PDF folder's place is taken by a file; Notion knows no such data source.
    writeFile("out/pdf", "not a folder");
    // Must use the same id that notionOutput() writes into its settings, or the 404 would never be
    // met.
    notion().setDataSource(test::FakeNotionAPI::dataSourceID,
                           {404, test::readFixture("notion/error_404_object_not_found.json")});
    configure({modelProfile("a1")}, {folderOutput(OutputKind::pdf, pdfFolder()), notionOutput()});
    addPapers(2);

    const DigestSummary summary = engine().generateDailyReport(workflowID());

    EXPECT_EQ(summary.deliveredOutputs, 0);
    EXPECT_EQ(summary.failedOutputs, 2);
    // The report is stored although no output took it, which is what leaves something to deliver
    // again later.
    ASSERT_TRUE(summary.reportID);
    const auto rows = deliveryRows();
    // Asserted, not just expected, because the next lines index the rows.
    ASSERT_EQ(rows.size(), 2u);
    // Rows come back in insertion order, so Notion is first here although the PDF output is listed
    // first in configure().
    EXPECT_TRUE(rows[0].starts_with("notion failed ")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("pdf failed ")) << rows[1];
    const auto message = text("SELECT error_message FROM runs;").value_or("");
    EXPECT_TRUE(message.starts_with("Notion：")) << message;
    // The run's message joins both failures into one text, Notion first, with a full-width
    // semicolon before the PDF part.
    EXPECT_NE(message.find("；PDF："), std::string::npos) << message;
    EXPECT_EQ(text("SELECT status FROM runs;"), "partial");
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivery_failed", "W2 delivery_failed"}));
    // The papers carry the run's whole joined message, not the error of a single output.
    EXPECT_EQ(text("SELECT DISTINCT last_error FROM papers;"), message);
}

TEST_F(DigestRunOutcomeTest, WithoutAUsableModelTheReportShowsAbstractsAndSaysWhy) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    // The profile stays enabled but loses the key that the fixture's constructor saved, which
    // leaves the run without a usable model and gives the reason quoted in the notice.
    credentials()->deleteSecret(LLMProvider{"deepseek"}.credentialKind());
    addPapers(2);

    const DigestSummary summary = engine().generateDailyReport(workflowID());

    const std::string notice =
        "没有可用的模型，论文未经模型分析，报告只列出原始摘要。原因：已启用的模型配置缺少 API 密钥。";
    EXPECT_EQ(summary.notice, notice);
    EXPECT_EQ(summary.analyzedCount, 0);
    // Papers listed with only their abstracts count as succeeded, though none was analysed: 2
    // succeeded against 0 analysed.
    EXPECT_EQ(summary.succeededPaperCount, 2);
    EXPECT_EQ(runRows(), std::vector<std::string>{"digest succeeded " + notice + " " + encodeJSON(summary)});
    EXPECT_EQ(text("SELECT llm_provider FROM runs;"), std::nullopt);
    // No jobs and no requests: the run skips the analysis stage altogether instead of trying and
    // failing each paper.
    EXPECT_EQ(count("SELECT COUNT(*) FROM digest_paper_jobs;"), 0);
    EXPECT_TRUE(model().requestedPaperIDs().empty());
    // The report records the abstract-only structure it was really built with, not the structure
    // set in the workflow.
    EXPECT_EQ(text("SELECT report_structure_json FROM reports;"),
              encodeJSON(ReportStructure::originalAbstractOnly()));
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered"}));
}

// No papers are added, yet each case throws instead of ending as an empty succeeded run, so the
// configuration is checked before pending papers are looked at. The second case has two faults at
// once, an empty full-text structure and no output; its expected message fixes which check comes
// first.
TEST_F(DigestRunOutcomeTest, ConfigurationErrorsComeBeforeAnyRow) {
    const struct {
        const char* name;
        std::vector<ReportModule> modules;
        bool fullText;
        std::vector<ReportModule> fullTextModules;
        bool withOutput;
        const char* message;
    } cases[] = {
        {"only relevance without topics",
         {ReportModule::relevance},
         false,
         {},
         true,
         "请先至少启用一个报告模块。"},
        {"empty full-text structure before no output",
         {ReportModule::shortHook},
         true,
         {},
         false,
         "请先至少启用一个全文报告模块。"},
        {"no output", {ReportModule::shortHook}, false, {}, false, "请至少启用一种输出方式。"},
    };
    // The cases share one fixture and one database. That works because each pass sets the outputs,
    // the full-text switch and both structures again, and none may leave a run row behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure({modelProfile("a1")},
                  c.withOutput ? std::vector{folderOutput(OutputKind::markdown, markdownFolder())}
                               : std::vector<OutputConfig>{},
                  c.fullText);
        // Written directly to the table, after configure() has saved the workflow, so the
        // structures are stored just as the case lists them.
        raw().execute(
            "UPDATE workflows SET report_structure_json = ?, full_text_report_structure_json = ?;",
            {encodeJSON(ReportStructure{c.modules}), encodeJSON(ReportStructure{c.fullTextModules})});
        EXPECT_EQ(test::thrownAppError([&] { engine().generateDailyReport(workflowID()); }),
                  AppError::configuration(c.message));
        EXPECT_TRUE(runRows().empty());
        EXPECT_EQ(engine().activeRunKind(), std::nullopt);
    }
}

TEST_F(DigestRunOutcomeTest, NoPendingPaperEndsAnEmptySucceededRun) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    // With nothing pending, the summary equals a default-constructed one, so every count is zero
    // and no report id is set.
    EXPECT_EQ(engine().generateDailyReport(workflowID()), DigestSummary{});
    EXPECT_EQ(runRows(), std::vector<std::string>{"digest succeeded <null> " + encodeJSON(DigestSummary{})});
    // filesIn() gives an empty list for a missing folder as well, so this holds whether or not the
    // folder was created.
    EXPECT_TRUE(filesIn(markdownFolder()).empty());
}

TEST_F(DigestRunOutcomeTest, StoppedAnalysisLeavesTheRunToBeResumedWithoutAskingTwice) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    const auto papers = addPapers(3);
    std::stop_source stop;
    // The stop is requested from inside the server's handler, while the engine is waiting for the
    // answer about W2. This places the stop in the middle of the analysis without any sleeping.
    // stopAt is a copy owned by the lambda; the stop source is captured by reference and must
    // outlive the requests.
    model().setResponder(
        [&, stopAt = std::to_string(papers[1])](const std::string& paperID) -> std::optional<ModelAnswer> {
            if (paperID != stopAt) {
                return std::nullopt;
            }
            stop.request_stop();
            return ModelAnswer{500, "{}", {}};
        });
    // A stop surfaces as an exception, unlike failed papers, and the run row is left as
    // interrupted so that it can be picked up again.
    EXPECT_THROW(engine().generateDailyReport(workflowID(), stop.get_token()), CancellationError);
    EXPECT_EQ(text("SELECT status FROM runs;"), "interrupted");
    EXPECT_EQ(engine().activeRunKind(), std::nullopt);
    // How many of the other papers finished before the stop depends on timing, so the set is read
    // from the job rows instead of being written down as fixed ids.
    std::set<std::string> storedBefore;
    for (const auto& row :
         raw().query("SELECT paper_id FROM digest_paper_jobs WHERE status = 'succeeded';")) {
        storedBefore.insert(std::to_string(*row.at("paper_id").int64Value()));
    }
    // Marks where the second run's requests begin in the fake's list, which keeps growing across
    // both runs.
    const auto before = model().requestedPaperIDs().size();

    // An empty responder brings back the valid default answers, so W2 can now succeed.
    model().setResponder({});
    const DigestSummary summary = engine().generateDailyReport(workflowID());

    // All three papers count, including those whose analysis was stored before the stop, and the
    // same run row is used again.
    EXPECT_EQ(summary.succeededPaperCount, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs;"), 1);
    EXPECT_EQ(text("SELECT status FROM runs;"), "succeeded");
    const auto requested = model().requestedPaperIDs();
    // Only papers with a stored success must not be asked again; W2 and other unfinished ones may
    // be.
    for (auto it = requested.begin() + static_cast<std::ptrdiff_t>(before); it != requested.end(); ++it) {
        EXPECT_FALSE(storedBefore.contains(*it)) << "paper " << *it << " asked again";
    }
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered", "W3 delivered"}));
}

// Builds an interrupted run by hand with one job in each state: W1 succeeded, W2 failed, W3 still
// queued. W4 has no job in the run at all.
TEST_F(DigestRunOutcomeTest, ResumedRunRunsOnlyPendingJobsAndLeavesFailedPapersAlone) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    const auto papers = addPapers(4);
    auto& runs = database().runs();
    const auto runID = runs.startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    const auto jobs = runs.createDigestPaperJobs(runID, workflowID(), {papers[0], papers[1], papers[2]});
    PaperAnalysisResult stored;
    stored.paperId = std::to_string(papers[0]);
    // A text the fake model never produces, so finding it in the Markdown file proves that the
    // stored analysis was used.
    stored.analysis.shortHook = "早先存下的分析";
    runs.finishDigestPaperJobSuccess(jobs[0].id, stored, "deepseek", "deepseek-chat",
                                     AnalysisInputMode::abstract, false);
    runs.finishDigestPaperJobFailure(jobs[1].id, "模型拒绝了密钥");
    database().papers().markPapersState({papers[1]}, PaperState::analysisFailed, "模型拒绝了密钥");
    raw().execute("UPDATE runs SET status = 'interrupted';");

    const DigestSummary summary = engine().generateDailyReport(workflowID());

    // Only the queued job went to the model; the fourth paper waits for a new run.
    EXPECT_EQ(model().requestedPaperIDs(), std::vector<std::string>{std::to_string(papers[2])});
    // The three jobs make up the selection. Two analyses come from W1's stored result and W3's new
    // one; W2 remains the one failure, which makes the run partial.
    EXPECT_EQ(summary.selectedCount, 3);
    EXPECT_EQ(summary.analyzedCount, 2);
    EXPECT_EQ(summary.succeededPaperCount, 2);
    EXPECT_EQ(summary.failedPaperCount, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs;"), 1);
    EXPECT_EQ(text("SELECT status FROM runs;"), "partial");
    EXPECT_EQ(paperStates(),
              (std::vector<std::string>{"W1 delivered", "W2 analysis_failed", "W3 delivered", "W4 queued"}));
    const auto markdown = filesIn(markdownFolder());
    ASSERT_EQ(markdown.size(), 1u);
    EXPECT_NE(test::readFileBytes(markdownFolder() / markdown[0]).find("早先存下的分析"), std::string::npos);
}

TEST_F(DigestRunOutcomeTest, InterruptedRunWithAStoredReportIsNotResumed) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    addPapers(1);
    const auto runID = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    // The interrupted run needs a real report row to point to. It is the only one in the table,
    // which is why the subquery in the next statement can do without a condition.
    raw().execute(
        "INSERT INTO reports (workflow_id, report_date, title, markdown, html, report_structure_json, "
        "created_at) VALUES (?, '2024-05-01', 't', '', '', ?, '2024-05-01T00:00:00.000Z');",
        {workflowID(), encodeJSON(ReportStructure::defaultStructure())});
    raw().execute(
        "UPDATE runs SET status = 'interrupted', report_id = (SELECT id FROM reports) WHERE id = ?;",
        {runID});

    const DigestSummary summary = engine().generateDailyReport(workflowID());

    EXPECT_EQ(summary.succeededPaperCount, 1);
    // The stored report rules out resuming: a second run row appears and the old one keeps its
    // status.
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs;"), 2);
    EXPECT_EQ(text("SELECT status FROM runs WHERE id = ?;", {runID}), "interrupted");
}

} // namespace
} // namespace vellicor
