/*
 * Exercises RetryOperations, which requeues papers whose analysis failed, sends failed deliveries
 * again and repeats PDF downloads. The pure text functions are checked with tables; the operations
 * run as tasks against papers and reports stored in the test's database. m_engine stands in for
 * the engine: its callbacks return a summary or throw, hold() keeps a call open, and its log of
 * calls is compared as text. Store flags mark what is running, and the tests check that they are
 * released after success and after failure.
 */
#include "RunStateTestSupport.h"

#include "Domain/BuiltReport.h"
#include "Domain/FetchedPaper.h"
#include "Domain/PaperRecord.h"
#include "Domain/SidebarSection.h"
#include "Platform/AppError.h"
#include "State/RetryOperations.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"
#include "Storage/SQLiteDatabase.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;
using test::RunStateTest;

class RetryOperationsTest : public RunStateTest {
protected:
    RetryOperations& retries() { return m_model->retryOperations(); }
    const PipelineStoreState& store() { return m_model->pipelineStore().state(); }

    // Stores a paper under the first workflow and forces it into the given state. The title also
    // makes the OpenAlex id, "failed" giving "W-failed", so papers within one test need different
    // titles.
    std::int64_t addRetryPaper(const std::string& title, PaperState state) {
        auto& database = *m_model->services().database;
        FetchedPaper paper;
        paper.openAlexID = "W-" + title;
        paper.citation.title = title;
        paper.issn = "1234-5678";
        database.papers().upsertFetchedPapers({paper}, m_firstID, false);
        // The row id is read back by OpenAlex id; front() relies on the upsert having stored the
        // paper.
        const auto id = database.papers().fetchPapers(m_firstID, {paper.openAlexID}).front().id;
        database.withConnection([&](SQLiteDatabase& connection) {
            // The state is written straight to the table, so a test can start from a failed state
            // without running the pipeline that leads to it.
            connection.execute("UPDATE papers SET state = ? WHERE id = ?;", {enumText(state), id});
        });
        return id;
    }

    // Creates a report with a single entry. The entry's paperID is the link through which a retry
    // for a paper finds the report, and each call adds another report for the same paper.
    std::int64_t addRetryReport(std::int64_t paperID) {
        BuiltReport report;
        report.reportDate = "2024-05-01";
        report.title = "每日文献报告";
        report.markdown = "# 每日文献报告";
        report.html = "<html></html>";
        BuiltReportEntry entry;
        entry.paperID = paperID;
        entry.citation.title = "Paper";
        entry.citation.url = "https://example.org/paper";
        entry.analysis.shortHook = "hook";
        report.entries.push_back(entry);
        return m_model->services().database->reports().createReport(report, m_firstID).id;
    }

    void deselectWorkflow() {
        m_model->workflowStore().update([](WorkflowStoreState& state) { state.selectedWorkflowID.reset(); });
    }
};

