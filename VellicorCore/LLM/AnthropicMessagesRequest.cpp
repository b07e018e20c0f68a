/*
 * Writes and reads the request body, refusing a temperature that JSON cannot express.
 */
#include "LLM/AnthropicMessagesRequest.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <cmath>

namespace vellicor {

void to_json(Json& json, const AnthropicMessagesRequest& value) {
    // JSON has no notation for NaN or infinity. The check comes before `json` is touched, so a
    // throw leaves the caller's value as it was.
    if (!std::isfinite(value.temperature)) {
        throw AppError::llm("无法生成模型请求。");
    }
    json = Json::object();
    json["model"] = value.model;
    json["max_tokens"] = value.maxTokens;
    json["temperature"] = value.temperature;
    json["system"] = value.system;
    json["messages"] = toJSON(value.messages);
}

void from_json(const Json& json, AnthropicMessagesRequest& value) {
    value.model = jsonRequired<std::string>(json, "model");
    value.maxTokens = jsonRequired<std::int64_t>(json, "max_tokens");
    value.temperature = jsonRequired<double>(json, "temperature");
    value.system = jsonRequired<std::string>(json, "system");
    value.messages = jsonRequired<std::vector<AnthropicMessage>>(json, "messages");
}

} // namespace vellicor
