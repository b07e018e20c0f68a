#include "LLM/OpenAICompatibleClient.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/SanitizedExcerpt.h"
#include "LLM/OpenAIChatRequest.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

namespace {

constexpr std::string_view chatCompletionsSuffix = "/chat/completions";

// A base address cut where its path begins and ends: "scheme://authority",
// the path, and the query and fragment after it.
struct ChatBaseAddressParts {
    std::string_view origin;
    std::string_view path;
    std::string_view rest;
};

bool isASCIIAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Nothing unless the text is an absolute address with a host. Spaces,
// control characters and raw non-ASCII bytes never belong to an address
// (a pasted one with them would be sent somewhere else than it reads).
std::optional<ChatBaseAddressParts> splitChatBaseAddress(std::string_view text) {
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7F;
        })) {
        return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isASCIIAlpha(text[0]) ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return isASCIIAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }
    if (text.substr(colon + 1, 2) != "//") {
        return std::nullopt;
    }
    const std::size_t authorityStart = colon + 3;
    const std::size_t pathStart = std::min(text.find_first_of("/?#", authorityStart), text.size());
    std::string_view host = text.substr(authorityStart, pathStart - authorityStart);
    if (const auto at = host.rfind('@'); at != std::string_view::npos) {
        host.remove_prefix(at + 1);
    }
    if (host.empty() || host.front() == ':') {
        return std::nullopt;
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#", pathStart), text.size());
    return ChatBaseAddressParts{text.substr(0, pathStart), text.substr(pathStart, pathEnd - pathStart),
                                text.substr(pathEnd)};
}

} // namespace

OpenAICompatibleClient::OpenAICompatibleClient(LLMTransport transport)
    : m_transport(std::move(transport)) {}

std::string OpenAICompatibleClient::normalizedURL(const LLMProfile& profile) {
    std::string base = profile.baseURL ? trimmed(*profile.baseURL) : std::string();
    if (base.empty()) {
        base = profile.provider.defaultBaseURL();
    }
    const auto parts = splitChatBaseAddress(base);
    if (!parts) {
        throw AppError::llm("模型 Base URL 无效。");
    }
    if (base.ends_with(chatCompletionsSuffix) || parts->path.ends_with(chatCompletionsSuffix)) {
        return base;
    }
    std::string path(parts->path);
    path += path.ends_with('/') ? chatCompletionsSuffix.substr(1) : chatCompletionsSuffix;
    return std::string(parts->origin) + path + std::string(parts->rest);
}

HttpRequest OpenAICompatibleClient::prepareRequest(const LLMProfile& profile,
                                                   const std::string& apiKey) const {
    HttpRequest request = m_transport.jsonPost(normalizedURL(profile));
    // Blankness decides whether a key is sent; the key itself goes as stored.
    if (!isBlank(apiKey)) {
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

Json OpenAICompatibleClient::requestBody(const LLMProfile& profile,
                                         const std::vector<OpenAIMessage>& messages,
                                         bool includeResponseFormat) {
    const auto guidance = LLMModelTuning::guidance(profile.provider, profile.model);
    OpenAIChatRequest record;
    record.model = profile.model;
    record.temperature = guidance.fixedValue.value_or(profile.temperature);
    record.maxTokens = profile.maxTokens;
    if (includeResponseFormat) {
        record.responseFormat = ResponseFormat{};
    }
    // The messages are written straight from the caller's list: page images
    // make them megabytes, not worth a copy into the record.
    Json body = toJSON(record);
    body["messages"] = toJSON(messages);

    if (const auto definition = profile.provider.definition()) {
        if (definition->maxTokensField == "max_completion_tokens") {
            body["max_completion_tokens"] = std::move(body["max_tokens"]);
            body.erase("max_tokens");
        }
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
                                                       const std::vector<OpenAIMessage>& messages,
                                                       bool includeResponseFormat,
                                                       bool allowImmediateResponseFormatFallback,
                                                       std::stop_token stop) const {
    const std::string providerName = profile.provider.displayName();
    HttpRequest sending = request;
    // Text that is not UTF-8 cannot be JSON; it is repaired rather than
    // failing the whole analysis.
    sending.body = httpJSONBody(requestBody(profile, messages, includeResponseFormat)
                                    .dump(-1, ' ', false, Json::error_handler_t::replace));
    const HttpResponse response = m_transport.performDataRequest(sending, providerName, stop);
    const auto retryAfterHeader = response.header("Retry-After");

    if (response.isSuccess()) {
        auto content = extractMessageContent(response.body, providerName);
        std::string excerpt = sanitizedExcerpt(content.text);
        return LLMTextResponse{providerName,
                               profile.model,
                               std::move(content.text),
                               response.statusCode,
                               m_transport.retryAfterSeconds(retryAfterHeader),
                               std::move(content.usage),
                               std::move(excerpt)};
    }
    const std::string body = LLMTransport::bodyText(response.body);
    if (includeResponseFormat && allowImmediateResponseFormatFallback &&
        LLMTransport::shouldRetryWithoutResponseFormat(response.statusCode, body)) {
        return performRequest(request, profile, messages, false, false, std::move(stop));
    }
    throw m_transport.failureFromHTTPResponse(providerName, response.statusCode, body, retryAfterHeader);
}

LLMTextResponse OpenAICompatibleClient::request(const LLMProfile& profile, const std::string& apiKey,
                                                const std::vector<OpenAIMessage>& messages,
                                                bool includeResponseFormat,
                                                bool allowImmediateResponseFormatFallback,
                                                std::stop_token stop) const {
    return performRequest(prepareRequest(profile, apiKey), profile, messages, includeResponseFormat,
                          allowImmediateResponseFormatFallback, std::move(stop));
}

} // namespace vellicor
