// The digest run: a workflow's pending papers analysed by its models, the
// report of the analysed papers stored, delivered to every enabled output and
// the papers settled.
#include "Pipeline/DigestRun.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryOutcome.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperAnalysisResult.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportStructure.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/WorkflowConfiguration.h"
#include "LLM/AnalysisRequester.h"
#include "LLM/AppDatabaseAnalysisRecordStore.h"
#include "LLM/LLMDispatchScheduler.h"
#include "LLM/LLMOrchestrator.h"
#include "Pipeline/DeliveryFailureText.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Reports/ReportBuilder.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <map>
#include <set>

namespace vellicor {

struct DigestRun::Plan {
    WorkflowConfiguration configuration;
    ReportStructure abstractStructure;
    ReportStructure fullTextStructure;
    // The abstract structure, or the original abstract alone when the
    // abstract modules need a model and no route is usable.
    ReportStructure effectiveAbstractStructure;
    std::vector<OutputConfig> enabledOutputs;
    std::vector<LLMResolvedRoute> abstractRoutes;
    std::vector<LLMResolvedRoute> fullTextRoutes;
    // Set when the report needs a model and none can be used.
    std::optional<std::string> noModelNotice;

    bool hasRoutes() const { return !abstractRoutes.empty() || !fullTextRoutes.empty(); }
    bool fullTextRequested() const {
        return configuration.workflow.fullTextAnalysisEnabled && !fullTextRoutes.empty();
    }
    // The model the run row names: the first abstract route, else the first
    // full-text route; none without a route.
    std::optional<RunLLMContext> llmContext() const {
        if (!abstractRoutes.empty()) {
            return ModelRouteResolver::runLLMContext(abstractRoutes.front());
        }
        if (!fullTextRoutes.empty()) {
            return ModelRouteResolver::runLLMContext(fullTextRoutes.front());
        }
        return std::nullopt;
    }
};

namespace {

constexpr const char* digestNothingAnalysedMessage = "没有论文成功完成模型分析。";
constexpr const char* digestPartialAnalysisMessage = "部分论文分析失败，已生成部分报告。";

// The stored modules normalised; the relevance module needs research topics.
ReportStructure digestRunStructure(const ReportStructure& stored, bool hasResearchTopics) {
    auto modules = ReportStructure::normalize(stored.enabledModules);
    if (!hasResearchTopics) {
        std::erase(modules, ReportModule::relevance);
    }
    ReportStructure structure;
    structure.enabledModules = std::move(modules);
    return structure;
}

// Why the report shows only abstracts: no profile of the needed purposes is
// switched on, or those switched on lack their key.
std::string digestNoModelNotice(const std::vector<LLMProfile>& candidates) {
    const bool anyEnabled = std::any_of(candidates.begin(), candidates.end(),
                                        [](const LLMProfile& profile) { return profile.enabled; });
    return std::string("没有可用的模型，论文未经模型分析，报告只列出原始摘要。原因：") +
           (anyEnabled ? "已启用的模型配置缺少 API 密钥。" : "工作流没有启用的分析模型配置。");
}

PaperAnalysisResult digestAbstractOnlyAnalysis(const PaperRecord& paper) {
    PaperAnalysisResult analysis;
    analysis.paperId = std::to_string(paper.id);
    analysis.analysisSource = AnalysisInputMode::abstract;
    analysis.relevanceStatus = RelevanceStatus::relevant;
    return analysis;
}

std::vector<std::int64_t> digestPaperIDs(const std::vector<PaperRecord>& papers) {
    std::vector<std::int64_t> ids;
    ids.reserve(papers.size());
    for (const auto& paper : papers) {
        ids.push_back(paper.id);
    }
    return ids;
}

std::string digestJoined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += text;
    }
    return joined;
}

} // namespace

DigestRun::DigestRun(Services services, ModelRouteResolver routeResolver, AnalysisInputPreparer inputPreparer,
                     RecordedDelivery delivery)
    : m_services(std::move(services))
    , m_routeResolver(std::move(routeResolver))
    , m_inputPreparer(std::move(inputPreparer))
    , m_delivery(std::move(delivery))
    , m_recorder(m_services.database) {}

DigestSummary DigestRun::run(const std::string& workflowID, std::stop_token stop) const {
    const Plan plan = this->plan(workflowID, stop);
    AppDatabase& database = *m_services.database;

    // A run stopped by the end of the process is taken up again, as long as
    // it stored no report and a model can go on with its jobs.
    const auto interrupted = database.runs().latestInterruptedDigestRun(workflowID);
    const bool resumed = interrupted && !interrupted->reportID && plan.hasRoutes();
    const std::int64_t runID =
        resumed ? interrupted->id
                : database.runs().startRun(RunKind::digest, workflowID, std::nullopt, plan.llmContext());
    try {
        return m_recorder.finish(runID, runPapers(plan, runID, resumed, stop));
    } catch (const CancellationError&) {
        // Stopped before its report existed (deliveries never throw): the
        // row stays open for the next digest to resume, so analyses already
        // stored are not asked for again.
        m_recorder.finishInterrupted(runID);
        throw;
    } catch (...) {
        m_recorder.finishFailed(runID);
        throw;
    }
}

