/*
 * Makes one gateway call: it checks the account grant and the address, builds the body, sends it
 * through the transport and turns the reply into an LLMTextResponse or a failure. Both checks come
 * before the send, and the address check comes before the grant enters a header. A refused request
 * is first read as the gateway's own error form and otherwise classified by the transport. Texts
 * from the gateway are shortened before they reach a message or a row.
 */
#include "LLM/CloudModelGatewayClient.h"

#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Domain/LLMModelTuning.h"
#include "Domain/ModelLibraryDocument.h"
#include "Domain/SanitizedExcerpt.h"
#include "LLM/CloudChatCompletionRequest.h"
#include "LLM/CloudChatCompletionResponse.h"
#include "LLM/RequestBodyEncoding.h"
#include "LLM/ServiceBaseAddress.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/ServerTextExcerpt.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

namespace {

// Used only for errors in the gateway's own form. The kind does not decide whether to retry, since
// that flag comes from the body: a 429 is `rateLimited` even when the gateway says not to retry.
// Statuses not listed, such as 501, become `unknown`.
LLMErrorKind cloudErrorKind(int statusCode) {
    switch (statusCode) {
    case 400:
    case 413:
    case 415:
    case 422:
        return LLMErrorKind::invalidRequest;
    case 401:
    case 403:
    case 409:
        return LLMErrorKind::authentication;
    case 404:
        return LLMErrorKind::notFound;
    case 408:
    case 429:
        return LLMErrorKind::rateLimited;
    case 500:
    case 502:
    case 503:
    case 504:
        return LLMErrorKind::server;
    default:
        return LLMErrorKind::unknown;
    }
}

} // namespace

CloudModelGatewayClient::CloudModelGatewayClient(LLMTransport transport, std::string cloudServiceBaseURL,
                                                 UUIDFunction makeRequestID)
    : m_transport(std::move(transport))
    , m_cloudServiceBaseURL(std::move(cloudServiceBaseURL))
    , m_makeRequestID(std::move(makeRequestID)) {}

std::string CloudModelGatewayClient::normalizedURL(std::string_view cloudServiceBaseURL) {
    // Surrounding white space is dropped first, so it can neither spoil the parse nor end up in
    // the returned address.
    const std::string base = trimmed(cloudServiceBaseURL);
    const auto address = ServiceBaseAddress::parse(base);
    if (!address) {
        throw AppError::llm("Mosswick 云端模型服务地址无效。");
    }
    // Only the path is compared, so a query after the endpoint does not cause a second append. The
    // leading "/" demands a whole segment: a path ending in "/xv1/llm/chat-completions" does not
    // count as the endpoint. A path of "/gateway" becomes "/gateway/v1/llm/chat-completions".
    if (address->path.ends_with("/" + std::string(endpointPath))) {
        return base;
    }
    return address->appendingPath(endpointPath);
}

std::vector<std::string> CloudModelGatewayClient::capabilities(const std::vector<OpenAIMessage>& messages) {
    const bool hasImage = std::any_of(messages.begin(), messages.end(), [](const OpenAIMessage& message) {
        // get_if gives null for content that is not a list of parts, and such a message counts as
        // having no image. An empty message list therefore yields just "text".
        const auto* parts = std::get_if<std::vector<OpenAIMessagePart>>(&message.content.value);
        return parts && std::any_of(parts->begin(), parts->end(),
                                    [](const OpenAIMessagePart& part) { return part.type == "image_url"; });
    });
    if (hasImage) {
        return {"text", "vision"};
    }
    return {"text"};
}

