/*
 * Turns one gateway call into an HTTP exchange and sorts the outcome into a reply body or an
 * AppError. The public calls funnel into requestBody, which checks the base address, builds the
 * request, sends it and judges the status; the header's template then decodes the body it hands
 * back. The session pointer is the one thing held between calls.
 */
#include "Cloud/CloudPoolService.h"

#include "Cloud/CloudHTTP.h"
#include "Cloud/CloudServiceAddress.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequest.h"

namespace vellicor {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t poolReplyLimit = 8 * 1024 * 1024;

} // namespace

CloudPoolService::CloudPoolService(std::shared_ptr<HttpClient> session)
    : m_session(std::move(session)) {}

CloudPoolSnapshot CloudPoolService::snapshot(const std::string& baseURL,
                                             const CloudLLMAuthorizationContext& auth,
                                             std::stop_token stop) const {
    return request<CloudPoolSnapshot>("pool", "GET", std::nullopt, baseURL, auth, stop);
}

std::string CloudPoolService::requestBody(std::string_view path, std::string_view method,
                                          const std::optional<std::string>& body, const std::string& baseURL,
                                          const CloudLLMAuthorizationContext& auth,
                                          std::stop_token stop) const {
    const auto address = CloudServiceAddress::parse(baseURL);
    // Checked before the request is built, so with an unusable base nothing is sent and the
    // authorisation values are not even copied into headers.
    if (!address) {
        throw AppError::configuration("尚未配置云端模型服务地址。");
    }
    HttpRequest httpRequest;
    httpRequest.method = std::string(method);
    // The gateway paths are the program's own texts ("pool"), joined as written.
    httpRequest.url = address->url("v1/llm/" + std::string(path));
    httpRequest.connectTimeout = 30s;
    httpRequest.idleTimeout = 30s;
    httpRequest.maximumBodySize = poolReplyLimit;
    httpRequest.headers.set("Content-Type", "application/json");
    auth.applyTo(httpRequest.headers);
    if (body) {
        httpRequest.body = HttpBytesBody{*body, "application/json"};
    }

    auto response = m_session->send(httpRequest, stop);
    // Ruled out first, because the tests below read the number as an HTTP status.
    if (!isHTTPStatus(response.statusCode)) {
        throw AppError::llm("云端模型服务未返回有效响应。");
    }
    if (response.isSuccess()) {
        return std::move(response.body);
    }
    // Tested ahead of the general refusal, so whatever text a 404 body carries is not shown.
    if (response.statusCode == 404) {
        throw AppError::llm("云端模型服务暂不可用。");
    }
    throw AppError::llm(cloudRefusalMessage(
        response.body, "云端模型请求失败（" + std::to_string(response.statusCode) + "）。", true));
}

} // namespace vellicor
