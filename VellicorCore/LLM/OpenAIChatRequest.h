#pragma once

#include "LLM/OpenAIMessage.h"
#include "LLM/ResponseFormat.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The body of a chat-completions request before the provider's adjustments
// (token-limit key, the model's request parameters) are applied.
struct OpenAIChatRequest {
    std::string model;
    double temperature = 0;
    std::int64_t maxTokens = 0;
    std::optional<ResponseFormat> responseFormat;
    std::vector<OpenAIMessage> messages;

    bool operator==(const OpenAIChatRequest&) const = default;
};

// Keys "model", "temperature", "max_tokens", "messages" always and
// "response_format" only when present (never null). Writing throws
// AppError::llm "无法生成模型请求。" for a temperature that is not a finite
// number, which JSON cannot carry.
void to_json(Json& json, const OpenAIChatRequest& value);
void from_json(const Json& json, OpenAIChatRequest& value);

} // namespace vellicor
