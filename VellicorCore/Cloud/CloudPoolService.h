#pragma once

#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Cloud/CloudPoolSnapshot.h"
#include "Cloud/SnakeCaseKeys.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class HttpClient;

// The client of the cloud model gateway's pool request (under "v1/llm/").
// Every request carries the authorisation context's three values. Unlike
// the account API, a 401 here is reported like any other status and leaves
// the session alone. Holds no mutable state; calls may run on several
// threads at once; each blocks until its reply.
class CloudPoolService {
public:
    explicit CloudPoolService(std::shared_ptr<HttpClient> session);

    // The pool of the signed-in account: GET "pool".
    CloudPoolSnapshot snapshot(const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                               std::stop_token stop = {}) const;

    // One gateway request: `path` below "v1/llm/", an optional JSON body.
    // The 2xx reply is decoded as T after its snake-case keys are converted
    // (AppError::llm "云端模型服务返回的数据无法读取，请稍后再试。" when it
    // does not decode, an empty body included).
    // Throws AppError::configuration "尚未配置云端模型服务地址。" for an
    // unusable base address, AppError::llm "云端模型服务未返回有效响应。" for a
    // reply that is not HTTP, "云端模型服务暂不可用。" for 404, the service's
    // "detail" or "message" text (or the first validation entry's "msg"), else
    // "云端模型请求失败（<status>）。" for any other status; the transport's
    // HttpError; CancellationError when stopped.
    template <class T>
    T request(std::string_view path, std::string_view method, const std::optional<std::string>& body,
              const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
              std::stop_token stop = {}) const {
        return decodeSnakeCaseReplyOr<T>(requestBody(path, method, body, baseURL, auth, stop),
                                         AppError::llm("云端模型服务返回的数据无法读取，请稍后再试。"));
    }

private:
    // The body of a 2xx reply; throws as `request` describes.
    std::string requestBody(std::string_view path, std::string_view method,
                            const std::optional<std::string>& body, const std::string& baseURL,
                            const CloudLLMAuthorizationContext& auth, std::stop_token stop) const;

    std::shared_ptr<HttpClient> m_session;
};

} // namespace vellicor
