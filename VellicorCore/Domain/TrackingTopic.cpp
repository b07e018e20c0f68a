/*
 * Decodes a tracked topic and decides whether its latest run can be continued. The decision rests
 * on the decoded run alone, its explicit flag taking precedence over its status.
 */
#include "Domain/TrackingTopic.h"

#include "Platform/Json.h"

namespace vellicor {

bool latestRunCanContinue(const TrackingTopic& topic) {
    if (!topic.latestRun) {
        return false;
    }
    if (topic.latestRun->resumable) {
        // An explicit false wins even when the status is "failed"; an explicit true wins even when
        // it is "succeeded".
        return *topic.latestRun->resumable;
    }
    const auto& status = topic.latestRun->status;
    return status == "partial" || status == "failed" || status == "interrupted";
}

void from_json(const Json& json, TrackingTopic& topic) {
    TrackingTopic result;
    result.id = jsonRequired<std::string>(json, "id");
    result.name = jsonRequired<std::string>(json, "name");
    result.question = jsonRequired<std::string>(json, "question");
    result.intervalHours = jsonRequired<std::int64_t>(json, "intervalHours");
    result.nextDue = jsonOptional<std::string>(json, "nextDue");
    result.workflowId = jsonOptional<std::string>(json, "workflowId");
    result.libraryCount = jsonOptional<std::int64_t>(json, "libraryCount");
    // Absent for a topic without a run, but a run that is present must decode fully.
    result.latestRun = jsonOptional<TrackingAgentRun>(json, "latestRun");
    topic = std::move(result);
}

} // namespace vellicor
