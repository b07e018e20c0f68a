#pragma once

#include "Domain/DeliveryRetrySummary.h"
#include "Domain/DigestSummary.h"
#include "Domain/FetchSummary.h"
#include "Domain/FullTextResolutionResult.h"
#include "Domain/LLMExecutionPolicy.h"
#include "Domain/LLMProfile.h"
#include "Domain/RunLLMContext.h"
#include "Domain/RunRecord.h"
#include "LLM/LLMDispatchScheduler.h"
#include "Pipeline/AnalysisInputPreparer.h"
#include "Pipeline/DeliveryRetryRun.h"
#include "Pipeline/DigestRun.h"
#include "Pipeline/FetchRun.h"
#include "Pipeline/FullTextPrefetchService.h"
#include "Pipeline/ModelRouteResolver.h"
#include "Pipeline/ReportDelivery.h"
#include "Pipeline/RunConclusion.h"
#include "Pipeline/RunRecorder.h"
#include "Pipeline/RunSlot.h"
#include "Platform/Clock.h"
#include "Platform/Required.h"
#include "Retrieval/PDFIngestionService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AccountService;
class AppDatabase;
class FullTextResolverService;
class LLMService;
class OpenAlexClient;
class ReportBuilder;
class SharedCredentialService;

// The run engine: the long-running work the application state asks for.
// It admits one run at a time of any kind and for any workflow (the run
// slot); a second run request fails at once with the busy error naming the
// run that holds it. Every run writes one `runs` row and follows the same
// bookkeeping: slot first, then the row, `finishRun` on every exit, the slot
// given back last. The re-download and the connection test take no slot
// and may run beside a run.
//
// The runs are classes of their own (FetchRun, DigestRun, DeliveryRetryRun);
// the engine holds the slot and the runs' rows around them. Built once by
// the composition root and shared for the life of the process. Blocking and
// thread-safe: the slot is the only state, held under a lock only to test
// and set it; every operation takes a stop token that
// reaches its waits (network, keyring, pacing).
class AppPipeline {
public:
    // The services the engine works with, built once by the composition
    // root (CoreServices). Leaving out a required one does not compile.
    struct Services {
        Required<AppDatabase> database;
        Required<const OpenAlexClient> openAlexClient;
        Required<SharedCredentialService> credentialService;
        std::shared_ptr<AccountService> accountService; // null: no companion cloud service
        // The model requests of digest runs and of the connection test.
        Required<const LLMService> llmService;
        // Pacing and retry limits of a digest run's model requests.
        LLMExecutionPolicy llmExecutionPolicy = defaultLLMExecutionPolicy();
        // The pause before a digest run's next request may start.
        LLMDispatchScheduler::SleepFunction dispatchSleep = LLMDispatchScheduler::defaultSleep();
        Required<const ReportBuilder> reportBuilder;
        // Delivery of a stored report to one output.
        Required<const ReportDelivery> delivery;
        // Page sampling of cached PDFs, at the application's limits.
        PDFIngestionService pdfIngestionService{1400, 2000, 12000};
        // Shares its request pacing with the OpenAlex client.
        Required<const FullTextResolverService> fullTextResolverService;
        NowFunction now = systemNow();
        // The background prefetch: three workers, no pause of their own.
        FullTextPrefetchPolicy fullTextPrefetchPolicy{};
        FullTextPrefetchService::SleepFunction prefetchSleep = FullTextPrefetchService::defaultSleep();
        FullTextPrefetchService::RandomDelayFunction randomDelayProvider =
            FullTextPrefetchService::defaultRandomDelayProvider();
    };

    explicit AppPipeline(Services services);
    ~AppPipeline();
    AppPipeline(const AppPipeline&) = delete;
    AppPipeline& operator=(const AppPipeline&) = delete;

    // --- Runs ------------------------------------------------------------------------

    // The fetch run of a workflow (kind fetch): its enabled sources' new
    // works from OpenAlex, stored in one call. Returns the summary; its ids
    // are the stored works' OpenAlex ids, for the full-text prefetch. A
    // source that fails is named in the summary and the run ends "partial".
    // Throws the busy error, the error that failed the run (after recording
    // it on the run row), and CancellationError.
    FetchSummary fetchNewPapers(const std::string& workflowID, std::stop_token stop = {});

