/*
 * Carries one exchange with a model provider and turns whatever goes wrong into a uniform failure
 * value. A caller builds a request with jsonPost(), adds its body, lets attachCredential() check
 * the address before the key goes in, and passes it to performDataRequest(). Network failures are
 * thrown from there, but an error status comes back as an ordinary response, so the caller must
 * test the status and build the failure with failureFromHTTPResponse(). The retryable flag and the
 * wait in a failure are advice only; nothing here acts on them.
 */
#include "LLM/LLMTransport.h"

#include "Domain/ModelLibraryDocument.h"
#include "Domain/SanitizedExcerpt.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRetryAfter.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellicor {

namespace {

// What a body says when a provider refuses "response_format" (or a part of
// it); compared with the lower-cased body.
constexpr std::array<std::string_view, 9> responseFormatRejectionSigns = {
    "response_format",   "json_object",      "unsupported parameter",
    "unsupported field", "does not support", "not support",
    "invalid field",     "invalid param",    "schema"};

// Kinds without a text of their own here fall back to the HTTP layer's general message, so a new
// kind still yields a detail.
std::string networkFailureDetail(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::timedOut:
        return "请求超时。";
    case HttpErrorKind::tlsFailure:
        return "TLS 安全连接失败。";
    case HttpErrorKind::connectionLost:
        return "网络连接在传输过程中中断。";
    case HttpErrorKind::cannotConnect:
        return "无法连接到接口服务器。";
    case HttpErrorKind::hostNotFound:
        return "无法解析接口服务器地址。";
    default:
        return std::string(httpErrorMessage(kind));
    }
}

} // namespace

// The session must not be null, because performDataRequest() dereferences it without a check.
// Copies of a transport share the one session.
LLMTransport::LLMTransport(std::shared_ptr<HttpClient> session, NowFunction now,
                           LLMRequestRetryPolicy retryPolicy, std::chrono::milliseconds requestTimeout)
    : m_session(std::move(session))
    , m_now(std::move(now))
    , m_retryPolicy(std::move(retryPolicy))
    , m_requestTimeout(requestTimeout) {}

HttpRequest LLMTransport::jsonPost(std::string url) const {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.set("Content-Type", "application/json");
    // One value serves both limits: the wait for a connection and the longest silence once
    // connected. A reply that keeps arriving can therefore take longer than this value in total.
    request.connectTimeout = m_requestTimeout;
    request.idleTimeout = m_requestTimeout;
    request.followRedirects = false;
    request.maximumBodySize = maximumReplyBytes;
    return request;
}

// Checks the address the request holds at this moment, so the URL must be final before the call; a
// later change to it is not checked again.
void LLMTransport::attachCredential(HttpRequest& request, std::string_view name, std::string value) {
    // The model editor saves only what this rule accepts.
    if (!ModelLibraryDocument::mayReceiveCredential(request.url)) {
        throw AppError::configuration(
            "模型 Base URL 必须使用 HTTPS（仅本机地址可使用 HTTP），否则无法安全发送 API Key。");
    }
    request.headers.set(name, std::move(value));
}

HttpResponse LLMTransport::performDataRequest(const HttpRequest& request, const std::string& providerName,
                                              std::stop_token stop) const {
    HttpResponse response;
    try {
        response = m_session->send(request, std::move(stop));
    } catch (const HttpError& error) {
        throw failureFromNetworkError(error, providerName);
    }
    // Only the range is tested: 0 or 99 is refused here, while 404 or 500 is returned for the
    // caller to classify.
    if (response.statusCode < 100 || response.statusCode > 999) {
        throw LLMRequestFailure(providerName, "模型接口未返回有效 HTTP 响应。", LLMErrorKind::invalidResponse,
                                false);
    }
    return response;
}

LLMRequestFailure LLMTransport::failureFromNetworkError(const HttpError& error,
                                                        const std::string& providerName) const {
    const HttpErrorKind kind = error.httpKind();
    return LLMRequestFailure(providerName, providerName + " 连接不稳定：" + networkFailureDetail(kind),
                             LLMErrorKind::network, m_retryPolicy.retryableCodes.contains(kind));
}

