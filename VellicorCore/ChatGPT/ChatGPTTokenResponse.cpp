/*
 * Fills a token reply from JSON key by key; access token, type and lifetime must be present. A
 * throw midway leaves the fields read before it already overwritten.
 */
#include "ChatGPT/ChatGPTTokenResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ChatGPTTokenResponse& response) {
    response.accessToken = jsonRequired<std::string>(json, "access_token");
    response.refreshToken = jsonOptional<std::string>(json, "refresh_token");
    response.idToken = jsonOptional<std::string>(json, "id_token");
    response.tokenType = jsonRequired<std::string>(json, "token_type");
    response.expiresIn = jsonRequired<double>(json, "expires_in");
    response.scope = jsonOptional<std::string>(json, "scope");
}

} // namespace vellicor
