#pragma once

#include "ChatGPT/ChatGPTOAuthAttempt.h"
#include "ChatGPT/ChatGPTTokenResponse.h"
#include "Platform/Clock.h"
#include "Platform/HttpRequest.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class HttpClient;

// The wire side of the ChatGPT sign-in: OAuth 2.0 authorization code with
// PKCE against the ChatGPT issuer, redirected to a loopback address (RFC 6749,
// 7636, 8252). Keeps no state;
// every function may run on any thread at the same time as the others.
// Nothing here ever logs a value or puts one into a message.
class ChatGPTOAuth {
public:
    ChatGPTOAuth() = delete;

    // The client asked for when the caller names none; the issuer then
    // registers a client of its own for the account and sends its id back.
    static constexpr std::string_view defaultClientID = "dynamic_agent_client";
    static constexpr std::string_view scope =
        "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";
    // Sent as "agent_name_hint" with the default client: the name the
    // issuer's consent page shows.
    static constexpr std::string_view agentNameHint = "Mosswick";
    // Scopes a grant must carry before the subscription may be used.
    static constexpr std::string_view directUseScope = "chatgpt.tokens.use.direct";
    static constexpr std::string_view invokeScope = "resource.invoke";

    // 32 secure random bytes in base64url without padding: always 43
    // characters of A-Z a-z 0-9 "-" "_". Throws AppError::configuration
    // "无法创建安全登录请求，请重试。" when the generator fails.
    static std::string random();

    // The PKCE S256 challenge of a verifier: base64url of its SHA-256 digest,
    // without padding (43 characters).
    static std::string codeChallenge(std::string_view verifier);

    // A new attempt for `clientID` (the default client when none), drawing
    // state, nonce and verifier in that order. Throws as random() does.
    static ChatGPTOAuthAttempt makeAttempt(const std::optional<std::string>& clientID, std::string hostID,
                                           std::string redirectURI);

    // A form POST to `url`: "Content-Type: application/x-www-form-urlencoded",
    // the fields sorted by name, names and values with every byte but
    // A-Z a-z 0-9 "-" "." "_" "~" written as %XX (a space is %20), joined
    // with "&". Waits at most 30 seconds; never follows a redirect (the body
    // carries credentials).
    static HttpRequest formRequest(const std::string& url, const std::map<std::string, std::string>& fields);

    // Posts `fields` to the token endpoint once and reads the grant. Blocks.
    // Throws AppError::configuration "ChatGPT 授权交换或续期失败，请重试；若授权
    // 已失效，请重新登录。" for any status but 200 (the body is not read),
    // "ChatGPT 返回的授权无效，请重新登录。" for a token type other than bearer
    // or a lifetime that is not positive, the access-token check's error of
    // ChatGPTSubscriptionService::validatedAccessToken; JSONDecodeError for a
    // reply that does not decode; the transport's HttpError;
    // CancellationError when stopped.
    static ChatGPTTokenResponse tokens(HttpClient& session, const std::string& tokenEndpoint,
                                       const std::map<std::string, std::string>& fields,
                                       std::stop_token stop = {});
};

} // namespace vellicor
