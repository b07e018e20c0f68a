#pragma once

#include "Domain/DeliveryRetrySummary.h"
#include "Domain/FullTextResolutionResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class NavigationConcern;
class PaperBrowser;
class RaisedFlag;
class RunControl;
class RunEngine;
class StateContext;
class StateReload;
struct PipelineStoreState;

// Repairing work that failed, for the selected workflow: papers whose
// analysis failed go back to the queue, failed outputs are delivered again
// (all of the workflow's reports, or the report that holds one paper), and
// one paper's PDF is requested again from Unpaywall. Each operation saves
// the editors first, finishes the content bootstrap, and reports its outcome
// in the banners of the workflow it started for. A progress flag of
// PipelineStore makes a second request while one runs a silent no-op
// (per paper for the PDF); the flag is lowered on every way out, failures
// and stops included. None of them takes a run slot itself: the delivery
// retries go through the engine, which refuses them while another run holds
// it. Owned by AppModel; main thread only.
class RetryOperations {
public:
    RetryOperations(StateContext& context, NavigationConcern& navigation, RunControl& runControl,
                    StateReload& reload, PaperBrowser& paperBrowser, std::shared_ptr<RunEngine> engine);
    RetryOperations(const RetryOperations&) = delete;
    RetryOperations& operator=(const RetryOperations&) = delete;

    // An empty list means every analysis-failed paper of the workflow.
    QCoro::Task<> retryAnalysisFailures(std::vector<std::int64_t> paperIDs);
    QCoro::Task<> retryFailedDeliveries();
    // Opens the history on the retried report once one was found.
    QCoro::Task<> retryFailedDelivery(std::int64_t paperID);
    QCoro::Task<> downloadFromUnpaywall(std::int64_t paperID);

    // "已重新入队 N 篇分析失败论文。" or the nothing-to-requeue text.
    static std::string requeueMessage(std::int64_t count);
    static std::string workflowDeliveryRetryMessage(const DeliveryRetrySummary& summary);
    static std::string reportDeliveryRetryMessage(const DeliveryRetrySummary& summary);
    // The status and error banners a PDF request ends with.
    struct DownloadBanners {
        std::string status;
        std::optional<std::string> error;
        bool operator==(const DownloadBanners&) const = default;
    };
    static DownloadBanners downloadBanners(const FullTextResolutionResult& result);

    void replaceEngine(std::shared_ptr<RunEngine> engine) { m_engine = std::move(engine); }

private:
    using Raise = std::function<std::optional<RaisedFlag>()>;
    using Step = std::function<QCoro::Task<>(std::string workflowID)>;

    // The one skeleton of the four: the selected workflow, its mark raised
    // by `raise` (absent: one is under way, the request is dropped), the
    // editors saved and the bootstrap finished, then `step`; the mark is
    // lowered on every way out.
    QCoro::Task<> retry(Raise raise, Step step);
    Raise raising(bool PipelineStoreState::*flag);
    Raise raisingFullText(std::int64_t paperID);

    QCoro::Task<> requeue(std::string workflowID, std::vector<std::int64_t> paperIDs);
    QCoro::Task<> redeliverWorkflow(std::string workflowID);
    QCoro::Task<> redeliverPaperReport(std::string workflowID, std::int64_t paperID);
    QCoro::Task<> redeliverReport(std::string workflowID, std::int64_t reportID);
    // Delivers the failed outputs again (of `reportIDs`, else of every
    // report) and shows the outcome; false when it failed.
    QCoro::Task<bool> redeliver(std::string workflowID, std::optional<std::vector<std::int64_t>> reportIDs);
    QCoro::Task<> download(std::string workflowID, std::int64_t paperID);

    StateContext& m_context;
    NavigationConcern& m_navigation;
    RunControl& m_runControl;
    StateReload& m_reload;
    PaperBrowser& m_paperBrowser;
    std::shared_ptr<RunEngine> m_engine;
};

} // namespace vellicor
