/*
 * Converts the gateway request between record and snake-case JSON. CloudModelGatewayClient fills
 * the record but leaves `messages` empty, and puts the real messages into the finished JSON
 * itself.
 */
#include "LLM/CloudChatCompletionRequest.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <cmath>

namespace vellicor {

void to_json(Json& json, const CloudChatCompletionRequest& value) {
    // Checked before `json` is assigned, so a throw leaves the caller's value unchanged.
    if (!std::isfinite(value.temperature)) {
        throw AppError::llm("无法生成模型请求。");
    }
    // Starting from an empty object drops whatever the target held, so an absent optional cannot
    // leave an old key behind.
    json = Json::object();
    json["request_id"] = value.requestID;
    jsonSetOptional(json, "model_id", value.modelID);
    json["purpose"] = toJSON(value.purpose);
    // The phase travels as its table text, for example CloudLLMPhase::repair as "repair"; renaming
    // an entry there changes what the gateway receives.
    json["phase"] = toJSON(value.phase);
    json["input_mode"] = toJSON(value.inputMode);
    json["capabilities"] = toJSON(value.capabilities);
    json["messages"] = toJSON(value.messages);
    json["temperature"] = value.temperature;
    json["max_tokens"] = value.maxTokens;
    jsonSetOptional(json, "response_format", value.responseFormat);
    json["allow_response_format_fallback"] = value.allowResponseFormatFallback;
}

// Fields are assigned one after another, so when a later key fails, `value` keeps the ones already
// read.
void from_json(const Json& json, CloudChatCompletionRequest& value) {
    value.requestID = jsonRequired<std::string>(json, "request_id");
    value.modelID = jsonOptional<std::string>(json, "model_id");
    value.purpose = jsonRequired<LLMProfilePurpose>(json, "purpose");
    value.phase = jsonRequired<CloudLLMPhase>(json, "phase");
    value.inputMode = jsonRequired<AnalysisInputMode>(json, "input_mode");
    value.capabilities = jsonRequired<std::vector<std::string>>(json, "capabilities");
    value.messages = jsonRequired<std::vector<OpenAIMessage>>(json, "messages");
    value.temperature = jsonRequired<double>(json, "temperature");
    value.maxTokens = jsonRequired<std::int64_t>(json, "max_tokens");
    value.responseFormat = jsonOptional<ResponseFormat>(json, "response_format");
    value.allowResponseFormatFallback = jsonRequired<bool>(json, "allow_response_format_fallback");
}

} // namespace vellicor
