#pragma once

#include "Domain/LLMRequestFailure.h"
#include "LLM/LLMRequestRetryPolicy.h"
#include "Platform/Clock.h"
#include "Platform/HttpRequest.h"
#include "Platform/HttpResponse.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class HttpClient;
class HttpError;

// The one transport of every model provider client, and the classification
// of what went wrong into an LLMRequestFailure that reads the same for every
// provider. One exchange per call: it never waits, repeats or logs (the
// route chain decides about repeating). Immutable after construction, so a
// copy may be used from any number of threads at once.
class LLMTransport {
public:
    static constexpr std::chrono::seconds defaultRequestTimeout{90};
    // A longer, or unreadable, wait asked for by a provider counts as this.
    static constexpr double maximumRetryAfterSeconds = 300;
    // Replies are a few kilobytes of JSON; anything near this is not one.
    static constexpr std::uint64_t maximumReplyBytes = 16 * 1024 * 1024;

    // `now` dates "Retry-After" values given as HTTP dates; `requestTimeout`
    // is the connect and idle timeout of every request made by jsonPost().
    explicit LLMTransport(std::shared_ptr<HttpClient> session, NowFunction now = systemNow(),
                          LLMRequestRetryPolicy retryPolicy = LLMRequestRetryPolicy::defaultPolicy(),
                          std::chrono::milliseconds requestTimeout = defaultRequestTimeout);

    // A POST to `url` with "Content-Type: application/json", the request
    // timeout, the reply size limit and no redirects (a credential must
    // never follow one). The caller adds the body and its own headers.
    HttpRequest jsonPost(std::string url) const;

    // Sets the credential header `name: value` on a request prepared by
    // jsonPost(). Throws AppError::configuration, and sets nothing, when the
    // request's address does not meet the model library's base-address rule
    // (https, or plain http only to this machine), so a key never travels in
    // the clear.
    static void attachCredential(HttpRequest& request, std::string_view name, std::string value);

    // Sends the request as it is and returns the reply, whatever its status.
    // Throws the LLMRequestFailure of failureFromNetworkError() for a
    // transport failure, an `invalidResponse` failure "模型接口未返回有效 HTTP
    // 响应。" when the answer has no HTTP status, CancellationError when
    // `stop` is triggered, and any other error of the HTTP client unchanged.
    HttpResponse performDataRequest(const HttpRequest& request, const std::string& providerName,
                                    std::stop_token stop = {}) const;

    // Kind `network`; retryable when the policy lists the error's kind. The
    // message is the provider's name, " 连接不稳定：" and what happened.
    LLMRequestFailure failureFromNetworkError(const HttpError& error, const std::string& providerName) const;

    // The failure of a reply outside 200 to 299: kind and retryable flag by
    // status (and, for 400, 415 and 422, by whether the body rejects the
    // response format), the "Retry-After" wait, the status, and the
    // sanitised excerpt of the body, which is also all of the body the
    // message quotes. `body` is the reply's bytes: one that is not UTF-8 is
    // quoted nowhere.
    LLMRequestFailure failureFromHTTPResponse(const std::string& providerName, int statusCode,
                                              std::string_view body,
                                              const std::optional<std::string>& retryAfterHeader) const;

    // Seconds to wait from a "Retry-After" value: nothing when absent or
    // blank; a number of seconds or the time until an HTTP date (0 when
    // past), at most maximumRetryAfterSeconds; any other value (negative,
    // not finite, not a number or date) counts as maximumRetryAfterSeconds.
    std::optional<double> retryAfterSeconds(const std::optional<std::string>& headerValue) const;

    // Whether an error reply says the provider rejects the JSON response
    // format: status 400, 404, 415 or 422 and a body naming it.
    static bool shouldRetryWithoutResponseFormat(int statusCode, std::string_view body);

    // A reply body as text, the one reading of every model reply: the bytes
    // when they are well-formed UTF-8, else the bytes with every ill-formed
    // sequence replaced by U+FFFD, so a stray byte never costs the answer.
    static std::string replyText(std::string_view bytes);

    const LLMRequestRetryPolicy& retryPolicy() const { return m_retryPolicy; }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }

private:
    std::shared_ptr<HttpClient> m_session;
    NowFunction m_now;
    LLMRequestRetryPolicy m_retryPolicy;
    std::chrono::milliseconds m_requestTimeout;
};

} // namespace vellicor
