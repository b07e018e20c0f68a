/*
 * Creates the random values of a sign-in attempt and trades form fields for a token grant. tokens
 * builds its POST with formRequest, sends it once and then checks the reply in stages: status,
 * strict JSON, token type and lifetime, and last the access token. A failure at one stage throws
 * before the next, so a returned grant has passed them all.
 */
#include "ChatGPT/ChatGPTOAuth.h"

#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Platform/AppError.h"
#include "Platform/Base64.h"
#include "Platform/Crypto.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequestBody.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <chrono>
#include <exception>
#include <vector>

namespace vellicor {

namespace {

using namespace std::chrono_literals;

// A token reply is a few kilobytes; more is not a reply of the issuer.
constexpr std::uint64_t tokenReplyLimit = 1024 * 1024;

} // namespace

std::string ChatGPTOAuth::random() {
    std::string bytes;
    try {
        bytes = secureRandomBytes(32);
    } catch (const std::exception&) {
        throw AppError::configuration("无法创建安全登录请求，请重试。");
    }
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters.
    return base64URLEncoded(bytes);
}

std::string ChatGPTOAuth::codeChallenge(std::string_view verifier) {
    // Encodes the raw 32-byte digest; encoding its 64 hex digits instead would give 86 characters
    // and a challenge that does not match.
    return base64URLEncoded(sha256Digest(verifier));
}

ChatGPTOAuthAttempt ChatGPTOAuth::makeAttempt(const std::optional<std::string>& clientID, std::string hostID,
                                              std::string redirectURI) {
    ChatGPTOAuthAttempt attempt;
    // Only an absent id selects the default; an empty string that is present is kept as it is.
    attempt.clientID = clientID.value_or(std::string(defaultClientID));
    attempt.hostID = std::move(hostID);
    attempt.redirectURI = std::move(redirectURI);
    attempt.state = random();
    attempt.nonce = random();
    attempt.verifier = random();
    return attempt;
}

HttpRequest ChatGPTOAuth::formRequest(const std::string& url,
                                      const std::map<std::string, std::string>& fields) {
    std::vector<HttpFormField> ordered; // a std::map iterates in ascending byte order of the names
    ordered.reserve(fields.size());
    for (const auto& [name, value] : fields) {
        ordered.push_back({name, value});
    }
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = HttpBytesBody{formURLEncoded(ordered), "application/x-www-form-urlencoded"};
    request.connectTimeout = 30s;
    request.idleTimeout = 30s;
    request.followRedirects = false;
    return request;
}

ChatGPTTokenResponse ChatGPTOAuth::tokens(HttpClient& session, const std::string& tokenEndpoint,
                                          const std::map<std::string, std::string>& fields,
                                          std::stop_token stop) {
    HttpRequest request = formRequest(tokenEndpoint, fields);
    // Set here because formRequest leaves the size of the reply open.
    request.maximumBodySize = tokenReplyLimit;
    const HttpResponse response = session.send(request, std::move(stop));
    if (response.statusCode != 200) {
        throw AppError::configuration("ChatGPT 授权交换或续期失败，请重试；若授权已失效，请重新登录。");
    }
    auto reply = decodeJSONStrict<ChatGPTTokenResponse>(response.body);
    // "Bearer" and "bearer" both pass. The negated comparison refuses zero and negative lifetimes,
    // and would refuse a NaN too, which "<= 0" would let through.
    if (lowercased(reply.tokenType) != "bearer" || !(reply.expiresIn > 0)) {
        throw AppError::configuration("ChatGPT 返回的授权无效，请重新登录。");
    }
    // Checked only; the reply keeps the token exactly as the issuer wrote it.
    (void)ChatGPTSubscriptionService::validatedAccessToken(reply.accessToken);
    return reply;
}

} // namespace vellicor
