#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// What a digest run did, stored as the run's statsJSON. The attempt, wait
// and full-text counts come unchanged from the analysis outcome.
struct DigestSummary {
    std::int64_t selectedCount = 0;
    std::int64_t analyzedCount = 0;
    std::int64_t succeededPaperCount = 0;
    std::int64_t failedPaperCount = 0;
    std::optional<std::int64_t> reportID; // absent when no report was stored
    std::int64_t deliveredOutputs = 0;
    std::int64_t failedOutputs = 0;
    std::int64_t fallbackSwitchCount = 0;
    std::int64_t totalAttemptCount = 0;
    std::int64_t dispatchWaitMS = 0;
    std::int64_t fullTextAvailableCount = 0;
    std::int64_t fullTextUsedCount = 0;
    std::int64_t abstractFallbackCount = 0;
    // Why no model analysed the papers of a report that shows only their
    // abstracts; absent whenever the models did their part.
    std::optional<std::string> notice;

    bool operator==(const DigestSummary&) const = default;
};

// Keys are the field names; reportID and notice are left out when absent. Reading
// requires every count except the three full-text counts, which default to 0
// for summaries written before they existed.
void to_json(Json& json, const DigestSummary& summary);
void from_json(const Json& json, DigestSummary& summary);

} // namespace vellicor
