#pragma once

#include "Domain/DigestSummary.h"
#include "Domain/LLMExecutionPolicy.h"
#include "Pipeline/AnalysisInputPreparer.h"
#include "Pipeline/ModelRouteResolver.h"
#include "Pipeline/RecordedDelivery.h"
#include "Pipeline/RunConclusion.h"
#include "Pipeline/RunRecorder.h"
#include "Platform/Clock.h"
#include "Platform/ContinuousSleep.h"
#include "Platform/Required.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace vellicor {

class AnalysisRequester;
class AppDatabase;
class ReportBuilder;

// A digest run of one workflow: resumes its interrupted run or takes up to
// a batch of pending papers, has the models analyse them, stores the report
// of the analysed papers, delivers it to every enabled output one after
// another (one delivery row each, all written before the first delivery)
// and settles the papers. Without a usable model the report shows the
// abstracts only, and the summary's notice and the run's message say why.
// Holds no mutable state; blocking; any thread (the run slot is the
// caller's).
class DigestRun {
public:
    struct Services {
        Required<AppDatabase> database;
        // The model requests of the analyses.
        Required<const AnalysisRequester> requester;
        // Pacing and retry limits of the model requests.
        LLMExecutionPolicy llmExecutionPolicy;
        // The pause before the run's next request may start.
        SleepFunction dispatchSleep;
        Required<const ReportBuilder> reportBuilder;
        NowFunction now;
    };

    DigestRun(Services services, ModelRouteResolver routeResolver, AnalysisInputPreparer inputPreparer,
              RecordedDelivery delivery);

    // Runs the digest on its row and returns the summary. No paper, no
    // analysed paper and failed outputs end the run normally. Throws the
    // configuration errors of the workflow (before any row is written), the
    // error of a failing service (after finishing the row "failed"), and
    // CancellationError (the row is left "interrupted" for the next digest
    // to resume, unless a report was stored).
    DigestSummary run(const std::string& workflowID, std::stop_token stop) const;

private:
    struct Plan;

    // The workflow's structures, outputs and routes. Throws
    // AppError::configuration "请先至少启用一个报告模块。", "请先至少启用一个全文
    // 报告模块。" and "请至少启用一种输出方式。", and the route resolver's errors.
    Plan plan(const std::string& workflowID, std::stop_token stop) const;
    RunConclusion<DigestSummary> runPapers(const Plan& plan, std::int64_t runID, bool resumed,
                                           std::stop_token stop) const;

    Services m_services;
    ModelRouteResolver m_routeResolver;
    AnalysisInputPreparer m_inputPreparer;
    RecordedDelivery m_delivery;
    RunRecorder m_recorder;
};

} // namespace vellicor
