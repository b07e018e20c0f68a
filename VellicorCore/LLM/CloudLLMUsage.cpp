/*
 * Converts token counts between record and JSON, each count independent of the others.
 */
#include "LLM/CloudLLMUsage.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const CloudLLMUsage& value) {
    // With no counts present the result is an empty object, not null, so it still reads back as a
    // usage record.
    json = Json::object();
    jsonSetOptional(json, "prompt_tokens", value.promptTokens);
    jsonSetOptional(json, "completion_tokens", value.completionTokens);
    jsonSetOptional(json, "total_tokens", value.totalTokens);
}

void from_json(const Json& json, CloudLLMUsage& value) {
    value.promptTokens = jsonOptional<std::int64_t>(json, "prompt_tokens");
    value.completionTokens = jsonOptional<std::int64_t>(json, "completion_tokens");
    value.totalTokens = jsonOptional<std::int64_t>(json, "total_tokens");
}

} // namespace vellicor
