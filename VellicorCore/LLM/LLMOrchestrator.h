#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMExecutionPolicy.h"
#include "Domain/LLMProvider.h"
#include "Domain/LLMRequestFailure.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/PreparedPaperAnalysisContext.h"
#include "Domain/ReportStructure.h"
#include "LLM/AnalysisRecordStore.h"
#include "LLM/AnalysisRequestPayload.h"
#include "LLM/AnalysisRequester.h"
#include "LLM/LLMDispatchScheduler.h"
#include "LLM/LLMJobExecutionOutcome.h"
#include "LLM/LLMOrchestrationOutcome.h"
#include "LLM/RouteExecutionOutcome.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

// The analysis engine of one digest run. Every pending paper job runs on its
// own thread, all at once; each tries the full-text route chain (when the
// paper has full text), then the abstract chain, route by route in list
// order, with retries, a pass that has the model repair a malformed reply,
// and one attempt row per request that started. The jobs meet only in the
// run's dispatch scheduler, which spaces every request start, and in the
// record store. Built by the run engine for one run; `process` may be called
// from any thread and returns when every job has ended.
class LLMOrchestrator {
public:
    // `scheduler` is the run's own; `now` must be the clock the scheduler
    // reads (finish times, latencies and retry times are read from it).
    LLMOrchestrator(std::shared_ptr<AnalysisRecordStore> store,
                    std::shared_ptr<const AnalysisRequester> llmService, LLMExecutionPolicy executionPolicy,
                    std::shared_ptr<LLMDispatchScheduler> scheduler, NowFunction now = systemNow());

    // Runs every job of `jobs` that is queued or running and has a context
    // (by paper id), and returns the analyses (stored ones first), the ids
    // of the papers that succeeded and failed, and the counters of the jobs
    // run now. Jobs already succeeded or failed are not run again. Never
    // fails: a job's failure is written to its row and its paper. When
    // `stop` is triggered, waiting requests give up at once, a request in
    // flight is abandoned, and the unfinished jobs stay as they are (neither
    // failed nor counted failed) for the next run. `reportStructure` is not
    // read: the modules come from each input. Blocks until every job ended.
    LLMOrchestrationOutcome process(std::int64_t runID, const std::string& workflowID,
                                    const std::vector<PreparedPaperAnalysisContext>& contexts,
                                    const std::vector<DigestPaperJobRecord>& jobs,
                                    const std::vector<LLMResolvedRoute>& abstractRoutes,
                                    const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                    const ReportStructure& reportStructure, std::stop_token stop = {}) const;

    // Whether the next attempt on the same route goes without the JSON
    // response format: the format was asked for, the provider is neither
    // "anthropic" nor "chatgpt_subscription", and the failure says the
    // provider does not support it.
    static bool shouldDisableResponseFormat(const LLMRequestFailure& failure, bool includeResponseFormat,
                                            const LLMProvider& provider);

    // The analysis of a job whose input asks for no module a model writes.
    static PaperAnalysisResult emptyAnalysis(const std::string& paperID);

private:
    // What a repair pass ends with. Its requests and waits count for the
    // job whether or not the repair succeeded.
    struct RepairOutcome {
        std::optional<LLMJobExecutionOutcome> outcome;
        std::int64_t requestCount = 0; // repair requests that were sent
        std::int64_t dispatchWaitMS = 0;
        bool cancelled = false;
        std::optional<std::string> successNotRecorded; // the storage error's description
    };

    // The identity of the job whose attempts are being made.
    struct JobScope {
        const DigestPaperJobRecord& job;
        const PaperRecord& paper;
        std::int64_t runID;
        const std::string& workflowID;
        std::stop_token stop;
    };

    LLMJobExecutionOutcome executeJob(const DigestPaperJobRecord& job,
                                      const PreparedPaperAnalysisContext& context, std::int64_t runID,
                                      const std::string& workflowID,
                                      const std::vector<LLMResolvedRoute>& abstractRoutes,
                                      const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                      std::stop_token stop) const;
    LLMJobExecutionOutcome failJob(const DigestPaperJobRecord& job, const std::string& message,
                                   LLMJobExecutionOutcome outcome) const;

    RouteExecutionOutcome executeRoutes(const JobScope& scope, const AnalysisRequestPayload& payload,
                                        AnalysisInputMode inputMode,
                                        const std::vector<LLMResolvedRoute>& routes) const;

    RepairOutcome attemptRepair(const JobScope& scope, const AnalysisRequestPayload& payload,
                                const std::string& raw, const LLMResolvedRoute& route, std::size_t routeIndex,
                                AnalysisInputMode inputMode, bool includeResponseFormat) const;

    LLMTextResponse sendAnalysis(const AnalysisRequestPayload& payload, const LLMResolvedRoute& route,
                                 bool includeResponseFormat, std::stop_token stop) const;
    // The earliest start of a retry after `failure`: now plus the larger of
    // the dispatch interval and the wait the provider asked for (at most
    // the transport's cap).
    Date retryTime(const LLMRequestFailure& failure) const;
    // Completes an attempt row, ignoring a failure of the statement.
    void finishAttemptQuietly(std::optional<std::int64_t> attemptID,
                              const LLMAttemptCompletion& completion) const;

    std::shared_ptr<AnalysisRecordStore> m_store;
    std::shared_ptr<const AnalysisRequester> m_llmService;
    LLMExecutionPolicy m_executionPolicy;
    std::shared_ptr<LLMDispatchScheduler> m_scheduler;
    NowFunction m_now;
};

} // namespace vellicor
