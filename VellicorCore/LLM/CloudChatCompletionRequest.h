#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/LLMProfile.h"
#include "LLM/CloudLLMPhase.h"
#include "LLM/OpenAIMessage.h"
#include "LLM/ResponseFormat.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The body of a cloud model gateway request. The gateway picks the model, so
// this program never sets `modelID`.
struct CloudChatCompletionRequest {
    std::string requestID; // a new upper-case UUID per call
    std::optional<std::string> modelID;
    LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis;
    CloudLLMPhase phase = CloudLLMPhase::analyze;
    AnalysisInputMode inputMode = AnalysisInputMode::abstract;
    std::vector<std::string> capabilities; // "text", plus "vision" when a page image is sent
    std::vector<OpenAIMessage> messages;
    double temperature = 0;
    std::int64_t maxTokens = 0;
    std::optional<ResponseFormat> responseFormat;
    bool allowResponseFormatFallback = false;

    bool operator==(const CloudChatCompletionRequest&) const = default;
};

// Snake-case keys "request_id", "model_id", "purpose", "phase", "input_mode",
// "capabilities", "messages", "temperature", "max_tokens", "response_format",
// "allow_response_format_fallback"; the two optionals only when present.
// Writing throws AppError::llm "无法生成模型请求。" for a temperature that is
// not a finite number.
void to_json(Json& json, const CloudChatCompletionRequest& value);
void from_json(const Json& json, CloudChatCompletionRequest& value);

} // namespace vellicor
