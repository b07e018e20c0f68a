/*
 * Talks to the subscription's model API over a shared transport: one call lists the models, the
 * other sends a prompt and reads the streamed answer. Both build their request through
 * authorizedRequest, which checks the token first, and both pass the reply through validateHTTP.
 * For an answer, bytes flow from the transport into ChatGPTSSEFrames, which yields payloads, and
 * on into ChatGPTResponseStream, which yields the result. Those two objects are made anew for each
 * call, so concurrent calls do not mix their streams.
 */
#include "ChatGPT/ChatGPTSubscriptionService.h"

#include "ChatGPT/ChatGPTResponseStream.h"
#include "ChatGPT/ChatGPTSSEFrames.h"
#include "Domain/LLMProfile.h"
#include "Domain/LLMRequestFailure.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <chrono>
#include <cstdint>

namespace vellicor {

namespace {

using namespace std::chrono_literals;

// A model list is a few kilobytes.
constexpr std::uint64_t modelListReplyLimit = 16 * 1024 * 1024;
// One streamed answer repeats its text a few times (deltas, done events, the
// completed response); a stream far beyond this is no answer.
constexpr std::uint64_t responseStreamLimit = 64 * 1024 * 1024;

LLMRequestFailure subscriptionFailure(std::string message, LLMErrorKind kind, bool retryable,
                                      std::optional<int> status = std::nullopt) {
    return {LLMProvider::chatGPTSubscription().displayName(), std::move(message), kind, retryable, status};
}

Json responsesRequestBody(const std::string& model, const std::string& instructions, const std::string& text,
                          const std::vector<std::string>& images) {
    Json content = Json::array();
    content.push_back({{"type", "input_text"}, {"text", text}});
    for (const auto& image : images) {
        content.push_back({{"type", "input_image"}, {"image_url", image}});
    }
    return {
        {"model", model},
        {"instructions", instructions},
        {"input", Json::array({Json{{"role", "user"}, {"content", std::move(content)}}})},
        {"store", false},
        {"stream", true},
    };
}

ProviderModelOption listedModel(const Json& model) {
    return {jsonRequired<std::string>(model, "slug"), jsonRequired<std::string>(model, "display_name"),
            std::nullopt, std::nullopt};
}

} // namespace

ChatGPTSubscriptionService::ChatGPTSubscriptionService(std::shared_ptr<HttpClient> session,
                                                       std::string endpoint)
    : m_session(std::move(session))
    , m_endpoint(std::move(endpoint)) {
    const auto address = URLComponents::parse(m_endpoint);
    if (!address || address->scheme != "https" || address->normalizedHost().empty() || address->query ||
        address->fragment) {
        throw AppError::configuration("ChatGPT 订阅服务地址无效。");
    }
    while (m_endpoint.ends_with('/')) {
        m_endpoint.pop_back();
    }
}

std::string ChatGPTSubscriptionService::validatedAccessToken(std::string_view token) {
    std::string result = trimmed(token);
    // Counting characters is needed only when the bytes could exceed the
    // limit: a character is at least one byte.
    const bool tooLong =
        result.size() > maximumAccessTokenLength && graphemeCount(result) > maximumAccessTokenLength;
    // The trimmed text is tested, so a line break at the end of a pasted token does no harm, while
    // one in the middle is refused before it can reach the Authorization header.
    if (result.empty() || tooLong || containsWhitespace(result) || result.starts_with(apiKeyPrefix)) {
        throw AppError::configuration("请输入 Sign in with ChatGPT 授权产生的 Access Token。");
    }
    return result;
}

HttpRequest ChatGPTSubscriptionService::authorizedRequest(std::string_view path,
                                                          std::string_view token) const {
    const std::string checked = validatedAccessToken(token);
    HttpRequest request;
    request.url = m_endpoint + "/" + std::string(path);
    request.headers.set("Authorization", "Bearer " + checked);
    // Starting values: models replaces both timeouts with 30 seconds and request with 180.
    request.connectTimeout = 60s;
    request.idleTimeout = 60s;
    // Keeps the bearer token from being carried on to another address. A 302 therefore comes back
    // as the reply itself, and validateHTTP reports it as a server failure that is not retryable.
    request.followRedirects = false;
    return request;
}

void ChatGPTSubscriptionService::validateHTTP(const HttpResponse& response) {
    const int status = response.statusCode;
    if (status <= 0) {
        throw subscriptionFailure("订阅服务未返回有效响应。", LLMErrorKind::invalidResponse, false);
    }
    if (status >= 200 && status <= 299) {
        return;
    }
    if (status == 401 || status == 403) {
        throw subscriptionFailure(
            "ChatGPT 授权已失效或未获订阅用量授权，请重新登录；使用手动 Token 时请更新 Token。",
            LLMErrorKind::authentication, false, status);
    }
    std::string message = "订阅服务请求失败（" + std::to_string(status) + "）。";
    if (status == 429) {
        throw subscriptionFailure(std::move(message), LLMErrorKind::rateLimited, true, status);
    }
    // Retrying is offered from 500 up: 503 may be tried again, 404 may not.
    throw subscriptionFailure(std::move(message), LLMErrorKind::server, status >= 500, status);
}

std::vector<ProviderModelOption> ChatGPTSubscriptionService::models(std::string_view accessToken,
                                                                    std::stop_token stop) const {
    HttpRequest request = authorizedRequest("models", accessToken);
    request.connectTimeout = 30s;
    request.idleTimeout = 30s;
    request.maximumBodySize = modelListReplyLimit;
    const HttpResponse response = m_session->send(request, std::move(stop));
    validateHTTP(response);

    // Every model must decode before any is taken: a malformed entry fails
    // the whole reply, with words a banner can show.
    std::vector<ProviderModelOption> options;
    try {
        const auto listing = parseJSON(response.body);
        if (!listing) {
            throw JSONDecodeError("not JSON");
        }
        const auto entries = jsonRequired<std::vector<Json>>(*listing, "models");
        for (const auto& entry : entries) {
            ProviderModelOption option = listedModel(entry);
            const auto visibility = jsonRequired<std::string>(entry, "visibility");
            // Entries are filtered only after their keys were read, so a hidden model without a
            // display name still fails the whole list.
            if (visibility == "list" && !option.id.empty()) {
                options.push_back(std::move(option));
            }
        }
    } catch (const JSONDecodeError&) {
        // The status passed the check above, so it is success, such as 200; the failure lies in
        // the body.
        throw subscriptionFailure("订阅服务返回的模型列表无法解析。", LLMErrorKind::invalidResponse, false,
                                  response.statusCode);
    }
    // Reached both for an empty "models" array and when the filter dropped each entry.
    if (options.empty()) {
        throw subscriptionFailure("此账户暂未返回可用的订阅模型。", LLMErrorKind::invalidResponse, false);
    }
    return options;
}

LLMTextResponse ChatGPTSubscriptionService::request(const LLMProfile& profile, std::string_view accessToken,
                                                    const std::string& instructions, const std::string& text,
                                                    const std::vector<std::string>& images,
                                                    std::stop_token stop) const {
    // Comes before the token check, so with both a blank model and a bad token the user is told
    // about the model.
    if (isBlank(profile.model)) {
        throw subscriptionFailure("请先获取并选择此订阅账户可用的模型。", LLMErrorKind::invalidResponse,
                                  false);
    }
    HttpRequest request = authorizedRequest("responses", accessToken);
    request.method = "POST";
    request.connectTimeout = 180s;
    request.idleTimeout = 180s;
    request.maximumBodySize = responseStreamLimit;
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Accept", "text/event-stream");
    // Text that is not UTF-8 cannot be JSON; it is repaired rather than
    // failing the request.
    request.body = httpJSONBody(responsesRequestBody(profile.model, instructions, text, images)
                                    .dump(-1, ' ', false, Json::error_handler_t::replace));

    // These live outside the callback because one line or event may be spread over several calls
    // of it.
    ChatGPTSSEFrames frames;
    ChatGPTResponseStream events;
    std::optional<LLMTextResponse> completed;
    const HttpResponse response = m_session->stream(
        request,
        [&](std::string_view bytes) {
            while (!bytes.empty()) {
                // Asked again for each line, so a cancel need not wait until a large block of
                // bytes is used up.
                if (stop.stop_requested()) {
                    throw CancellationError();
                }
                const auto lineEnd = bytes.find('\n');
                if (lineEnd == std::string_view::npos) {
                    // No line feed yet: from "data: x\n\nda" the first two rounds finish an event,
                    // and "da" waits here for the next call.
                    frames.append(bytes);
                    break;
                }
                // The slice may be empty, either for a blank line or when the line's bytes all
                // came in an earlier call. consumeLine must still run, as it is what ends the
                // line.
                frames.append(bytes.substr(0, lineEnd));
                bytes.remove_prefix(lineEnd + 1);
                if (auto payload = frames.consumeLine()) {
                    // Only broken JSON is reworded here; the failures consume raises for error
                    // events pass through with their own message and kind.
                    try {
                        completed = events.consume(*payload, profile.model);
                    } catch (const JSONDecodeError&) {
                        throw subscriptionFailure("订阅模型返回了无法解析的流事件。",
                                                  LLMErrorKind::invalidResponse, false);
                    }
                    // Stopping also protects the answer: for a later payload such as "[DONE]"
                    // consume returns nothing, and the assignment above would wipe the result.
                    if (completed) {
                        return HttpStreamAction::stop; // the rest of the stream is not read
                    }
                }
            }
            return HttpStreamAction::proceed;
        },
        stop);
    // The status is at hand only once streaming has ended. It is checked before the result is
    // returned, so an answer under a refused status is not handed out.
    validateHTTP(response);
    if (completed) {
        return std::move(*completed);
    }
    // Whatever is left unfinished (a last event without its blank line, a
    // lone "[DONE]") may be cut off anywhere: the answer is incomplete.
    throw subscriptionFailure("订阅模型响应在完成前中断，请重试。", LLMErrorKind::invalidResponse, true);
}

} // namespace vellicor
