#pragma once

#include "Domain/LLMTextResponse.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Interprets the events of one streamed subscription response (the
// payloads ChatGPTSSEFrames hands over): collects the output-text deltas
// and turns the terminal event into the answer or a failure. Events of any
// other type are ignored. One per request; not synchronised.
class ChatGPTResponseStream {
public:
    // The answer once `payload` is the "response.completed" event, else
    // nothing ("[DONE]" included: it never completes a response on its own).
    // Throws JSONDecodeError for a payload that is not a JSON object or
    // array; LLMRequestFailure (provider "ChatGPT 订阅账户", no status) for
    // an event without a text "type" ("订阅模型返回了无法解析的流事件。"), an
    // error, failed or incomplete event (the quota message, kind
    // rateLimited, for the subscription's usage-limit codes, else "订阅模型
    // 未完成响应，请重试。"), a completed event whose status is not
    // "completed" ("订阅模型未确认响应完成。") or whose text is blank ("订阅
    // 模型返回了空内容。"); none of them retryable.
    std::optional<LLMTextResponse> consume(std::string_view payload, const std::string& model);

private:
    std::string m_deltaText; // every output-text delta so far, in order
};

} // namespace vellicor