LLMTextResponse CloudModelGatewayClient::request(const LLMProfile& profile, const std::string& apiKey,
                                                 std::vector<OpenAIMessage> messages,
                                                 bool includeResponseFormat, bool allowResponseFormatFallback,
                                                 CloudLLMPhase phase, AnalysisInputMode inputMode,
                                                 std::stop_token stop) const {
    const auto context = CloudLLMAuthorizationContext::usableFromTextForm(apiKey);
    if (!context) {
        throw LLMRequestFailure(LLMProvider::mosswickCloud().displayName(),
                                "Mosswick 云端模型缺少账户授权，请先登录账户后再试。",
                                LLMErrorKind::authentication, false);
    }

    // Only the configured service address is used: a profile's own base
    // address must never receive the account's grant.
    const std::string url = normalizedURL(m_cloudServiceBaseURL);
    // The test looks at the address without query and fragment. When neither is there,
    // find_first_of returns npos and substr keeps the whole text. It must stay ahead of applyTo,
    // which puts the grant into the headers.
    if (!ModelLibraryDocument::isAllowedBaseURL(url.substr(0, url.find_first_of("?#")))) {
        throw AppError::llm("Mosswick 云端模型服务地址必须使用 HTTPS，否则无法安全发送账户授权。");
    }
    HttpRequest request = m_transport.jsonPost(url);
    context->applyTo(request.headers);

    CloudChatCompletionRequest record;
    record.requestID = m_makeRequestID();
    record.purpose = profile.purpose;
    record.phase = phase;
    record.inputMode = inputMode;
    // Must be worked out before `messages` is moved into the body below; afterwards the image
    // parts could no longer be found.
    record.capabilities = capabilities(messages);
    // A fixed temperature from the model's tuning guidance wins over the profile's. With a fixed
    // value of 1 and a profile value of 0.2, 1 is sent.
    record.temperature =
        LLMModelTuning::guidance(profile.provider, profile.model).fixedValue.value_or(profile.temperature);
    record.maxTokens = profile.maxTokens;
    if (includeResponseFormat) {
        record.responseFormat = ResponseFormat{};
    }
    record.allowResponseFormatFallback = allowResponseFormatFallback;
    // The messages are moved straight into the body: page images make them
    // megabytes, not worth a copy into the record.
    Json body = toJSON(record);
    // Replaces the empty array that toJSON wrote for the record's unset `messages`. From here on
    // `messages` is moved from and must not be read.
    body["messages"] = messagesJSON(std::move(messages));
    request.body = httpJSONBody(RequestBodyEncoding::encode(std::move(body)));

    const std::string providerName = profile.provider.displayName();
    const HttpResponse response = m_transport.performDataRequest(request, providerName, std::move(stop));

    if (!response.isSuccess()) {
        if (const auto parsed = parseJSON(LLMTransport::replyText(response.body))) {
            try {
                // The failure is thrown inside the try on purpose: the handler takes only
                // JSONDecodeError, so a decoded gateway failure passes through it to the caller. A
                // body that is no JSON at all skips this block and reaches the generic throw.
                throw failureFromCloudError(jsonValue<CloudLLMErrorResponse>(*parsed), response.statusCode,
                                            providerName);
            } catch (const JSONDecodeError&) {
                // Not the gateway's own error form (a proxy's page): the
                // generic classification below.
            }
        }
        throw m_transport.failureFromHTTPResponse(providerName, response.statusCode, response.body,
                                                  response.header("Retry-After"));
    }

    CloudChatCompletionResponse reply;
    try {
        reply = decodeJSONStrict<CloudChatCompletionResponse>(LLMTransport::replyText(response.body));
    } catch (const JSONDecodeError&) {
        std::optional<std::string> excerpt;
        // The excerpt is taken only from valid UTF-8; for other bytes the failure carries none.
        if (isValidUTF8(response.body)) {
            excerpt = sanitizedExcerpt(response.body);
        }
        throw LLMRequestFailure(providerName, "Mosswick 云端模型服务返回了无法解析的响应。",
                                LLMErrorKind::invalidResponse, false, response.statusCode, std::nullopt,
                                std::move(excerpt));
    }
    std::string text = trimmed(reply.text);
    const std::string answeringName = serverTextExcerpt(reply.providerName);
    // A blank provider name from the gateway falls back to the profile's, so both the empty-reply
    // failure and the result name someone.
    const std::string answeringProvider = isBlank(answeringName) ? providerName : answeringName;
    // `text` is already trimmed, so a reply of nothing but white space counts as empty too. It is
    // reported as not retryable.
    if (text.empty()) {
        throw LLMRequestFailure(answeringProvider, "Mosswick 云端模型返回了空内容。",
                                LLMErrorKind::emptyResponse, false, response.statusCode);
    }
    std::optional<LLMUsage> usage;
    if (reply.usage) {
        usage = LLMUsage{reply.usage->promptTokens, reply.usage->completionTokens, reply.usage->totalTokens};
    }
    std::optional<double> retryAfter;
    if (reply.retryAfterSeconds) {
        // The transport's reader takes text, so a wait of 30 is passed as "30".
        retryAfter = m_transport.retryAfterSeconds(std::to_string(*reply.retryAfterSeconds));
    }
    // The gateway's own excerpt is cleaned like any other: it lands in the
    // attempt row and must stay short.
    std::string excerpt = sanitizedExcerpt(reply.sanitizedExcerpt ? *reply.sanitizedExcerpt : text);
    // `httpStatus` here is the upstream status from the body, whereas the failures above carry the
    // gateway's own. The excerpt may be made from `text`, so it has to be built before `text` is
    // moved.
    return LLMTextResponse{answeringProvider, std::move(reply.model), std::move(text),   reply.httpStatus,
                           retryAfter,        std::move(usage),       std::move(excerpt)};
}

LLMRequestFailure
CloudModelGatewayClient::failureFromCloudError(const CloudLLMErrorResponse& reply, int statusCode,
                                               const std::string& fallbackProviderName) const {
    // The gateway's texts reach banners and rows: quoted in part only.
    std::string providerName = serverTextExcerpt(reply.providerName.value_or(""));
    if (isBlank(providerName)) {
        providerName = fallbackProviderName;
    }
    // The gateway writes its message for the user; a blank one would leave
    // an empty banner.
    std::string message = serverTextExcerpt(reply.message);
    if (isBlank(message)) {
        // Needs the provider name settled above, fallback included. For status 503 the text ends
        // in "请求失败（503）。".
        message = providerName + " 请求失败（" + std::to_string(statusCode) + "）。";
    }
    std::optional<double> retryAfter;
    if (reply.retryAfterSeconds) {
        retryAfter = m_transport.retryAfterSeconds(std::to_string(*reply.retryAfterSeconds));
    }
    // Taken from the gateway's original message, not from `message`, which may already be
    // shortened or replaced by the substitute text.
    std::string excerpt = sanitizedExcerpt(reply.message);
    return LLMRequestFailure(std::move(providerName), std::move(message), cloudErrorKind(statusCode),
                             reply.retryable, statusCode, retryAfter, std::move(excerpt));
}

} // namespace vellicor
