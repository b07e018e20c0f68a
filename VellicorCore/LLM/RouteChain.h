#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/LLMResolvedRoute.h"
#include "LLM/AnalysisAttempts.h"
#include "LLM/AnalysisRequestPayload.h"
#include "LLM/RepairPass.h"
#include "LLM/RouteExecutionOutcome.h"

#include <vector>

namespace vellicor {

// One route chain of a job: the routes in list order, each tried up to the
// policy's attempts with retries after the wait a failure asks for, a resend
// without the JSON response format where a provider refuses it, and the
// repair pass for a reply that does not decode; one attempt row per request
// that started. Holds no state of its own; a job's thread.
class RouteChain {
public:
    // `attempts` must outlive the chain.
    explicit RouteChain(const AnalysisAttempts& attempts);

    // The first decoded (or repaired) analysis, stored on the job; or the
    // last failure's text. Never throws.
    RouteExecutionOutcome run(const AnalysisJobScope& scope, const AnalysisRequestPayload& payload,
                              AnalysisInputMode inputMode, const std::vector<LLMResolvedRoute>& routes) const;

private:
    const AnalysisAttempts& m_attempts;
    RepairPass m_repair;
};

} // namespace vellicor
