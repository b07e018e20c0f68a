#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// One check run of a tracked topic on the cloud service. Times stay the
// service's text. Equal only when every field is, `resumable` included
// (absent equals only absent).
struct TrackingAgentRun {
    std::string id;
    // "queued" and "running" are in progress; "succeeded" finished;
    // "partial", "failed", "interrupted" unfinished; other values carry no meaning.
    std::string status;
    std::string updatedAt;
    std::string createdAt;
    std::string progress; // the service's progress description
    std::int64_t candidateCount = 0;
    std::int64_t reviewedCount = 0;
    std::int64_t recommendedCount = 0;
    std::int64_t pending = 0;
    std::int64_t chargedTokens = 0; // cloud tokens charged for the run
    std::int64_t warningCount = 0;
    // When present, it alone decides whether the run may be resumed.
    std::optional<bool> resumable;

    bool operator==(const TrackingAgentRun&) const = default;
};

// Reads the field names as keys (cloud replies are converted from snake case
// first). Every field but `resumable` is required; missing or null fails.
void from_json(const Json& json, TrackingAgentRun& run);

} // namespace vellicor
