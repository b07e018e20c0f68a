#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/LLMResolvedRoute.h"
#include "LLM/AnalysisAttempts.h"
#include "LLM/AnalysisRequestPayload.h"
#include "LLM/LLMJobExecutionOutcome.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The repair pass of a route: a reply that arrived but did not decode is
// sent back to the route's model, which is asked to rewrite it as the valid
// object, at most the policy's number of repairs (a resend without the JSON
// response format not counted), each with its attempt row. Holds no state of
// its own; a job's thread.
class RepairPass {
public:
    // What a repair pass ends with. Its requests and waits count for the
    // job whether or not the repair succeeded.
    struct Outcome {
        std::optional<LLMJobExecutionOutcome> outcome;
        std::int64_t requestCount = 0; // repair requests that were sent
        std::int64_t dispatchWaitMS = 0;
        bool cancelled = false;
        std::optional<std::string> successNotRecorded; // the storage error's description
    };

    // `attempts` must outlive the pass.
    explicit RepairPass(const AnalysisAttempts& attempts);

    // Asks the route's model to mend `raw`; on success stores the job's
    // analysis. Never throws.
    Outcome repair(const AnalysisJobScope& scope, const AnalysisRequestPayload& payload,
                   const std::string& raw, const LLMResolvedRoute& route, std::size_t routeIndex,
                   AnalysisInputMode inputMode, bool includeResponseFormat) const;

private:
    const AnalysisAttempts& m_attempts;
};

} // namespace vellicor
