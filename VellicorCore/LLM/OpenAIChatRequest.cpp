/*
 * Converts the chat request record to and from JSON, refusing a temperature that JSON has no
 * number for and requiring every key but the response format when reading.
 */
#include "LLM/OpenAIChatRequest.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <cmath>

namespace vellicor {

void to_json(Json& json, const OpenAIChatRequest& value) {
    // Checked before json is assigned, so a rejected record leaves the caller's value untouched.
    if (!std::isfinite(value.temperature)) {
        throw AppError::llm("无法生成模型请求。");
    }
    json = Json::object();
    json["model"] = value.model;
    json["temperature"] = value.temperature;
    json["max_tokens"] = value.maxTokens;
    jsonSetOptional(json, "response_format", value.responseFormat);
    json["messages"] = toJSON(value.messages);
}

void from_json(const Json& json, OpenAIChatRequest& value) {
    value.model = jsonRequired<std::string>(json, "model");
    value.temperature = jsonRequired<double>(json, "temperature");
    value.maxTokens = jsonRequired<std::int64_t>(json, "max_tokens");
    value.responseFormat = jsonOptional<ResponseFormat>(json, "response_format");
    value.messages = jsonRequired<std::vector<OpenAIMessage>>(json, "messages");
}

} // namespace vellicor
