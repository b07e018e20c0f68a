#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/LLMTextResponse.h"
#include "Domain/LLMUsage.h"
#include "LLM/LLMTransport.h"
#include "LLM/OpenAIMessage.h"
#include "Platform/HttpRequest.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The client of OpenAI-compatible chat-completions services: every model
// route that is not the cloud gateway, the ChatGPT subscription or
// Anthropic. It finds the endpoint from the profile, writes the body from
// the profile, the caller's messages and the model library, sends it once
// and reads the answer. Keeps no state; calls may run on any number of
// threads at once. The key is never logged nor put into a message.
class OpenAICompatibleClient {
public:
    explicit OpenAICompatibleClient(LLMTransport transport);

    // The chat-completions address of the profile's base address (or of the
    // provider's default one when the profile's is blank): used as it is when
    // its path already ends in "/chat/completions", otherwise with
    // "chat/completions" appended to the path; a query stays after the path.
    // Throws AppError::llm "模型 Base URL 无效。" when the text is not an
    // absolute address. No network.
    static std::string normalizedURL(const LLMProfile& profile);

    // The request before its body: the endpoint, POST, the transport's
    // timeouts, "Content-Type", and the credential header when the key is
    // not blank (as the model library names it for the provider, else
    // "Authorization: Bearer <key>"), plus "X-Title" for OpenRouter. Throws
    // the address errors of normalizedURL() and the transport's
    // AppError::configuration for a key that would travel in the clear;
    // nothing is sent.
    HttpRequest prepareRequest(const LLMProfile& profile, const std::string& apiKey) const;

    // Writes the body, sends the prepared request once and reads the reply.
    // When both flags are set and the provider rejects the response format,
    // the request is sent once more without it (the connection test's
    // shortcut; analyses leave that to their next attempt). The messages are
    // consumed by the body (without the shortcut they are not kept for the
    // exchange: page images make them megabytes). Throws LLMRequestFailure
    // for a failed exchange, an error reply or an unusable reply,
    // AppError::llm when the body cannot be written, CancellationError when
    // stopped. Blocks for the exchange.
    LLMTextResponse performRequest(const HttpRequest& request, const LLMProfile& profile,
                                   std::vector<OpenAIMessage> messages, bool includeResponseFormat,
                                   bool allowImmediateResponseFormatFallback,
                                   std::stop_token stop = {}) const;

    // prepareRequest() followed by performRequest().
    LLMTextResponse request(const LLMProfile& profile, const std::string& apiKey,
                            std::vector<OpenAIMessage> messages, bool includeResponseFormat,
                            bool allowImmediateResponseFormatFallback, std::stop_token stop = {}) const;

    // The JSON body as sent: the request record with the library's fixed
    // temperature, its token-limit key and the model's request parameters.
    // Throws AppError::llm for a temperature that is not a finite number.
    static Json requestBody(const LLMProfile& profile, std::vector<OpenAIMessage> messages,
                            bool includeResponseFormat);

private:
    LLMTransport m_transport;
};

} // namespace vellicor
