/*
 * Decodes one run from a service reply. The fields are gathered in a local value and handed over
 * in a single move at the end, so a failing key leaves the caller's run as it was.
 */
#include "Domain/TrackingAgentRun.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingAgentRun& run) {
    TrackingAgentRun result;
    result.id = jsonRequired<std::string>(json, "id");
    result.status = jsonRequired<std::string>(json, "status");
    result.updatedAt = jsonRequired<std::string>(json, "updatedAt");
    result.createdAt = jsonRequired<std::string>(json, "createdAt");
    result.progress = jsonRequired<std::string>(json, "progress");
    result.candidateCount = jsonRequired<std::int64_t>(json, "candidateCount");
    result.reviewedCount = jsonRequired<std::int64_t>(json, "reviewedCount");
    result.recommendedCount = jsonRequired<std::int64_t>(json, "recommendedCount");
    result.pending = jsonRequired<std::int64_t>(json, "pending");
    result.chargedTokens = jsonRequired<std::int64_t>(json, "chargedTokens");
    result.warningCount = jsonRequired<std::int64_t>(json, "warningCount");
    // Absence must stay distinct from false: latestRunCanContinue falls back to the status only
    // when this is absent, while false forbids continuing.
    result.resumable = jsonOptional<bool>(json, "resumable");
    run = std::move(result);
}

} // namespace vellicor
