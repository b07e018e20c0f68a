#pragma once

#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Domain/LLMTextResponse.h"
#include "Domain/ProviderModelOption.h"

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class HttpClient;
struct HttpRequest;
struct HttpResponse;
struct LLMProfile;

// The client of the ChatGPT subscription's model API (OpenAI's public API,
// version 1), used with the access token of a signed-in account, or one the
// user pasted, instead of an API key: the subscription's model list and
// streamed responses. Keeps no state besides its transport and address, so
// one may be made per call and used from any number of threads at once.
// Tokens go only to the configured https address, never after a redirect;
// a token that fails the check never leaves the machine. Nothing of a
// request or reply is logged.
class ChatGPTSubscriptionService {
public:
    // OpenAI's API secret keys begin so; such a value is a key, not a token.
    static constexpr std::string_view apiKeyPrefix = "sk-";
    // Longest access token accepted, in user-perceived characters.
    static constexpr std::size_t maximumAccessTokenLength = 16384;
    // The API's base address; the paths "models" and "responses" lie below it.
    static constexpr std::string_view defaultEndpoint = ChatGPTOAuthEndpoints::defaultAPIResource;

    // Throws AppError::configuration "ChatGPT 订阅服务地址无效。" when
    // `endpoint` is not an https address (tests pass a loopback one).
    explicit ChatGPTSubscriptionService(std::shared_ptr<HttpClient> session,
                                        std::string endpoint = std::string(defaultEndpoint));

    // The token trimmed of white space and line breaks. Throws
    // AppError::configuration "请输入 Sign in with ChatGPT 授权产生的 Access
    // Token。" when it is then empty, longer than the limit, has white space
    // or a line break inside, or begins with the API-key prefix. Pure; the
    // message never quotes the token.
    static std::string validatedAccessToken(std::string_view token);

    // The models the subscription offers for listing ("visibility" exactly
    // "list", non-empty slug), in reply order, duplicates kept; only id and
    // display name are filled. Blocks. Throws the token check's
    // AppError::configuration before anything is sent; LLMRequestFailure
    // for a refused reply (see validateHTTP) or "此账户暂未返回可用的订阅模型。"
    // when none remains, or "订阅服务返回的模型列表无法解析。" for a reply
    // without "models" or a model without "slug", "display_name" or
    // "visibility"; the transport's HttpError; CancellationError when stopped.
    std::vector<ProviderModelOption> models(std::string_view accessToken, std::stop_token stop = {}) const;

    // Sends one request to the responses endpoint (streamed, not stored by
    // the service) and reads the event stream until the response completes:
    // `instructions` as the system instructions, then one user message of
    // `text` and one image part per entry of `images` (complete image
    // addresses, such as PNG data addresses, sent as they are). The model
    // is the profile's, exactly as stored; temperature and token limit are
    // not sent. Blocks; returns as soon as the completed event is read.
    //
    // Throws LLMRequestFailure (provider "ChatGPT 订阅账户"): "请先获取并选择
    // 此订阅账户可用的模型。" for a blank model (nothing sent); the reply
    // check's failures; the stream interpreter's failures (see
    // ChatGPTResponseStream); "订阅模型响应在完成前中断，请重试。" (retryable)
    // when the stream ends before its completed event, an unfinished last
    // event and "[DONE]" included. Throws AppError::configuration for a
    // malformed token (nothing sent); AppError::llm "订阅流事件过大。" or
    // "订阅流编码无效。" for a line over 2,000,000 bytes or not UTF-8;
    // LLMRequestFailure "订阅模型返回了无法解析的流事件。" for a payload that
    // is not JSON; the transport's
    // HttpError; CancellationError when `stop` is triggered, also mid-stream.
    LLMTextResponse request(const LLMProfile& profile, std::string_view accessToken,
                            const std::string& instructions, const std::string& text,
                            const std::vector<std::string>& images, std::stop_token stop = {}) const;

private:
    // A GET of `path` below the endpoint with "Authorization: Bearer" and
    // the checked token, a 60-second timeout and no redirects. Throws the
    // token check's error.
    HttpRequest authorizedRequest(std::string_view path, std::string_view token) const;

    // Passes a 2xx reply. Otherwise throws LLMRequestFailure with the status
    // and no excerpt: 401 and 403 kind authentication ("ChatGPT 授权已失效或
    // 未获订阅用量授权，请重新登录；使用手动 Token 时请更新 Token。"), 429
    // rateLimited and 500 and above server (both retryable), any other
    // status server, not retryable ("订阅服务请求失败（<status>）。"); no
    // status at all is "订阅服务未返回有效响应。", invalidResponse. The body
    // is not read.
    static void validateHTTP(const HttpResponse& response);

    std::shared_ptr<HttpClient> m_session;
    std::string m_endpoint; // without a trailing "/"
};

} // namespace vellicor