TEST_F(RetryOperationsTest, DeliverySummariesMakeTheirBannerTexts) {
    struct Row {
        DeliveryRetrySummary summary;
        const char* workflowText;
        const char* reportText;
    };
    // In the second row the fourth number, 3, is the outputs sent again and the fifth, 1, those
    // still failing; a fifth number above zero selects the partial text. In the third row the
    // fifth is 0, and the second, 1, is the number of reports recovered. The report text leaves
    // that number out, since it speaks of one report.
    const std::array rows{
        Row{{0, 0, 0, 0, 0}, "当前没有可重试的失败投递。", "这份报告当前没有可补发的失败输出。"},
        Row{{2, 1, 4, 3, 1},
            "失败投递部分恢复：成功补发 3 个输出，仍有 1 个输出失败。",
            "这份报告的失败输出已部分补发，仍有 1 个输出失败。"},
        Row{{2, 1, 3, 3, 0},
            "失败投递重试完成：恢复 1 份报告，成功补发 3 个输出。",
            "已成功补发这份报告的失败输出。"},
        Row{{12345, 12345, 12345, 12345, 0},
            "失败投递重试完成：恢复 12345 份报告，成功补发 12345 个输出。",
            "已成功补发这份报告的失败输出。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.workflowText);
        EXPECT_EQ(RetryOperations::workflowDeliveryRetryMessage(row.summary), row.workflowText);
        EXPECT_EQ(RetryOperations::reportDeliveryRetryMessage(row.summary), row.reportText);
    }
    // Counts are printed as plain digits: 1200 here and 12345 above have no thousands separator.
    EXPECT_EQ(RetryOperations::requeueMessage(0), "当前没有可重新入队的分析失败论文。");
    EXPECT_EQ(RetryOperations::requeueMessage(1200), "已重新入队 1200 篇分析失败论文。");
}

TEST_F(RetryOperationsTest, DownloadOutcomesChooseTheirBanners) {
    using Banners = RetryOperations::DownloadBanners;
    const auto result = [](std::optional<std::string> path, FullTextStatus status,
                           std::optional<std::string> message) {
        FullTextResolutionResult value;
        value.cachedPDFPath = std::move(path);
        value.status = status;
        value.errorMessage = std::move(message);
        return value;
    };
    // This text is expected when the budget is used up and the result brings no message of its
    // own. A message of spaces counts as none.
    const std::string budget = "已达到今日 Unpaywall 查询预算（200），明天会自动恢复。";
    struct Row {
        const char* name;
        FullTextResolutionResult result;
        Banners banners;
    };
    // A usable path wins over any message, but a path of spaces counts as no file, so the status
    // decides. Messages are trimmed before use. Texts about a paused site or a later attempt fill
    // both banners, while another message such as "HTTP 403" goes to the second and leaves a
    // general text in the first.
    const std::array rows{
        Row{"a file",
            result("/tmp/a.pdf", FullTextStatus::cached, "ignored"),
            {"已从 Unpaywall 下载 PDF。", {}}},
        Row{"a blank path",
            result("  ", FullTextStatus::noOAPDF, std::nullopt),
            {"已检查 Unpaywall，但这篇文献当前没有可下载 PDF。", {}}},
        Row{"budget without message",
            result(std::nullopt, FullTextStatus::dailyBudgetExceeded, "  "),
            {budget, budget}},
        Row{"budget with message",
            result(std::nullopt, FullTextStatus::dailyBudgetExceeded, " 明天再来 "),
            {"明天再来", "明天再来"}},
        Row{"host paused",
            result(std::nullopt, FullTextStatus::downloadFailed, " 该站点今日已暂停下载。 "),
            {"该站点今日已暂停下载。", "该站点今日已暂停下载。"}},
        Row{"try later",
            result(std::nullopt, FullTextStatus::downloadFailed, "请稍后再试"),
            {"请稍后再试", "请稍后再试"}},
        Row{"other message",
            result(std::nullopt, FullTextStatus::downloadFailed, " HTTP 403 "),
            {"已请求 Unpaywall，但 PDF 仍未下载成功。", "HTTP 403"}},
        Row{"nothing",
            result(std::nullopt, FullTextStatus::downloadFailed, std::nullopt),
            {"已重新请求 Unpaywall，但暂未拿到 PDF。", {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RetryOperations::downloadBanners(row.result), row.banners);
    }
}

TEST_F(RetryOperationsTest, RequeueResetsOnlyAnalysisFailuresAndSaysHowMany) {
    const auto failed = addRetryPaper("failed", PaperState::analysisFailed);
    const auto other = addRetryPaper("other", PaperState::analysisFailed);
    awaitTask(retries().retryAnalysisFailures({failed}));
    EXPECT_EQ(statusOf(m_firstID), "已重新入队 1 篇分析失败论文。");
    EXPECT_FALSE(store().isRetryingAnalysisFailures);
    // An empty list means all analysis failures of the workflow. The first call has already queued
    // one of the two papers, so this one counts 1 and the next finds none.
    awaitTask(retries().retryAnalysisFailures({}));
    EXPECT_EQ(statusOf(m_firstID), "已重新入队 1 篇分析失败论文。");
    awaitTask(retries().retryAnalysisFailures({}));
    EXPECT_EQ(statusOf(m_firstID), "当前没有可重新入队的分析失败论文。");
    const auto papers =
        m_model->services().database->papers().fetchPapers(m_firstID, {"W-failed", "W-other"});
    ASSERT_EQ(papers.size(), 2U);
    for (const auto& paper : papers) {
        // Printing the id of the second paper beside the failing one shows which of the two was
        // not requeued.
        EXPECT_EQ(paper.state, PaperState::queued) << paper.id << " " << other;
    }
}

TEST_F(RetryOperationsTest, APaperRetryOpensItsReportOnlyWhenOneWasFound) {
    const auto lost = addRetryPaper("lost", PaperState::analysisFailed);
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
    // This paper has no report, so the operation ends with a message before it reaches the engine,
    // and the section stays as it was.
    awaitTask(retries().retryFailedDelivery(lost));
    EXPECT_EQ(statusOf(m_firstID), "未找到这篇论文对应的失败投递报告。");
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::dashboard);
    EXPECT_TRUE(m_engine->calls().empty());

    const auto failed = addRetryPaper("failed", PaperState::deliveryFailed);
    addRetryReport(failed);
    // Two reports contain the paper; the engine must be asked for the newer one alone.
    const auto newest = addRetryReport(failed);
    // The fifth number is 1, so one output still fails. A partial result still opens the history
    // section and selects the report.
    m_engine->deliver = [](const std::string&) { return DeliveryRetrySummary{1, 0, 2, 1, 1}; };
    awaitTask(retries().retryFailedDelivery(failed));
    EXPECT_EQ(m_engine->calls(),
              (std::vector<std::string>{"deliver " + m_firstID + " [" + std::to_string(newest) + "]"}));
    EXPECT_EQ(statusOf(m_firstID), "这份报告的失败输出已部分补发，仍有 1 个输出失败。");
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);
    EXPECT_EQ(store().selectedReportID, newest);
    EXPECT_FALSE(store().isRetryingDeliveries);
}

TEST_F(RetryOperationsTest, AFailedDeliveryRunShowsItsErrorWithoutNavigating) {
    const auto failed = addRetryPaper("failed", PaperState::deliveryFailed);
    addRetryReport(failed);
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
    // A report does exist for this paper, so the operation gets as far as the engine and fails
    // there. The error is shown on the workflow and the section does not change.
    m_engine->deliver = [](const std::string&) -> DeliveryRetrySummary {
        throw AppError::busy("已有抓取任务在运行，请等待其完成后再试。");
    };
    awaitTask(retries().retryFailedDelivery(failed));
    EXPECT_EQ(errorOf(m_firstID), "已有抓取任务在运行，请等待其完成后再试。");
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::dashboard);
    awaitTask(retries().retryFailedDeliveries());
    // A retry for the whole workflow is logged with "all" instead of a list of report ids.
    EXPECT_EQ(m_engine->calls().back(), "deliver " + m_firstID + " all");
    EXPECT_EQ(errorOf(m_firstID), "已有抓取任务在运行，请等待其完成后再试。");
    EXPECT_FALSE(store().isRetryingDeliveries);
}