LLMRequestFailure
LLMTransport::failureFromHTTPResponse(const std::string& providerName, int statusCode, std::string_view body,
                                      const std::optional<std::string>& retryAfterHeader) const {
    // A status the switch doesn't list, such as 409 or 501, keeps these values: kind unknown and
    // not retryable.
    LLMErrorKind kind = LLMErrorKind::unknown;
    bool retryable = false;
    switch (statusCode) {
    case 400:
    case 415:
    case 422:
        kind = shouldRetryWithoutResponseFormat(statusCode, body) ? LLMErrorKind::unsupportedFeature
                                                                  : LLMErrorKind::invalidRequest;
        break;
    case 401:
    case 403:
        kind = LLMErrorKind::authentication;
        break;
    // A 404 is notFound even when its body rejects the response format, so the kind alone doesn't
    // reveal that case; shouldRetryWithoutResponseFormat() does accept 404 and has to be asked
    // directly.
    case 404:
        kind = LLMErrorKind::notFound;
        break;
    case 408:
    case 429:
        kind = LLMErrorKind::rateLimited;
        retryable = true;
        break;
    case 500:
    case 502:
    case 503:
    case 504:
        kind = LLMErrorKind::server;
        retryable = true;
        break;
    default:
        break;
    }
    // Only the excerpt is quoted: a whole body (an HTML error page, an echo
    // of the request) has no place in a banner or an attempt row.
    std::string excerpt = sanitizedExcerpt(body);
    // Copies the excerpt into the message before the return statement moves it into the failure.
    std::string message = providerName + " 请求失败（" + std::to_string(statusCode) + "）：" + excerpt;
    return LLMRequestFailure(providerName, std::move(message), kind, retryable, statusCode,
                             retryAfterSeconds(retryAfterHeader), std::move(excerpt));
}

std::optional<double> LLMTransport::retryAfterSeconds(const std::optional<std::string>& headerValue) const {
    if (!headerValue) {
        return std::nullopt;
    }
    const std::string value = trimmed(*headerValue);
    if (value.empty()) {
        return std::nullopt;
    }
    // The provider did ask for a pause; one it states badly is still honoured,
    // with the longest wait the route chain accepts.
    const auto parsed = HttpRetryAfter::parse(value);
    if (!parsed) {
        return maximumRetryAfterSeconds;
    }
    if (parsed->seconds) {
        const double seconds = *parsed->seconds;
        // NaN has to be caught here: it is neither below nor above zero, so the return below would
        // turn it into no wait at all.
        if (!std::isfinite(seconds) || seconds < 0) {
            return maximumRetryAfterSeconds;
        }
        // For example, 120 stays 120, 900 becomes 300 and 0 stays 0, which is a stated wait of
        // zero and differs from the empty result for a missing header.
        return seconds > 0 ? std::min(seconds, maximumRetryAfterSeconds) : 0.0;
    }
    // A date 40 seconds ahead gives 40 and one 600 seconds ahead gives 300. A past date gives a
    // negative delay and is clamped to 0, unlike a negative number of seconds, which counts as the
    // maximum.
    const double untilDate = parsed->delay(m_now()).count();
    return std::clamp(untilDate, 0.0, maximumRetryAfterSeconds);
}

bool LLMTransport::shouldRetryWithoutResponseFormat(int statusCode, std::string_view body) {
    if (statusCode != 400 && statusCode != 404 && statusCode != 415 && statusCode != 422) {
        return false;
    }
    if (body.empty()) {
        return false;
    }
    const std::string lowered = lowercased(body);
    // One sign anywhere in the body is enough, so a 422 that merely mentions "Schema" also counts
    // as a rejection.
    return std::any_of(responseFormatRejectionSigns.begin(), responseFormatRejectionSigns.end(),
                       [&](std::string_view sign) { return lowered.find(sign) != std::string::npos; });
}

std::string LLMTransport::replyText(std::string_view bytes) {
    return isValidUTF8(bytes) ? std::string(bytes) : repairUTF8(bytes);
}

} // namespace vellicor
