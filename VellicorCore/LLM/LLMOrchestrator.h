#pragma once

#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMExecutionPolicy.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/PreparedPaperAnalysisContext.h"
#include "LLM/AnalysisAttempts.h"
#include "LLM/AnalysisRecordStore.h"
#include "LLM/AnalysisRequester.h"
#include "LLM/LLMDispatchScheduler.h"
#include "LLM/LLMJobExecutionOutcome.h"
#include "LLM/LLMOrchestrationOutcome.h"
#include "LLM/RouteChain.h"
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
// record store. The chains are RouteChain, their repairs RepairPass. Built by
// the run engine for one run; `process` may be called from any thread and
// returns when every job has ended.
class LLMOrchestrator {
public:
    // `scheduler` is the run's own; `now` must be the clock the scheduler
    // reads (finish times, latencies and retry times are read from it).
    LLMOrchestrator(std::shared_ptr<AnalysisRecordStore> store,
                    std::shared_ptr<const AnalysisRequester> llmService, LLMExecutionPolicy executionPolicy,
                    std::shared_ptr<LLMDispatchScheduler> scheduler, NowFunction now = systemNow());
    // The route chains hold on to the attempts: never copied.
    LLMOrchestrator(const LLMOrchestrator&) = delete;
    LLMOrchestrator& operator=(const LLMOrchestrator&) = delete;

    // Runs every job of `jobs` that is queued or running and has a context
    // (by paper id), and returns the analyses (stored ones first), the ids
    // of the papers that succeeded and failed, and the counters of the jobs
    // run now. Jobs already succeeded or failed are not run again. Never
    // fails: a job's failure is written to its row and its paper. When
    // `stop` is triggered, waiting requests give up at once, a request in
    // flight is abandoned, and the unfinished jobs stay as they are (neither
    // failed nor counted failed) for the next run. The modules of each job
    // come from its input. Blocks until every job ended.
    LLMOrchestrationOutcome process(std::int64_t runID, const std::string& workflowID,
                                    const std::vector<PreparedPaperAnalysisContext>& contexts,
                                    const std::vector<DigestPaperJobRecord>& jobs,
                                    const std::vector<LLMResolvedRoute>& abstractRoutes,
                                    const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                    std::stop_token stop = {}) const;

    // The analysis of a job whose input asks for no module a model writes.
    static PaperAnalysisResult emptyAnalysis(const std::string& paperID);

private:
    LLMJobExecutionOutcome executeJob(const DigestPaperJobRecord& job,
                                      const PreparedPaperAnalysisContext& context, std::int64_t runID,
                                      const std::string& workflowID,
                                      const std::vector<LLMResolvedRoute>& abstractRoutes,
                                      const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                      std::stop_token stop) const;
    LLMJobExecutionOutcome failJob(const DigestPaperJobRecord& job, const std::string& message,
                                   LLMJobExecutionOutcome outcome) const;

    AnalysisAttempts m_attempts;
    RouteChain m_routes{m_attempts};
};

} // namespace vellicor
