/*
 * Decodes a topic's editable settings into a local value and moves it out last, so a failed reply
 * cannot leave an editor's configuration with old and new fields mixed.
 */
#include "Domain/TrackingTopicConfiguration.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingTopicConfiguration& configuration) {
    TrackingTopicConfiguration result;
    result.name = jsonRequired<std::string>(json, "name");
    result.question = jsonRequired<std::string>(json, "question");
    result.include = jsonRequired<std::string>(json, "include");
    result.exclude = jsonRequired<std::string>(json, "exclude");
    result.intervalHours = jsonRequired<std::int64_t>(json, "intervalHours");
    configuration = std::move(result);
}

} // namespace vellicor
