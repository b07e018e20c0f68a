/*
 * Posts one feedback payload as JSON and returns the service's receipt, or throws an AppError that
 * says which stage failed. submit resolves the base address, encodes the body, sends it and then
 * judges the status before the content. For a refused submission the two helper functions pick the
 * most telling text out of the reply.
 */
#include "Cloud/FeedbackService.h"

#include "Cloud/CloudHTTP.h"
#include "Cloud/CloudServiceAddress.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"
#include "Platform/ServerTextExcerpt.h"
#include "Platform/UnicodeText.h"

namespace vellicor {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t feedbackReplyLimit = 1024 * 1024;

// The failure body's required text "message", when the body is one.
std::optional<std::string> feedbackFailureMessage(const std::string& body) {
    // A body that is not JSON, such as an HTML error page, and JSON without a text "message" both
    // come back as nothing, so reading a failure never replaces it with a decoding error.
    const auto parsed = parseJSON(body);
    if (!parsed) {
        return std::nullopt;
    }
    try {
        return jsonRequired<std::string>(*parsed, "message");
    } catch (const JSONDecodeError&) {
        return std::nullopt;
    }
}

std::string feedbackFailureDetail(const std::string& body) {
    // An absent message becomes empty text here and is dropped together with a blank one, so the
    // reply body itself is tried next and the fixed sentence last.
    if (auto message = trimmedOrNil(serverTextExcerpt(feedbackFailureMessage(body).value_or("")))) {
        return *message;
    }
    if (auto text = trimmedOrNil(serverTextExcerpt(body))) {
        return *text;
    }
    return "请求未成功。";
}

} // namespace

FeedbackService::FeedbackService(std::shared_ptr<HttpClient> session, std::optional<std::string> baseURL)
    : m_session(std::move(session))
    , m_baseURL(std::move(baseURL)) {}

FeedbackSubmissionResponse FeedbackService::submit(const FeedbackSubmissionPayload& payload,
                                                   std::stop_token stop) const {
    const auto address = m_baseURL ? CloudServiceAddress::parse(*m_baseURL) : std::nullopt;
    if (!address) {
        throw AppError::configuration("反馈服务尚未配置。");
    }
    HttpRequest request;
    request.method = "POST";
    request.url = address->url("v1/feedback");
    request.connectTimeout = 60s;
    request.idleTimeout = 60s;
    request.maximumBodySize = feedbackReplyLimit;
    request.headers.set("Content-Type", "application/json");
    // Encoded before the send, so a text that is not valid UTF-8 throws with nothing posted.
    request.body = HttpBytesBody{cloudRequestJSON(toJSON(payload)), "application/json"};

    const auto response = m_session->send(request, stop);
    if (!isHTTPStatus(response.statusCode)) {
        throw AppError::network("反馈服务没有返回有效响应。");
    }
    if (response.isSuccess()) {
        if (auto receipt = decodeJSON<FeedbackSubmissionResponse>(response.body)) {
            return *receipt;
        }
        throw AppError::network("反馈服务返回了无法识别的响应。");
    }
    throw AppError::network("反馈提交失败（" + std::to_string(response.statusCode) + "）：" +
                            feedbackFailureDetail(response.body));
}

} // namespace vellicor
