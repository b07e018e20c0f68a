#pragma once

#include "LLM/AnthropicMessage.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellicor {

// The body of an Anthropic messages request.
struct AnthropicMessagesRequest {
    std::string model;
    std::int64_t maxTokens = 0;
    double temperature = 0;
    std::string system;
    std::vector<AnthropicMessage> messages;

    bool operator==(const AnthropicMessagesRequest&) const = default;
};

// Keys "model", "max_tokens", "temperature", "system" (also when empty) and
// "messages", all always written. Writing throws AppError::llm
// "无法生成模型请求。" for a temperature that is not a finite number.
void to_json(Json& json, const AnthropicMessagesRequest& value);
void from_json(const Json& json, AnthropicMessagesRequest& value);

} // namespace vellicor
