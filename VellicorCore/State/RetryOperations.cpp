#include "State/RetryOperations.h"

#include "Domain/PaperRecord.h"
#include "Domain/SidebarSection.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
#include "State/NavigationConcern.h"
#include "State/PaperBrowser.h"
#include "State/PipelineStore.h"
#include "State/RunControl.h"
#include "State/RunEngine.h"
#include "State/StateContext.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"

#include <exception>
#include <stop_token>
#include <utility>

namespace vellicor {

namespace {

constexpr const char* retryNoAnalysisFailuresText = "当前没有可重新入队的分析失败论文。";
constexpr const char* retryNoReportForPaperText = "未找到这篇论文对应的失败投递报告。";
constexpr const char* retryBudgetExceededText = "已达到今日 Unpaywall 查询预算（200），明天会自动恢复。";

} // namespace

RetryOperations::RetryOperations(AppModel& model, std::shared_ptr<RunEngine> engine)
    : m_model(model)
    , m_engine(std::move(engine)) {}

std::string RetryOperations::requeueMessage(std::int64_t count) {
    if (count > 0) {
        return "已重新入队 " + std::to_string(count) + " 篇分析失败论文。";
    }
    return retryNoAnalysisFailuresText;
}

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

RetryOperations::DownloadBanners RetryOperations::downloadBanners(const FullTextResolutionResult& result) {
    if (result.cachedPDFPath && !isBlank(*result.cachedPDFPath)) {
        return {"已从 Unpaywall 下载 PDF。", std::nullopt};
    }
    const std::string message = result.errorMessage ? trimmed(*result.errorMessage) : std::string();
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
    if (result.status == FullTextStatus::noOAPDF) {
        return {"已检查 Unpaywall，但这篇文献当前没有可下载 PDF。", std::nullopt};
    }
    return {"已重新请求 Unpaywall，但暂未拿到 PDF。", std::nullopt};
}

void RetryOperations::setRetryingAnalysisFailures(bool retrying) {
    m_model.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        return replaceIfChanged(state.isRetryingAnalysisFailures, retrying);
    });
}

void RetryOperations::setRetryingDeliveries(bool retrying) {
    m_model.pipelineStore().updateInPlace(
        [&](PipelineStoreState& state) { return replaceIfChanged(state.isRetryingDeliveries, retrying); });
}

void RetryOperations::setRetryingFullText(std::int64_t paperID, bool retrying) {
    m_model.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        if (retrying) {
            return state.retryingFullTextPaperIDs.insert(paperID).second;
        }
        return state.retryingFullTextPaperIDs.erase(paperID) > 0;
    });
}

QCoro::Task<> RetryOperations::retryAnalysisFailures(std::vector<std::int64_t> paperIDs) {
    if (m_model.pipelineStore().state().isRetryingAnalysisFailures) {
        co_return;
    }
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    setRetryingAnalysisFailures(true);
    if (!co_await m_model.runControl().prepareUserRun(workflowID)) {
        setRetryingAnalysisFailures(false);
        co_return;
    }
    auto requeue = [database = m_model.services().database.shared(), workflowID,
                    ids = std::move(paperIDs)](std::stop_token) {
        return database->papers().requeueAnalysisFailedPapers(workflowID, ids);
    };
    std::optional<std::int64_t> count;
    std::optional<std::string> failure;
    try {
        count = co_await m_model.context().run(std::move(requeue));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        m_model.setErrorBannerMessage(failure, workflowID);
        setRetryingAnalysisFailures(false);
        co_return;
    }
    m_model.setStatusBannerMessage(requeueMessage(*count), workflowID);
    co_await m_model.reloadState();
    setRetryingAnalysisFailures(false);
}

