#pragma once

#include "Domain/TrackingJudgment.h"
#include "Domain/TrackingPaper.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// One recommended paper of a tracked topic's library, with the agent's judgment.
struct TrackingLibraryEntry {
    std::int64_t id = 0; // the entry's id on the service
    TrackingPaper paper;
    TrackingJudgment judgment;
    std::string runId; // the service's run that produced the entry, not a local run

    bool operator==(const TrackingLibraryEntry&) const = default;
};

// Reads the field names as keys; all four required.
void from_json(const Json& json, TrackingLibraryEntry& entry);

} // namespace vellicor
