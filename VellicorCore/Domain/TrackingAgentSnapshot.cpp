/*
 * Decodes an account's topic list, each topic through its own from_json; the caller's snapshot is
 * replaced only after everything has been read.
 */
#include "Domain/TrackingAgentSnapshot.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingAgentSnapshot& snapshot) {
    TrackingAgentSnapshot result;
    result.accountId = jsonRequired<std::string>(json, "accountId");
    result.topics = jsonRequired<std::vector<TrackingTopic>>(json, "topics");
    snapshot = std::move(result);
}

} // namespace vellicor
