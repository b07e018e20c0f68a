/*
 * Converts token counts to and from JSON, where a count may be absent.
 */
#include "Domain/LLMUsage.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const LLMUsage& usage) {
    json = Json::object();
    jsonSetOptional(json, "promptTokens", usage.promptTokens);
    jsonSetOptional(json, "completionTokens", usage.completionTokens);
    jsonSetOptional(json, "totalTokens", usage.totalTokens);
}

void from_json(const Json& json, LLMUsage& usage) {
    // Filled apart from `usage` and assigned last, so an exception during a read leaves the
    // caller's counts as they were.
    LLMUsage result;
    result.promptTokens = jsonOptional<std::int64_t>(json, "promptTokens");
    result.completionTokens = jsonOptional<std::int64_t>(json, "completionTokens");
    result.totalTokens = jsonOptional<std::int64_t>(json, "totalTokens");
    usage = result;
}

} // namespace vellicor
