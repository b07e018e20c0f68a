/*
 * Builds the address that opens a browser sign-in and checks the address the browser comes back
 * to, both from the same stored values. authorizationURL sends the client, redirect address and
 * state, and callback compares what returns with them, so the attempt must stay unchanged between
 * the two calls. The checks in callback run from address to parameters, state, error, client and
 * code, and the first that fails throws.
 */
#include "ChatGPT/ChatGPTOAuthAttempt.h"

#include "ChatGPT/ChatGPTOAuth.h"
#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/AppError.h"
#include "Platform/URLComponents.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

[[noreturn]] void callbackMismatch() {
    throw AppError::configuration("登录回调校验失败，请重新登录。");
}

[[noreturn]] void noUsableGrant() {
    throw AppError::configuration("ChatGPT 未返回有效的账户授权，请重新登录。");
}

} // namespace

std::string ChatGPTOAuthAttempt::authorizationURL(const ChatGPTOAuthEndpoints& endpoints) const {
    // A std::map keeps the names in ascending byte order, the order the
    // issuer's address is written in.
    std::map<std::string, std::string> parameters{
        {"client_id", clientID},
        {"code_challenge", ChatGPTOAuth::codeChallenge(verifier)},
        {"code_challenge_method", "S256"},
        {"ext_agent_host_id", hostID},
        {"nonce", nonce},
        {"redirect_uri", redirectURI},
        {"resource", endpoints.apiResource},
        {"response_type", "code"},
        {"scope", std::string(ChatGPTOAuth::scope)},
        {"state", state},
    };
    if (clientID == ChatGPTOAuth::defaultClientID) {
        parameters.emplace("agent_name_hint", ChatGPTOAuth::agentNameHint);
    }
    // encodedQuery escapes "&", "=", "+" and "#" inside names and values, so
    // no value can add a parameter of its own.
    return endpoints.authorizationEndpoint() + "?" +
           encodedQuery(
               std::vector<std::pair<std::string, std::string>>(parameters.begin(), parameters.end()));
}

ChatGPTCallbackGrant ChatGPTOAuthAttempt::callback(std::string_view url) const {
    const auto received = URLComponents::parse(url);
    const auto expected = URLComponents::parse(redirectURI);
    // The query is left out of the comparison because the answer itself arrives there. A stored
    // redirect address that does not parse is refused here too.
    if (!received || !expected || received->scheme != expected->scheme || received->host != expected->host ||
        received->port != expected->port || received->path != expected->path) {
        callbackMismatch();
    }
    const auto items = received->queryItems();
    if (!items) {
        callbackMismatch();
    }
    std::set<std::string> names;
    std::map<std::string, std::optional<std::string>> values;
    for (const auto& item : *items) {
        // Without this test emplace below would quietly keep the first of two values, as in
        // "state=a&state=b".
        if (!names.insert(item.name).second) {
            callbackMismatch(); // a repeated parameter, whatever its values
        }
        values.emplace(item.name, item.value);
    }
    const auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : it->second;
    };

    // The state comes first: an error from a stranger is no answer to us.
    if (valueOf("state") != state) {
        // A missing state lands here as well: nullopt equals no string, not even an empty one.
        callbackMismatch();
    }
    if (values.contains("error")) {
        throw AppError::configuration("ChatGPT 登录未完成或授权被拒绝，请重试并允许使用订阅额度。");
    }

    const bool askedForDefault = clientID == ChatGPTOAuth::defaultClientID;
    std::string returnedClient = valueOf("client_id").value_or("");
    if (returnedClient.empty()) {
        returnedClient = askedForDefault ? std::string() : clientID;
    }
    // Having asked as "A", a missing client_id counts as "A" and passes, while "B" fails. Having
    // asked with the default client, a missing id or the default id itself fails, and another id
    // is handed to the caller.
    if (returnedClient.empty() || returnedClient == ChatGPTOAuth::defaultClientID ||
        (!askedForDefault && returnedClient != clientID)) {
        noUsableGrant();
    }
    const std::string code = valueOf("code").value_or("");
    if (code.empty()) {
        noUsableGrant();
    }
    return {code, returnedClient};
}

} // namespace vellicor
