/*
 * Runs one chat-completions exchange: request() builds the address and headers with
 * prepareRequest(), then performRequest() adds the body and sends it through the transport. A
 * success status goes to OpenAICompatibleReply for text and usage; other statuses become the
 * transport's failure, unless performRequest() may call itself once more without the response
 * format. Provider differences come from the profile's library definition, which selects the
 * credential header, the token-limit key and per-model parameters.
 */
#include "LLM/OpenAICompatibleClient.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/SanitizedExcerpt.h"
#include "LLM/OpenAIChatRequest.h"
#include "LLM/OpenAICompatibleReply.h"
#include "LLM/RequestBodyEncoding.h"
#include "LLM/ServiceBaseAddress.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

namespace {

constexpr std::string_view chatCompletionsSuffix = "/chat/completions";

} // namespace

OpenAICompatibleClient::OpenAICompatibleClient(LLMTransport transport)
    : m_transport(std::move(transport)) {}

std::string OpenAICompatibleClient::normalizedURL(const LLMProfile& profile) {
    // A missing base address and one that trims to nothing both fall back to the provider's
    // default, which then goes through the same parse.
    std::string base = profile.baseURL ? trimmed(*profile.baseURL) : std::string();
    if (base.empty()) {
        base = profile.provider.defaultBaseURL();
    }
    const auto address = ServiceBaseAddress::parse(base);
    if (!address) {
        throw AppError::llm("模型 Base URL 无效。");
    }
    // Two tests, because a query hides the suffix from the full text but not from the path:
    // "/v1/chat/completions?x=1" is matched only by the second. The trimmed text is then returned
    // as it stands, so the suffix is not appended again.
    if (base.ends_with(chatCompletionsSuffix) || address->path.ends_with(chatCompletionsSuffix)) {
        return base;
    }
    // substr(1) drops the leading slash, so appendingPath() receives "chat/completions".
    return address->appendingPath(chatCompletionsSuffix.substr(1));
}

HttpRequest OpenAICompatibleClient::prepareRequest(const LLMProfile& profile,
                                                   const std::string& apiKey) const {
    HttpRequest request = m_transport.jsonPost(normalizedURL(profile));
    // Blankness decides whether a key is sent; the key itself goes as stored.
    if (!isBlank(apiKey)) {
        // The prefix is joined directly to the key, so a separating space has to be part of
        // authPrefix, as it is in the "Bearer " fallback.
        if (const auto definition = profile.provider.definition()) {
            LLMTransport::attachCredential(request, definition->authHeader, definition->authPrefix + apiKey);
        } else {
            LLMTransport::attachCredential(request, "Authorization", "Bearer " + apiKey);
        }
    }
    if (profile.provider.rawValue == "openrouter") {
        request.headers.set("X-Title", "Vellicor");
    }
    return request;
}

Json OpenAICompatibleClient::requestBody(const LLMProfile& profile, std::vector<OpenAIMessage> messages,
                                         bool includeResponseFormat) {
    const auto guidance = LLMModelTuning::guidance(profile.provider, profile.model);
    OpenAIChatRequest record;
    record.model = profile.model;
    // A fixed temperature from the library wins over the profile's, so the finite-number check in
    // to_json sees the value that is really sent.
    record.temperature = guidance.fixedValue.value_or(profile.temperature);
    record.maxTokens = profile.maxTokens;
    if (includeResponseFormat) {
        record.responseFormat = ResponseFormat{};
    }
    // The messages are moved straight into the body: page images make them
    // megabytes, not worth a copy into the record.
    Json body = toJSON(record);
    // record.messages was never filled, so the record wrote an empty array, which this replaces.
    body["messages"] = messagesJSON(std::move(messages));

    if (const auto definition = profile.provider.definition()) {
        // The limit moves to the other key and the old key is erased, so the body carries one
        // token limit, not two.
        if (definition->maxTokensField == "max_completion_tokens") {
            body["max_completion_tokens"] = std::move(body["max_tokens"]);
            body.erase("max_tokens");
        }
        // Only an exact id match counts; a model the library does not list keeps the body as
        // built. The parameters are applied last, so they act on the finished body, renamed token
        // key included.
        const auto option =
            std::find_if(definition->models.begin(), definition->models.end(),
                         [&](const ProviderModelOption& entry) { return entry.id == profile.model; });
        if (option != definition->models.end() && option->parameters) {
            option->parameters->apply(body);
        }
    }
    return body;
}

LLMTextResponse OpenAICompatibleClient::performRequest(const HttpRequest& request, const LLMProfile& profile,
                                                       std::vector<OpenAIMessage> messages,
                                                       bool includeResponseFormat,
                                                       bool allowImmediateResponseFormatFallback,
                                                       std::stop_token stop) const {
    const std::string providerName = profile.provider.displayName();
    // Needs both flags, and the second call passes false for both, so there are at most two sends.
    const bool mayResend = includeResponseFormat && allowImmediateResponseFormatFallback;
    // Works on a copy, so the prepared request stays without this body and can be reused for the
    // second send.
    HttpRequest sending = request;
    // Text that is not UTF-8 cannot be JSON; it is repaired rather than
    // failing the whole analysis. Only a request that may be sent again
    // keeps its messages for the second body.
    sending.body = httpJSONBody(RequestBodyEncoding::encode(
        requestBody(profile, mayResend ? std::vector<OpenAIMessage>(messages) : std::move(messages),
                    includeResponseFormat)));
    const HttpResponse response = m_transport.performDataRequest(sending, providerName, stop);
    const auto retryAfterHeader = response.header("Retry-After");

    if (response.isSuccess()) {
        auto content = OpenAICompatibleReply::extractMessageContent(response.body, providerName);
        std::string excerpt = sanitizedExcerpt(content.text);
        return LLMTextResponse{providerName,
                               profile.model,
                               std::move(content.text),
                               response.statusCode,
                               m_transport.retryAfterSeconds(retryAfterHeader),
                               std::move(content.usage),
                               std::move(excerpt)};
    }
    // From here the status is not a success. Without mayResend the messages have already been
    // moved away and must not be read.
    if (mayResend && LLMTransport::shouldRetryWithoutResponseFormat(response.statusCode,
                                                                    LLMTransport::replyText(response.body))) {
        return performRequest(request, profile, std::move(messages), false, false, std::move(stop));
    }
    throw m_transport.failureFromHTTPResponse(providerName, response.statusCode, response.body,
                                              retryAfterHeader);
}

LLMTextResponse OpenAICompatibleClient::request(const LLMProfile& profile, const std::string& apiKey,
                                                std::vector<OpenAIMessage> messages,
                                                bool includeResponseFormat,
                                                bool allowImmediateResponseFormatFallback,
                                                std::stop_token stop) const {
    // prepareRequest() finishes before performRequest() starts, so address and credential errors
    // surface before a body is built.
    return performRequest(prepareRequest(profile, apiKey), profile, std::move(messages),
                          includeResponseFormat, allowImmediateResponseFormatFallback, std::move(stop));
}

} // namespace vellicor