DigestRun::Plan DigestRun::plan(const std::string& workflowID, std::stop_token stop) const {
    Plan plan;
    plan.configuration = m_services.database->workflows().loadConfiguration(workflowID);
    const WorkflowRecord& workflow = plan.configuration.workflow;
    const bool hasTopics = !workflow.researchTopics.empty();
    plan.abstractStructure = digestRunStructure(workflow.reportStructure, hasTopics);
    plan.fullTextStructure = digestRunStructure(workflow.fullTextReportStructure, hasTopics);

    if (plan.abstractStructure.enabledModules.empty()) {
        throw AppError::configuration("请先至少启用一个报告模块。");
    }
    if (workflow.fullTextAnalysisEnabled && plan.fullTextStructure.enabledModules.empty()) {
        throw AppError::configuration("请先至少启用一个全文报告模块。");
    }
    for (const auto& output : plan.configuration.outputConfigs) {
        if (output.enabled) {
            plan.enabledOutputs.push_back(output);
        }
    }
    if (plan.enabledOutputs.empty()) {
        throw AppError::configuration("请至少启用一种输出方式。");
    }

    const bool abstractNeedsModel = !plan.abstractStructure.enabledAIModules().empty();
    const bool fullTextNeedsModel =
        workflow.fullTextAnalysisEnabled && !plan.fullTextStructure.enabledAIModules().empty();
    if (abstractNeedsModel || fullTextNeedsModel) {
        // Only the profiles of a purpose with modules to write; no credential
        // is read for the others.
        std::vector<LLMProfile> candidates;
        for (const auto& profile : plan.configuration.llmProfiles) {
            if ((profile.purpose == LLMProfilePurpose::abstractAnalysis && abstractNeedsModel) ||
                (profile.purpose == LLMProfilePurpose::fullTextAnalysis && fullTextNeedsModel)) {
                candidates.push_back(profile);
            }
        }
        for (auto& route : m_routeResolver.resolvedRoutes(candidates, stop)) {
            (route.profile.purpose == LLMProfilePurpose::fullTextAnalysis ? plan.fullTextRoutes
                                                                          : plan.abstractRoutes)
                .push_back(std::move(route));
        }
        if (!plan.hasRoutes()) {
            plan.noModelNotice = digestNoModelNotice(candidates);
        }
    }
    plan.effectiveAbstractStructure = abstractNeedsModel && !plan.hasRoutes()
                                          ? ReportStructure::originalAbstractOnly()
                                          : plan.abstractStructure;
    return plan;
}

