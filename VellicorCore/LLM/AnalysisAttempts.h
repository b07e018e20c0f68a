#pragma once

#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMExecutionPolicy.h"
#include "Domain/LLMProvider.h"
#include "Domain/LLMRequestFailure.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/LLMTextResponse.h"
#include "Domain/PaperRecord.h"
#include "LLM/AnalysisRecordStore.h"
#include "LLM/AnalysisRequestPayload.h"
#include "LLM/AnalysisRequester.h"
#include "LLM/LLMAttemptCompletion.h"
#include "LLM/LLMDispatchScheduler.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vellicor {

// The identity of the job whose attempts are being made.
struct AnalysisJobScope {
    const DigestPaperJobRecord& job;
    const PaperRecord& paper;
    std::int64_t runID;
    const std::string& workflowID;
    std::stop_token stop;
};

// What every model attempt of one digest run uses: the record store, the
// model requests, the run's limits and its dispatch scheduler (the spacing
// of every request start), and the clock the scheduler reads. Built by the
// analysis engine for one run and shared by its jobs. Thread-safe.
class AnalysisAttempts {
public:
    // `now` must be the clock the scheduler reads (finish times, latencies
    // and retry times are read from it).
    AnalysisAttempts(std::shared_ptr<AnalysisRecordStore> store,
                     std::shared_ptr<const AnalysisRequester> requester, LLMExecutionPolicy executionPolicy,
                     std::shared_ptr<LLMDispatchScheduler> scheduler, NowFunction now);

    AnalysisRecordStore& store() const { return *m_store; }
    const AnalysisRequester& requester() const { return *m_requester; }
    const LLMExecutionPolicy& policy() const { return m_executionPolicy; }
    LLMDispatchScheduler& scheduler() const { return *m_scheduler; }
    Date now() const { return m_now(); }

    // The analysis request of the payload (full text or abstract) on the route.
    LLMTextResponse sendAnalysis(const AnalysisRequestPayload& payload, const LLMResolvedRoute& route,
                                 bool includeResponseFormat, std::stop_token stop) const;
    // The earliest start of a retry after `failure`: now plus the larger of
    // the dispatch interval and the wait the provider asked for (at most
    // the transport's cap).
    Date retryTime(const LLMRequestFailure& failure) const;
    // Completes an attempt row, ignoring a failure of the statement.
    void finishAttemptQuietly(std::optional<std::int64_t> attemptID,
                              const LLMAttemptCompletion& completion) const;

    // Whether the next attempt on the same route goes without the JSON
    // response format: the format was asked for, the provider is neither
    // "anthropic" nor "chatgpt_subscription", and the failure says the
    // provider does not support it.
    static bool shouldDisableResponseFormat(const LLMRequestFailure& failure, bool includeResponseFormat,
                                            const LLMProvider& provider);

private:
    std::shared_ptr<AnalysisRecordStore> m_store;
    std::shared_ptr<const AnalysisRequester> m_requester;
    LLMExecutionPolicy m_executionPolicy;
    std::shared_ptr<LLMDispatchScheduler> m_scheduler;
    NowFunction m_now;
};

} // namespace vellicor
