/*
 * Converts the token record to and from JSON; AccountService decodes sign-in and refresh replies
 * with it and stores the encoded form in the keyring.
 */
#include "Cloud/AccountTokens.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AccountTokens& tokens) {
    json = Json::object();
    json["accessToken"] = tokens.accessToken;
    json["refreshToken"] = tokens.refreshToken;
    json["expiresIn"] = tokens.expiresIn;
    json["account"] = toJSON(tokens.account);
}

void from_json(const Json& json, AccountTokens& tokens) {
    // A read that throws leaves `tokens` untouched, because the result replaces it only after all
    // four succeed.
    AccountTokens result;
    result.accessToken = jsonRequired<std::string>(json, "accessToken");
    result.refreshToken = jsonRequired<std::string>(json, "refreshToken");
    result.expiresIn = jsonRequired<std::int64_t>(json, "expiresIn");
    result.account = jsonRequired<AccountSnapshot>(json, "account");
    tokens = std::move(result);
}

} // namespace vellicor
