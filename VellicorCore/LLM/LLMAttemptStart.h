#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/LLMAttemptRecord.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The values an attempt row is inserted with, as "running", just before its
// request is sent. A plain value.
struct LLMAttemptStart {
    std::int64_t jobID = 0;
    std::int64_t runID = 0;
    std::string workflowID;
    std::int64_t paperID = 0;
    LLMAttemptPhase phase = LLMAttemptPhase::analyze;
    AnalysisInputMode inputMode = AnalysisInputMode::abstract;
    std::optional<std::string> profileID;
    std::string provider; // the provider's display name, not its id
    std::string model;
    std::int64_t attemptIndex = 1;
    std::optional<Date> scheduledAt; // the lease's slot
    std::int64_t dispatchWaitMS = 0;

    bool operator==(const LLMAttemptStart&) const = default;
};

} // namespace vellicor