RunConclusion<DigestSummary> DigestRun::runPapers(const Plan& plan, std::int64_t runID, bool resumed,
                                                  std::stop_token stop) const {
    const WorkflowRecord& workflow = plan.configuration.workflow;
    const std::string& workflowID = workflow.id;
    AppDatabase& database = *m_services.database;
    PaperRepository& paperRows = database.papers();

    std::vector<PaperRecord> papers;
    std::vector<DigestPaperJobRecord> jobs;
    if (resumed) {
        jobs = database.runs().digestPaperJobs(runID);
        std::vector<std::int64_t> jobPaperIDs;
        std::vector<std::int64_t> pendingPaperIDs;
        for (const auto& job : jobs) {
            jobPaperIDs.push_back(job.paperID);
            if (job.status == DigestPaperJobStatus::queued || job.status == DigestPaperJobStatus::running) {
                pendingPaperIDs.push_back(job.paperID);
            }
        }
        // The run papers in job order; a paper deleted meanwhile drops out.
        std::map<std::int64_t, PaperRecord> found;
        for (auto& paper : paperRows.papers(jobPaperIDs, workflowID)) {
            found.emplace(paper.id, std::move(paper));
        }
        for (const auto id : jobPaperIDs) {
            if (const auto it = found.find(id); it != found.end()) {
                papers.push_back(std::move(it->second));
                found.erase(it);
            }
        }
        // Papers of jobs that failed before keep their state: nothing runs
        // them again in this run.
        if (!pendingPaperIDs.empty()) {
            paperRows.markPapersState(pendingPaperIDs, PaperState::analyzing, std::nullopt);
        }
    } else {
        papers = paperRows.fetchPendingPapers(workflowID, std::max<std::int64_t>(workflow.batchSize, 1));
        if (plan.hasRoutes() && !papers.empty()) {
            jobs = database.runs().createDigestPaperJobs(runID, workflowID, digestPaperIDs(papers));
        }
    }

    if (papers.empty()) {
        return {DigestSummary{}, RunStatus::succeeded, std::nullopt};
    }
    if (!resumed) {
        paperRows.markPapersState(digestPaperIDs(papers), PaperState::analyzing, std::nullopt);
    }

    const std::string topicSummary =
        ResearchTopicRules::summary(workflow.researchTopics, workflow.researchProfile);
    const auto contexts = m_inputPreparer.preparePaperAnalysisContexts(
        papers, plan.effectiveAbstractStructure, plan.fullTextStructure, topicSummary,
        plan.fullTextRequested(), stop);

    LLMOrchestrationOutcome outcome;
    if (plan.hasRoutes()) {
        // One scheduler per run: the spacing of request starts holds across
        // all of its papers.
        auto scheduler = std::make_shared<LLMDispatchScheduler>(m_services.llmExecutionPolicy, m_services.now,
                                                                m_services.dispatchSleep);
        const LLMOrchestrator orchestrator(
            std::make_shared<AppDatabaseAnalysisRecordStore>(m_services.database), m_services.requester,
            m_services.llmExecutionPolicy, std::move(scheduler), m_services.now);
        outcome = orchestrator.process(runID, workflowID, contexts, jobs, plan.abstractRoutes,
                                       plan.fullTextRoutes, stop);
        // A stopped analysis leaves its unfinished jobs for the next run; a
        // report of what happened to finish would settle the others early.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
    } else {
        for (const auto& paper : papers) {
            outcome.analyses.push_back(digestAbstractOnlyAnalysis(paper));
            outcome.succeededPaperIDs.push_back(paper.id);
        }
    }

    const std::set<std::int64_t> succeeded(outcome.succeededPaperIDs.begin(),
                                           outcome.succeededPaperIDs.end());
    const std::set<std::int64_t> failed(outcome.failedPaperIDs.begin(), outcome.failedPaperIDs.end());
    std::vector<PaperRecord> analysed;
    for (const auto& paper : papers) {
        if (succeeded.contains(paper.id)) {
            analysed.push_back(paper);
        }
    }

    DigestSummary summary;
    summary.selectedCount = static_cast<std::int64_t>(papers.size());
    // Abstracts shown without a model are no analyses.
    summary.analyzedCount = plan.noModelNotice ? 0 : static_cast<std::int64_t>(outcome.analyses.size());
    summary.succeededPaperCount = static_cast<std::int64_t>(analysed.size());
    summary.failedPaperCount = static_cast<std::int64_t>(failed.size());
    summary.fallbackSwitchCount = outcome.fallbackSwitchCount;
    summary.totalAttemptCount = outcome.totalAttemptCount;
    summary.dispatchWaitMS = outcome.dispatchWaitMS;
    summary.fullTextAvailableCount = outcome.fullTextAvailableCount;
    summary.fullTextUsedCount = outcome.fullTextUsedCount;
    summary.abstractFallbackCount = outcome.abstractFallbackCount;
    summary.notice = plan.noModelNotice;

    if (analysed.empty()) {
        return {std::move(summary), RunStatus::failed, std::string(digestNothingAnalysedMessage)};
    }

    const BuiltReport built = m_services.reportBuilder->buildReport(analysed, outcome.analyses, workflow.name,
                                                                    plan.effectiveAbstractStructure,
                                                                    plan.fullTextStructure, m_services.now());
    DailyReport report = database.reports().createReport(built, workflowID);
    database.runs().updateRunReportID(runID, report.id);
    summary.reportID = report.id;

    // Every row first: a delivery cut short leaves its row "running" for
    // the start-up recovery to mark failed, and the report to be retried.
    std::vector<std::int64_t> deliveryIDs;
    for (const auto& output : plan.enabledOutputs) {
        deliveryIDs.push_back(database.reports().startDelivery(report.id, output.kind));
    }
    std::vector<std::string> failures;
    for (std::size_t index = 0; index < plan.enabledOutputs.size(); ++index) {
        const DeliveryOutcome delivered =
            m_delivery.deliver(report, deliveryIDs[index], plan.enabledOutputs[index], stop);
        if (delivered.status == DeliveryStatus::succeeded) {
            ++summary.deliveredOutputs;
        } else {
            ++summary.failedOutputs;
            failures.push_back(deliveryFailureText(delivered));
        }
    }

    const auto analysedIDs = digestPaperIDs(analysed);
    RunStatus status = RunStatus::succeeded;
    std::optional<std::string> message;
    if (failures.empty()) {
        paperRows.markPapersDelivered(analysedIDs);
        if (!failed.empty()) {
            status = RunStatus::partial;
            message = digestPartialAnalysisMessage;
        }
    } else {
        const std::string deliveryMessage = digestJoined(failures, "；");
        paperRows.markPapersState(analysedIDs, PaperState::deliveryFailed, deliveryMessage);
        status = RunStatus::partial;
        message = deliveryMessage;
    }
    if (plan.noModelNotice) {
        message = *plan.noModelNotice + message.value_or("");
    }
    return {std::move(summary), status, std::move(message)};
}

} // namespace vellicor
