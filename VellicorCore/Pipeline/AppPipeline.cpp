#include "Pipeline/AppPipeline.h"

#include "Domain/AppSettings.h"
#include "Domain/PaperRecord.h"
#include "Domain/WorkflowRecord.h"
#include "LLM/LLMService.h"
#include "Pipeline/RunFailureText.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

namespace vellicor {

AppPipeline::AppPipeline(Services services)
    : m_database(std::move(services.database))
    , m_openAlexClient(std::move(services.openAlexClient))
    , m_credentialService(std::move(services.credentialService))
    , m_accountService(std::move(services.accountService))
    , m_llmService(std::move(services.llmService))
    , m_llmExecutionPolicy(services.llmExecutionPolicy)
    , m_dispatchSleep(std::move(services.dispatchSleep))
    , m_reportBuilder(std::move(services.reportBuilder))
    , m_delivery(std::move(services.delivery))
    , m_fullTextResolverService(std::move(services.fullTextResolverService))
    , m_now(std::move(services.now))
    , m_fetchRun(m_database, m_openAlexClient, m_now)
    , m_routeResolver(m_credentialService, m_accountService)
    , m_inputPreparer(sharedPart(m_database, &AppDatabase::papers),
                      PDFCacheFolder(m_database->paths().paperPDFCacheDirectory),
                      services.pdfIngestionService)
    , m_fullTextPrefetch({m_database, std::make_shared<AppDatabaseFullTextStore>(m_database),
                          FullTextPrefetchService::automaticResolution(m_fullTextResolverService),
                          services.fullTextPrefetchPolicy, std::move(services.prefetchSleep),
                          std::move(services.randomDelayProvider), m_now}) {}

AppPipeline::~AppPipeline() = default;

template <class Summary, class Work>
Summary AppPipeline::recordedRun(RunKind kind, const std::string& workflowID,
                                 const std::optional<RunLLMContext>& llmContext, Work&& work) {
    // A run's row references its workflow, so a workflow deleted meanwhile
    // could only fail the insert with a raw storage message.
    if (!m_database->workflows().workflow(workflowID)) {
        throw AppError::database("找不到指定工作流。");
    }
    const std::int64_t runID = m_database->runs().startRun(kind, workflowID, std::nullopt, llmContext);
    try {
        RunConclusion<Summary> conclusion = work(runID);
        m_database->runs().finishRun(runID, conclusion.status, encodeJSON(conclusion.summary),
                                     conclusion.message);
        return std::move(conclusion.summary);
    } catch (...) {
        finishFailedRun(runID);
        throw;
    }
}

void AppPipeline::finishFailedRun(std::int64_t runID) noexcept {
    try {
        m_database->runs().finishRun(runID, RunStatus::failed, std::nullopt, currentRunFailureText());
    } catch (...) {
        // The run's own error is what the caller must see; the start-up
        // recovery closes a row left "running".
    }
}

FetchSummary AppPipeline::fetchNewPapers(const std::string& workflowID, std::stop_token stop) {
    const RunSlot::Claim claim = m_runSlot.claim(RunKind::fetch);
    return recordedRun<FetchSummary>(RunKind::fetch, workflowID, std::nullopt,
                                     [&](std::int64_t) { return m_fetchRun.collect(workflowID, stop); });
}

void AppPipeline::testConnection(const LLMProfile& profile, const std::string& apiKey, std::stop_token stop) {
    if (!ModelRouteResolver::isCloudProvider(profile.provider)) {
        m_llmService->testConnection(profile, apiKey, stop);
        return;
    }
    if (!m_accountService) {
        throw AppError::configuration("云端模型需要账户授权服务。");
    }
    // The typed credential is not the cloud's: the account's grant is.
    const std::string context = ModelRouteResolver::encodedCloudAuthorizationContext(*m_accountService, stop);
    m_llmService->testConnection(profile, context, stop);
}

FullTextResolutionResult AppPipeline::redownloadFullTextForPaper(const std::string& workflowID,
                                                                 std::int64_t paperID, bool forceRefresh,
                                                                 std::stop_token stop) {
    const std::string email = trimmed(m_database->settings().loadAppSettings().unpaywallEmail);
    if (email.empty()) {
        throw AppError::configuration("请先在报告定制中填写 Unpaywall 联系邮箱。");
    }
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
    m_fullTextPrefetch.prefetchFullTextForOpenAlexIDs(workflowID, openAlexIDs, std::move(stop));
}

void AppPipeline::prefetchFullTextForFetchedPapers(const std::string& workflowID,
                                                   const std::vector<std::string>& openAlexIDs,
                                                   const std::string& unpaywallEmail, std::stop_token stop) {
    m_fullTextPrefetch.prefetchFullTextForFetchedPapers(workflowID, openAlexIDs, unpaywallEmail,
                                                        std::move(stop));
}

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
