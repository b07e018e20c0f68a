#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/LLMTextResponse.h"
#include "Domain/LLMUsage.h"
#include "LLM/AnthropicContent.h"
#include "LLM/LLMTransport.h"
#include "Platform/HttpRequest.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The client of Anthropic's messages service, for routes whose provider id is
// exactly "anthropic". One request per call, no response-format option and
// no resend; the model library's headers and parameters do not apply. Keeps
// no state; calls may run on any number of threads at once. The key is never
// logged nor put into a message.
class AnthropicClient {
public:
    static constexpr const char* apiVersion = "2023-06-01";

    explicit AnthropicClient(LLMTransport transport);

    // The messages endpoint of the profile's base address (or of the built-in
    // address when the profile's is blank): used as it is when its path ends
    // in "/v1/messages", else with "v1/messages" appended to the path (so a
    // base ending in "/v1" gets "/v1/v1/messages"); a query stays after the
    // path. Throws AppError::llm "Anthropic Base URL 无效。". No network.
    static std::string normalizedURL(const LLMProfile& profile);

    // The request before its body: the endpoint, POST, the transport's
    // timeouts and the headers "Content-Type", "x-api-key" (also when the key
    // is empty) and "anthropic-version". Throws the address error of
    // normalizedURL() and the transport's AppError::configuration for a key
    // that would travel in the clear; nothing is sent.
    HttpRequest prepareRequest(const LLMProfile& profile, const std::string& apiKey) const;

    // The JSON body: the profile's model and token limit, the fixed
    // temperature of the model library (else the profile's), the system text
    // (also when empty) and one user message with `content` in order. Throws
    // AppError::llm "无法生成模型请求。" for a temperature that is not finite.
    static Json requestBody(const LLMProfile& profile, const std::string& systemPrompt,
                            std::vector<AnthropicContent> content);

    // Writes the body (consuming `content`), sends the prepared request once
    // and reads the reply:
    // the texts of its blocks (of any type) joined by line breaks and
    // trimmed, and its usage; a successful reply's "Retry-After" is not read.
    // Throws LLMRequestFailure for a failed exchange, an error reply
    // (classified by the transport) or a reply without text ("Anthropic
    // 返回了空内容。", `emptyResponse`) or a 2xx body that is not a messages
    // reply ("<provider> 返回了无法解析的响应。", `invalidResponse`, with the
    // body's excerpt); CancellationError when stopped.
    // Blocks for the exchange.
    LLMTextResponse performRequest(const HttpRequest& request, const LLMProfile& profile,
                                   const std::string& systemPrompt, std::vector<AnthropicContent> content,
                                   std::stop_token stop = {}) const;

    // prepareRequest() followed by performRequest().
    LLMTextResponse request(const LLMProfile& profile, const std::string& apiKey,
                            const std::string& systemPrompt, std::vector<AnthropicContent> content,
                            std::stop_token stop = {}) const;

    // The usage of a reply body: "input_tokens" as prompt, "output_tokens" as
    // completion (integers only) and their sum as total (absent when both
    // are). Nothing for a body that is not an object with a "usage" object.
    // Never fails.
    static std::optional<LLMUsage> extractUsage(std::string_view body);

private:
    LLMTransport m_transport;
};

} // namespace vellicor
