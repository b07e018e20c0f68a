/*
 * Converts the account record to and from a JSON object, using the same three keys in both
 * directions.
 */
#include "Cloud/AccountSnapshot.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AccountSnapshot& account) {
    json = Json::object();
    json["id"] = account.id;
    json["email"] = account.email;
    json["status"] = account.status;
}

void from_json(const Json& json, AccountSnapshot& account) {
    // Filled aside and moved in last, so a throwing read leaves `account` unchanged.
    AccountSnapshot result;
    result.id = jsonRequired<std::string>(json, "id");
    result.email = jsonRequired<std::string>(json, "email");
    result.status = jsonRequired<std::string>(json, "status");
    account = std::move(result);
}

} // namespace vellicor