    // The digest run of a workflow (kind digest): resumes its interrupted
    // run or takes up to a batch of pending papers, has the models analyse
    // them, stores the report of the analysed papers, delivers it to every
    // enabled output one after another (one delivery row each) and settles
    // the papers. No paper, no analysed paper and failed outputs end the run
    // normally and return the summary. Throws the busy error, the
    // configuration errors of the workflow (before any row is written), the
    // error of a failing service (after finishing the row "failed"), and
    // CancellationError.
    DigestSummary generateDailyReport(const std::string& workflowID, std::stop_token stop = {});

    // The delivery retry run of a workflow (kind deliver): delivers its
    // reports with delivery-failed papers (the 20 newest, or only those of
    // `reportIDs` when that is non-empty) again to the outputs whose latest
    // delivery failed and that are still enabled, and settles their papers.
    // A failed output ends the run "failed" but still returns the summary.
    // Throws the busy error and the error of a failing service.
    DeliveryRetrySummary retryFailedDeliveries(const std::string& workflowID,
                                               const std::optional<std::vector<std::int64_t>>& reportIDs,
                                               std::stop_token stop = {});

    // Reports a delivery retry run takes on at most.
    static constexpr std::int64_t deliveryRetryReportLimit = DeliveryRetryRun::reportLimit;
    // The run engine's limits of model requests: 3.0 s between request
    // starts, 3 attempts per route, 1 repair, 90 s per request, a route
    // paused for 300 s after 3 failures in a row.
    static LLMExecutionPolicy defaultLLMExecutionPolicy();

    // --- Operations without a run slot ------------------------------------------------

    // Checks that the profile's model answers at all. A cloud profile
    // ("mosswick_cloud", exactly) is tested with the signed-in account's
    // authorisation and never with `apiKey`; it needs the cloud service
    // (AppError::configuration "云端模型需要账户授权服务。") and a signed-in
    // account (the account's failure). Any other provider is tested with
    // `apiKey` as given. The model's failures pass on unchanged.
    void testConnection(const LLMProfile& profile, const std::string& apiKey, std::stop_token stop = {});

    // Looks for the open-access PDF of one stored paper again (as the user's
    // manual request) and stores what it finds on the paper. Throws
    // AppError::configuration "请先在报告定制中填写 Unpaywall 联系邮箱。" without a
    // contact e-mail (nothing else is read), AppError::database
    // "未找到要重新下载的文献。" for a paper not of that workflow, and the
    // resolver's failures.
    FullTextResolutionResult redownloadFullTextForPaper(const std::string& workflowID, std::int64_t paperID,
                                                        bool forceRefresh, std::stop_token stop = {});

    // The background full-text prefetch of a workflow (FullTextPrefetchService):
    // the given works first, then its other pending papers, with the stored
    // Unpaywall contact e-mail or the given one. Takes no run slot.
    void prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                        const std::vector<std::string>& openAlexIDs,
                                        std::stop_token stop = {});
    void prefetchFullTextForFetchedPapers(const std::string& workflowID,
                                          const std::vector<std::string>& openAlexIDs,
                                          const std::string& unpaywallEmail, std::stop_token stop = {});

    // --- The run slot -----------------------------------------------------------------

    // Takes the slot for a run of `kind`; throws the busy error naming the
    // holder (AppError::busy "已有摘要任务在运行，请等待其完成后再试。").
    void beginExclusiveRun(RunKind kind);
    // Frees the slot when `kind` holds it; otherwise nothing changes.
    void endExclusiveRun(RunKind kind);
    std::optional<RunKind> activeRunKind() const;

    // --- Steps of the runs ------------------------------------------------------------

    const FetchRun& fetchRun() const { return m_fetchRun; }
    const ModelRouteResolver& routeResolver() const { return m_routeResolver; }
    const AnalysisInputPreparer& inputPreparer() const { return m_inputPreparer; }
    const FullTextResolverService& fullTextResolverService() const { return *m_fullTextResolverService; }
    const FullTextPrefetchService& fullTextPrefetchService() const { return m_fullTextPrefetch; }

private:
    Required<AppDatabase> m_database;
    std::shared_ptr<AccountService> m_accountService;
    Required<const LLMService> m_llmService;
    Required<const FullTextResolverService> m_fullTextResolverService;

    RunRecorder m_recorder;
    FetchRun m_fetchRun;
    ModelRouteResolver m_routeResolver;
    AnalysisInputPreparer m_inputPreparer;
    DigestRun m_digestRun;
    DeliveryRetryRun m_deliveryRetryRun;
    FullTextPrefetchService m_fullTextPrefetch;
    RunSlot m_runSlot;
};

} // namespace vellicor
