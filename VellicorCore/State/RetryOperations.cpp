/*
 * Runs the user-started repairs as coroutines over one shared skeleton. Each public method packs
 * two callables, one that raises a progress mark and one that does the work, and `retry` calls
 * them in a fixed order around the preparation. The work steps hand blocking calls to `attempt`,
 * then return to write banners and reload what is shown. The workflow ID is read once at the start
 * and passed along, so the outcome stays with that workflow even if the selection changes
 * meanwhile. The static message functions touch no state and only turn results into banner text.
 */
#include "State/RetryOperations.h"

#include "Domain/PaperRecord.h"
#include "Domain/SidebarSection.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/MessagesConcern.h"
#include "State/NavigationConcern.h"
#include "State/PaperBrowser.h"
#include "State/PipelineStore.h"
#include "State/RunControl.h"
#include "State/RunEngine.h"
#include "State/StateContext.h"
#include "State/StateReload.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"

#include <optional>
#include <stop_token>
#include <utility>

namespace vellicor {

namespace {

constexpr const char* retryNoAnalysisFailuresText = "当前没有可重新入队的分析失败论文。";
constexpr const char* retryNoReportForPaperText = "未找到这篇论文对应的失败投递报告。";
constexpr const char* retryBudgetExceededText = "已达到今日 Unpaywall 查询预算（200），明天会自动恢复。";

} // namespace

RetryOperations::RetryOperations(StateContext& context, NavigationConcern& navigation, RunControl& runControl,
                                 StateReload& reload, PaperBrowser& paperBrowser,
                                 std::shared_ptr<RunEngine> engine)
    : m_context(context)
    , m_navigation(navigation)
    , m_runControl(runControl)
    , m_reload(reload)
    , m_paperBrowser(paperBrowser)
    , m_engine(std::move(engine)) {}

std::string RetryOperations::requeueMessage(std::int64_t count) {
    if (count > 0) {
        return "已重新入队 " + std::to_string(count) + " 篇分析失败论文。";
    }
    return retryNoAnalysisFailuresText;
}

// The cases go from nothing retried, through partial, to complete, so the last text appears only
// when a report was retried and no output failed. With 2 reports retried, 3 outputs delivered and
// 1 failed, the partial text shows 3 and 1, and the resolved report count is not mentioned.
std::string RetryOperations::workflowDeliveryRetryMessage(const DeliveryRetrySummary& summary) {
    if (summary.retriedReportCount == 0) {
        return "当前没有可重试的失败投递。";
    }
    if (summary.failedOutputCount > 0) {
        return "失败投递部分恢复：成功补发 " + std::to_string(summary.succeededOutputCount) +
               " 个输出，仍有 " + std::to_string(summary.failedOutputCount) + " 个输出失败。";
    }
    return "失败投递重试完成：恢复 " + std::to_string(summary.resolvedReportCount) + " 份报告，成功补发 " +
           std::to_string(summary.succeededOutputCount) + " 个输出。";
}

std::string RetryOperations::reportDeliveryRetryMessage(const DeliveryRetrySummary& summary) {
    if (summary.retriedReportCount == 0) {
        return "这份报告当前没有可补发的失败输出。";
    }
    if (summary.failedOutputCount > 0) {
        return "这份报告的失败输出已部分补发，仍有 " + std::to_string(summary.failedOutputCount) +
               " 个输出失败。";
    }
    return "已成功补发这份报告的失败输出。";
}

// The order of the checks decides which text wins. A non-blank cached path means success whatever
// the status or message says, so a message left beside it never reaches the error banner.
RetryOperations::DownloadBanners RetryOperations::downloadBanners(const FullTextResolutionResult& result) {
    if (result.cachedPDFPath && !isBlank(*result.cachedPDFPath)) {
        return {"已从 Unpaywall 下载 PDF。", std::nullopt};
    }
    // Trimming makes a message of spaces count as none, so it falls through to the texts chosen by
    // status instead of showing an empty error.
    const std::string message = result.errorMessage ? trimmed(*result.errorMessage) : std::string();
    // Tested before the message itself, so a spent budget goes to both banners even when its
    // message matches none of the phrases searched below. The fixed text stands in only when the
    // result brought no message.
    if (result.status == FullTextStatus::dailyBudgetExceeded) {
        const std::string text = message.empty() ? std::string(retryBudgetExceededText) : message;
        return {text, text};
    }
    // The host's own pause ("come back later") is the whole story: it goes
    // to both banners unchanged.
    if (message.find("该站点今日") != std::string::npos || message.find("稍后再试") != std::string::npos) {
        return {message, message};
    }
    if (!message.empty()) {
        return {"已请求 Unpaywall，但 PDF 仍未下载成功。", message};
    }
    // Reached only without a message. Finding no open PDF is an ordinary answer, not an error, so
    // the error banner stays unset.
    if (result.status == FullTextStatus::noOAPDF) {
        return {"已检查 Unpaywall，但这篇文献当前没有可下载 PDF。", std::nullopt};
    }
    return {"已重新请求 Unpaywall，但暂未拿到 PDF。", std::nullopt};
}

// Only builds the closure: the flag is raised when `retry` calls it, after a workflow was found.
// The member pointer lets one function serve every boolean flag of the pipeline state.
RetryOperations::Raise RetryOperations::raising(bool PipelineStoreState::*flag) {
    return [this, flag] { return m_context.raise(m_context.pipelineStore(), flag); };
}

// Here the mark is the paper's ID in a set instead of a boolean, so different papers can be
// requested side by side. While paper 7 is in the set, another request for 7 gets nothing back and
// is dropped, but one for 8 goes ahead.
RetryOperations::Raise RetryOperations::raisingFullText(std::int64_t paperID) {
    return [this, paperID]() -> std::optional<RaisedFlag> {
        auto& pipeline = m_context.pipelineStore();
        if (pipeline.state().retryingFullTextPaperIDs.contains(paperID)) {
            return std::nullopt;
        }
        pipeline.updateInPlace([paperID](PipelineStoreState& state) {
            return state.retryingFullTextPaperIDs.insert(paperID).second;
        });
        // The erase is handed over as the undo of the insert and travels with the returned flag
        // object. It refers to the store by reference, so the store must outlive the flag.
        return m_context.holding([&pipeline, paperID] {
            pipeline.updateInPlace([paperID](PipelineStoreState& state) {
                return state.retryingFullTextPaperIDs.erase(paperID) > 0;
            });
        });
    };
}

// Both callables are taken by value so that they live in the coroutine frame. The public methods
// are plain functions that return the task at once, so references to their temporaries would
// dangle after the first suspension.
QCoro::Task<> RetryOperations::retry(Raise raise, Step step) {
    const auto selected = m_context.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    // Raised before the first suspension, so a second click while the editors are still being
    // saved already finds the mark. As a local of the coroutine, `busy` is released by each later
    // return and by an exception.
    const auto busy = raise();
    if (!busy) {
        co_return;
    }
    if (!co_await m_runControl.prepareUserRun(workflowID)) {
        co_return;
    }
    co_await step(workflowID);
}

QCoro::Task<> RetryOperations::retryAnalysisFailures(std::vector<std::int64_t> paperIDs) {
    return retry(raising(&PipelineStoreState::isRetryingAnalysisFailures),
                 [this, paperIDs = std::move(paperIDs)](std::string workflowID) {
                     return requeue(std::move(workflowID), paperIDs);
                 });
}

QCoro::Task<> RetryOperations::retryFailedDeliveries() {
    return retry(raising(&PipelineStoreState::isRetryingDeliveries),
                 [this](std::string workflowID) { return redeliverWorkflow(std::move(workflowID)); });
}

QCoro::Task<> RetryOperations::retryFailedDelivery(std::int64_t paperID) {
    // Shares its flag with the retry of the whole workflow, so the two exclude each other: while
    // either runs, a request for the other is dropped.
    return retry(raising(&PipelineStoreState::isRetryingDeliveries), [this, paperID](std::string workflowID) {
        return redeliverPaperReport(std::move(workflowID), paperID);
    });
}

QCoro::Task<> RetryOperations::downloadFromUnpaywall(std::int64_t paperID) {
    return retry(raisingFullText(paperID), [this, paperID](std::string workflowID) {
        return download(std::move(workflowID), paperID);
    });
}

QCoro::Task<> RetryOperations::requeue(std::string workflowID, std::vector<std::int64_t> paperIDs) {
    // The closure carries its own database handle and copies of the arguments, and does not reach
    // through `this`, because the state belongs to the main thread. The stop token is ignored, so
    // a requeue that has begun is not cut short here.
    auto work = [database = m_context.services().database.shared(), workflowID,
                 ids = std::move(paperIDs)](std::stop_token) {
        return database->papers().requeueAnalysisFailedPapers(workflowID, ids);
    };
    const auto count = co_await m_context.attempt(std::move(work));
    // Must come before `count.value` is read, which holds nothing after a failure. A failed
    // requeue also skips the reload, unlike the delivery retries.
    if (m_context.reportFailure(count, workflowID)) {
        co_return;
    }
    m_context.messages().setStatusBannerMessage(requeueMessage(*count.value), workflowID);
    // The papers, the counters and the failure queue all change.
    co_await m_reload.reloadState();
}

QCoro::Task<bool> RetryOperations::redeliver(std::string workflowID,
                                             std::optional<std::vector<std::int64_t>> reportIDs) {
    // The job holds its own reference to the engine, so `replaceEngine` can swap the member during
    // a retry without destroying the engine in use.
    auto work = [engine = m_engine, workflowID, reportIDs](std::stop_token stop) {
        return engine->retryFailedDeliveries(workflowID, reportIDs, std::move(stop));
    };
    const auto summary = co_await m_context.attempt(std::move(work));
    if (m_context.reportFailure(summary, workflowID)) {
        co_return false;
    }
    // The presence of the list picks the wording, not its length: a given list gets the text for a
    // single report.
    m_context.messages().setStatusBannerMessage(reportIDs ? reportDeliveryRetryMessage(*summary.value)
                                                          : workflowDeliveryRetryMessage(*summary.value),
                                                workflowID);
    co_return true;
}

QCoro::Task<> RetryOperations::redeliverWorkflow(std::string workflowID) {
    co_await redeliver(workflowID, std::nullopt);
    // Reports, deliveries and counters change, failed or not.
    co_await m_reload.reloadState();
}

QCoro::Task<> RetryOperations::redeliverPaperReport(std::string workflowID, std::int64_t paperID) {
    auto lookup = [database = m_context.services().database.shared(), workflowID, paperID](std::stop_token) {
        return database->reports().retryableReportID(workflowID, paperID);
    };
    const auto reportID = co_await m_context.attempt(std::move(lookup));
    if (!m_context.reportFailure(reportID, workflowID)) {
        // Two kinds of absence meet here. A failed lookup was already reported above, while an
        // empty inner optional means the read worked and the paper has no report to retry.
        if (const auto found = *reportID.value) {
            co_await redeliverReport(workflowID, *found);
        } else {
            m_context.messages().setStatusBannerMessage(std::string(retryNoReportForPaperText), workflowID);
        }
    }
    co_await m_reload.reloadState();
}

QCoro::Task<> RetryOperations::redeliverReport(std::string workflowID, std::int64_t reportID) {
    std::vector<std::int64_t> reportIDs{reportID};
    // False means the call itself failed, and the user then stays where they are. Outputs that
    // failed again within a completed call still count as true, so the history opens on a partly
    // recovered report too.
    if (!co_await redeliver(workflowID, std::move(reportIDs))) {
        co_return;
    }
    // The retried report opens in the history.
    m_navigation.update([](NavigationState& state) { state.selectedSection = SidebarSection::history; });
    m_context.pipelineStore().updateInPlace([reportID](PipelineStoreState& state) {
        return replaceIfChanged(state.selectedReportID, std::optional<std::int64_t>(reportID));
    });
}

QCoro::Task<> RetryOperations::download(std::string workflowID, std::int64_t paperID) {
    auto work = [engine = m_engine, workflowID, paperID](std::stop_token stop) {
        // The literal `true` is `forceRefresh`.
        return engine->redownloadFullTextForPaper(workflowID, paperID, true, std::move(stop));
    };
    const auto result = co_await m_context.attempt(std::move(work));
    if (!m_context.reportFailure(result, workflowID)) {
        const auto banners = downloadBanners(*result.value);
        m_context.messages().setStatusBannerMessage(banners.status, workflowID);
        // `prepareUserRun` has already cleared the workflow's earlier error, so a result without
        // one needs no reset here.
        if (banners.error) {
            m_context.messages().setErrorBannerMessage(banners.error, workflowID);
        }
    }
    // Only the paper's own row and detail change.
    co_await m_paperBrowser.reloadPaperBrowser();
}

} // namespace vellicor