TEST_F(RetryOperationsTest, ASecondRequestWhileOneRunsIsIgnoredAndTheGuardsAreReleased) {
    m_engine->hold();
    auto whole = retries().retryFailedDeliveries();
    // Waits until the engine has really been entered, so the flag is read while the run is open.
    // The number is the total in the log, which is why the download below waits for 2.
    m_engine->awaitCalls(1);
    EXPECT_TRUE(store().isRetryingDeliveries);
    // Both forms of delivery retry share one flag, so both requests return at once. One that got
    // through to the engine could not finish while it is held.
    awaitTask(retries().retryFailedDelivery(7));
    awaitTask(retries().retryFailedDeliveries());
    EXPECT_EQ(m_engine->calls().size(), 1U);
    // The engine has to be let go before the first task is awaited, because that task cannot end
    // while its call is held.
    m_engine->letGo();
    awaitTask(std::move(whole));
    EXPECT_FALSE(store().isRetryingDeliveries);
    EXPECT_EQ(statusOf(m_firstID), "当前没有可重试的失败投递。");

    m_engine->hold();
    auto download = retries().downloadFromUnpaywall(5);
    m_engine->awaitCalls(2);
    // Downloads are guarded by paper id rather than by one flag, so the second request for paper 5
    // is dropped.
    EXPECT_TRUE(store().retryingFullTextPaperIDs.contains(5));
    awaitTask(retries().downloadFromUnpaywall(5));
    EXPECT_EQ(m_engine->calls().size(), 2U);
    m_engine->letGo();
    awaitTask(std::move(download));
    EXPECT_EQ(m_engine->calls().back(), "pdf " + m_firstID + " 5 force");
    EXPECT_TRUE(store().retryingFullTextPaperIDs.empty());

    // A failing download and a failing save release the paper too.
    m_engine->redownload = [](const std::string&, std::int64_t) -> FullTextResolutionResult {
        throw AppError::database("未找到要重新下载的文献。");
    };
    awaitTask(retries().downloadFromUnpaywall(6));
    EXPECT_EQ(errorOf(m_firstID), "未找到要重新下载的文献。");
    EXPECT_TRUE(store().retryingFullTextPaperIDs.empty());
    // Without a loaded configuration the save fails. The callback set above would still throw its
    // own text, so the different message shows that the run stopped at the save.
    m_model->loadedData().update([](LoadedDataState& state) { state.loadedConfiguration.reset(); });
    awaitTask(retries().downloadFromUnpaywall(6));
    EXPECT_EQ(errorOf(m_firstID), "当前没有可保存的工作流。");
    EXPECT_TRUE(store().retryingFullTextPaperIDs.empty());
}

TEST_F(RetryOperationsTest, WithoutASelectedWorkflowNothingHappens) {
    // There is a paper that could be requeued, so the silence below comes from the missing
    // selection and not from a lack of work.
    addRetryPaper("failed", PaperState::analysisFailed);
    deselectWorkflow();
    awaitTask(retries().retryAnalysisFailures({}));
    awaitTask(retries().retryFailedDeliveries());
    awaitTask(retries().retryFailedDelivery(1));
    awaitTask(retries().downloadFromUnpaywall(1));
    EXPECT_TRUE(m_engine->calls().empty());
    // The global message is checked along with those kept by workflow, because a message without a
    // workflow could end up there.
    EXPECT_TRUE(m_model->messages().state().workflowStatusMessagesByID.empty());
    EXPECT_FALSE(m_model->messages().state().globalStatusMessage.has_value());
    EXPECT_FALSE(store().isRetryingAnalysisFailures);
}

} // namespace
} // namespace vellicor
