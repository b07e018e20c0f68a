/*
 * Wires the services into the run classes and guards them with a single run slot. Fetch, digest
 * and delivery retry each claim the slot first and then hand over to their run object; fetch and
 * delivery retry do so through the recorder, which keeps the run's row. The connection test, the
 * re-download and the prefetch go straight to their services without a claim, so they can overlap
 * a run. The slot is the state shared between calls from different threads.
 */
#include "Pipeline/AppPipeline.h"

#include "Domain/AppSettings.h"
#include "Domain/PaperRecord.h"
#include "Domain/WorkflowRecord.h"
#include "LLM/LLMService.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

namespace vellicor {

// Members are built in the order the header declares them, not the order written here. m_digestRun
// takes m_routeResolver and m_inputPreparer, so both must stay declared before it. The database
// handle is copied into many parts, while the sleep and delay functions each go to one part and
// can be moved.
AppPipeline::AppPipeline(Services services)
    : m_database(services.database)
    , m_accountService(services.accountService)
    , m_llmService(services.llmService)
    , m_fullTextResolverService(services.fullTextResolverService)
    , m_recorder(services.database)
    , m_fetchRun(services.database, services.openAlexClient, services.now)
    , m_routeResolver(services.credentialService, services.accountService)
    , m_inputPreparer(sharedPart(services.database.shared(), &AppDatabase::papers),
                      PDFCacheFolder(services.database->paths().paperPDFCacheDirectory),
                      services.pdfIngestionService)
    , m_digestRun({services.database, services.llmService, services.llmExecutionPolicy,
                   std::move(services.dispatchSleep), services.reportBuilder, services.now},
                  m_routeResolver, m_inputPreparer, RecordedDelivery(services.database, services.delivery))
    , m_deliveryRetryRun(services.database, RecordedDelivery(services.database, services.delivery))
    , m_fullTextPrefetch({services.database, std::make_shared<AppDatabaseFullTextStore>(services.database),
                          FullTextPrefetchService::automaticResolution(services.fullTextResolverService),
                          services.fullTextPrefetchPolicy, std::move(services.prefetchSleep),
                          std::move(services.randomDelayProvider), services.now}) {}

AppPipeline::~AppPipeline() = default;

LLMExecutionPolicy AppPipeline::defaultLLMExecutionPolicy() {
    // Filled by position, so reordering the policy's fields would silently change the limits. The
    // two threes differ: the first is attempts per route, the second the failures in a row that
    // pause a route for 300 seconds.
    return {3.0, 3, 1, 90.0, 3, 300.0};
}

FetchSummary AppPipeline::fetchNewPapers(const std::string& workflowID, std::stop_token stop) {
    // Claimed before the recorder starts, so a busy refusal writes no row. The claim outlives the
    // recorded call, so the next run cannot enter until this one's row is finished.
    const RunSlot::Claim claim = m_runSlot.claim(RunKind::fetch);
    return m_recorder.recorded<FetchSummary>(RunKind::fetch, workflowID, std::nullopt, [&](std::int64_t) {
        return m_fetchRun.collect(workflowID, stop);
    });
}

DigestSummary AppPipeline::generateDailyReport(const std::string& workflowID, std::stop_token stop) {
    const RunSlot::Claim claim = m_runSlot.claim(RunKind::digest);
    // Called without the recorder, unlike the other two runs: configuration errors of the workflow
    // have to surface before any row is written, and wrapping this call would open the row first.
    return m_digestRun.run(workflowID, stop);
}

DeliveryRetrySummary
AppPipeline::retryFailedDeliveries(const std::string& workflowID,
                                   const std::optional<std::vector<std::int64_t>>& reportIDs,
                                   std::stop_token stop) {
    const RunSlot::Claim claim = m_runSlot.claim(RunKind::deliver);
    // The callback's run id goes unused because the retry needs only the workflow, the report
    // filter and the stop token. Capturing by reference is sound since the summary is returned
    // from this same call.
    return m_recorder.recorded<DeliveryRetrySummary>(
        RunKind::deliver, workflowID, std::nullopt,
        [&](std::int64_t) { return m_deliveryRetryRun.retry(workflowID, reportIDs, stop); });
}

void AppPipeline::testConnection(const LLMProfile& profile, const std::string& apiKey, std::stop_token stop) {
    if (!ModelRouteResolver::isCloudProvider(profile.provider)) {
        m_llmService->testConnection(profile, apiKey, stop);
        return;
    }
    // The account service may be null by design, and the next step dereferences it, so this check
    // has to come first.
    if (!m_accountService) {
        throw AppError::configuration("云端模型需要账户授权服务。");
    }
    // The typed credential is not the cloud's: the account's grant is.
    const std::string context = ModelRouteResolver::encodedCloudAuthorizationContext(*m_accountService, stop);
    // The encoded grant takes the place of the key argument; apiKey is not read on this path.
    m_llmService->testConnection(profile, context, stop);
}

FullTextResolutionResult AppPipeline::redownloadFullTextForPaper(const std::string& workflowID,
                                                                 std::int64_t paperID, bool forceRefresh,
                                                                 std::stop_token stop) {
    // Trimmed first, so an address of blanks counts as missing and is refused before the paper is
    // looked up.
    const std::string email = trimmed(m_database->settings().loadAppSettings().unpaywallEmail);
    if (email.empty()) {
        throw AppError::configuration("请先在报告定制中填写 Unpaywall 联系邮箱。");
    }
    // Looked up by both ids, so a paper that exists under another workflow is reported as not
    // found.
    const auto paper = m_database->papers().paper(paperID, workflowID);
    if (!paper) {
        throw AppError::database("未找到要重新下载的文献。");
    }
    return m_fullTextResolverService->resolveFullText(*paper, email, FullTextDownloadTrigger::manual,
                                                      forceRefresh, stop);
}

void AppPipeline::prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                                 const std::vector<std::string>& openAlexIDs,
                                                 std::stop_token stop) {
    // No claim is taken, so a prefetch neither waits for a running fetch or digest nor blocks one.
    m_fullTextPrefetch.prefetchFullTextForOpenAlexIDs(workflowID, openAlexIDs, std::move(stop));
}

void AppPipeline::prefetchFullTextForFetchedPapers(const std::string& workflowID,
                                                   const std::vector<std::string>& openAlexIDs,
                                                   const std::string& unpaywallEmail, std::stop_token stop) {
    m_fullTextPrefetch.prefetchFullTextForFetchedPapers(workflowID, openAlexIDs, unpaywallEmail,
                                                        std::move(stop));
}

// Unlike the scoped claims above, a slot taken here stays taken until endExclusiveRun is called
// with the same kind, so a caller must pair the two on its error paths as well.
void AppPipeline::beginExclusiveRun(RunKind kind) {
    m_runSlot.begin(kind);
}

void AppPipeline::endExclusiveRun(RunKind kind) {
    m_runSlot.end(kind);
}

std::optional<RunKind> AppPipeline::activeRunKind() const {
    return m_runSlot.activeRunKind();
}

} // namespace vellicor