QCoro::Task<> RetryOperations::retryFailedDeliveries() {
    if (m_model.pipelineStore().state().isRetryingDeliveries) {
        co_return;
    }
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    setRetryingDeliveries(true);
    if (!co_await m_model.runControl().prepareUserRun(workflowID)) {
        setRetryingDeliveries(false);
        co_return;
    }
    auto retry = [engine = m_engine, workflowID](std::stop_token stop) {
        return engine->retryFailedDeliveries(workflowID, std::nullopt, std::move(stop));
    };
    std::optional<DeliveryRetrySummary> summary;
    std::optional<std::string> failure;
    try {
        summary = co_await m_model.context().run(std::move(retry));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (summary) {
        m_model.setStatusBannerMessage(workflowDeliveryRetryMessage(*summary), workflowID);
    } else {
        m_model.setErrorBannerMessage(failure, workflowID);
    }
    co_await m_model.reloadState();
    setRetryingDeliveries(false);
}

QCoro::Task<> RetryOperations::retryFailedDelivery(std::int64_t paperID) {
    if (m_model.pipelineStore().state().isRetryingDeliveries) {
        co_return;
    }
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    setRetryingDeliveries(true);
    if (!co_await m_model.runControl().prepareUserRun(workflowID)) {
        setRetryingDeliveries(false);
        co_return;
    }
    auto lookup = [database = m_model.services().database.shared(), workflowID, paperID](std::stop_token) {
        return database->reports().retryableReportID(workflowID, paperID);
    };
    std::optional<std::int64_t> reportID;
    std::optional<std::string> failure;
    try {
        reportID = co_await m_model.context().run(std::move(lookup));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        m_model.setErrorBannerMessage(failure, workflowID);
        co_await m_model.reloadState();
        setRetryingDeliveries(false);
        co_return;
    }
    if (!reportID) {
        m_model.setStatusBannerMessage(retryNoReportForPaperText, workflowID);
        co_await m_model.reloadState();
        setRetryingDeliveries(false);
        co_return;
    }
    auto retry = [engine = m_engine, workflowID,
                  reportIDs = std::vector<std::int64_t>{*reportID}](std::stop_token stop) {
        return engine->retryFailedDeliveries(workflowID, reportIDs, std::move(stop));
    };
    std::optional<DeliveryRetrySummary> summary;
    try {
        summary = co_await m_model.context().run(std::move(retry));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!summary) {
        m_model.setErrorBannerMessage(failure, workflowID);
        co_await m_model.reloadState();
        setRetryingDeliveries(false);
        co_return;
    }
    m_model.setStatusBannerMessage(reportDeliveryRetryMessage(*summary), workflowID);
    m_model.navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::history; });
    m_model.pipelineStore().updateInPlace(
        [&](PipelineStoreState& state) { return replaceIfChanged(state.selectedReportID, reportID); });
    co_await m_model.reloadState();
    setRetryingDeliveries(false);
}

QCoro::Task<> RetryOperations::downloadFromUnpaywall(std::int64_t paperID) {
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected || m_model.pipelineStore().state().retryingFullTextPaperIDs.contains(paperID)) {
        co_return;
    }
    const std::string workflowID = *selected;
    setRetryingFullText(paperID, true);
    if (!co_await m_model.runControl().prepareUserRun(workflowID)) {
        setRetryingFullText(paperID, false);
        co_return;
    }
    auto download = [engine = m_engine, workflowID, paperID](std::stop_token stop) {
        return engine->redownloadFullTextForPaper(workflowID, paperID, true, std::move(stop));
    };
    std::optional<FullTextResolutionResult> result;
    std::optional<std::string> failure;
    try {
        result = co_await m_model.context().run(std::move(download));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (result) {
        const auto banners = downloadBanners(*result);
        m_model.setStatusBannerMessage(banners.status, workflowID);
        if (banners.error) {
            m_model.setErrorBannerMessage(banners.error, workflowID);
        }
    } else {
        m_model.setErrorBannerMessage(failure, workflowID);
    }
    co_await m_model.paperBrowser().reloadPaperBrowser();
    setRetryingFullText(paperID, false);
}

} // namespace vellicor
