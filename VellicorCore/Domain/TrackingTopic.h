#pragma once

#include "Domain/TrackingAgentRun.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// One research question tracked by the cloud service's agent; identified by
// `id`. Equal only when every field is, the latest run compared whole; the
// tracking store relies on that to publish nothing for an unchanged poll.
struct TrackingTopic {
    std::string id;
    std::string name;
    std::string question;
    std::int64_t intervalHours = 0;           // the check interval
    std::optional<std::string> nextDue;       // when the next check is due, the service's text
    std::optional<std::string> workflowId;    // the local workflow the topic is bound to
    std::optional<std::int64_t> libraryCount; // papers in the topic's library on the service
    std::optional<TrackingAgentRun> latestRun;

    bool operator==(const TrackingTopic&) const = default;
};

// The latest run may be continued: `resumable` when the agent says, else
// an unfinished status ("partial", "failed", "interrupted").
bool latestRunCanContinue(const TrackingTopic& topic);

// Reads the field names as keys (cloud replies are converted from snake case
// first). The optional fields may be missing or null; the rest are required.
void from_json(const Json& json, TrackingTopic& topic);

} // namespace vellicor
