#pragma once

#include "ChatGPT/ChatGPTCallbackGrant.h"

#include <string>
#include <string_view>

namespace vellicor {

struct ChatGPTOAuthEndpoints;

// One browser sign-in: what the authorization address carries and what the
// callback must bring back. Made by ChatGPTOAuth::makeAttempt when the
// loopback listener is ready; lives in memory only. The three random values
// are secrets of this sign-in and never appear in a message. A plain value.
struct ChatGPTOAuthAttempt {
    std::string clientID;    // the client asked for, or ChatGPTOAuth::defaultClientID
    std::string hostID;      // the installation's "urn:uuid:..." host identifier
    std::string redirectURI; // "http://127.0.0.1:<port>/auth/callback"
    std::string state;       // echoed by the issuer
    std::string nonce;       // expected inside the ID token
    std::string verifier;    // the PKCE code verifier

    // The address the browser opens: the issuer's authorization endpoint with
    // the sign-in parameters sorted by name, each percent-encoded as a query
    // component (spaces as %20; ":" and "/" kept).
    std::string authorizationURL(const ChatGPTOAuthEndpoints& endpoints) const;

    // Checks the address the browser was sent back to and returns the code
    // and the client it belongs to. Throws AppError::configuration: "登录回调
    // 校验失败，请重新登录。" for another address, no query, a repeated
    // parameter or a missing or wrong state (tested first); "ChatGPT 登录未完成
    // 或授权被拒绝，请重试并允许使用订阅额度。" when the issuer sent "error";
    // "ChatGPT 未返回有效的账户授权，请重新登录。" without a usable client or
    // code. Pure.
    ChatGPTCallbackGrant callback(std::string_view url) const;

    bool operator==(const ChatGPTOAuthAttempt&) const = default;
};

} // namespace vellicor
