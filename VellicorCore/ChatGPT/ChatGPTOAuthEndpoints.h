#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// The two outside addresses of a ChatGPT sign-in, with the issuer's fixed
// paths below them. The defaults are the real services; tests point them at
// a loopback issuer. A plain value.
struct ChatGPTOAuthEndpoints {
    static constexpr std::string_view defaultIssuer = "https://auth.openai.com";
    static constexpr std::string_view defaultAPIResource = "https://api.openai.com/v1";

    // The issuer's HTTPS origin without a trailing "/"; ID tokens must name
    // exactly this text as their issuer.
    std::string issuer = std::string(defaultIssuer);
    // The API the granted tokens are for, sent as the OAuth "resource".
    std::string apiResource = std::string(defaultAPIResource);

    std::string authorizationEndpoint() const { return issuer + "/api/accounts/authorize"; }
    std::string tokenEndpoint() const { return issuer + "/api/accounts/oauth/token"; }
    std::string keySetURL() const { return issuer + "/.well-known/jwks.json"; }
    std::string discoveryURL() const { return issuer + "/.well-known/openid-configuration"; }

    bool operator==(const ChatGPTOAuthEndpoints&) const = default;
};

} // namespace vellicor
