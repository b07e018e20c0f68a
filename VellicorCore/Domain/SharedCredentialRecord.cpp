/*
 * Converts a credential record to and from JSON; it carries the account name, not the secret
 * itself.
 */
#include "Domain/SharedCredentialRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const SharedCredentialRecord& value) {
    json = Json::object();
    // The kind becomes its bare text, not a nested object.
    json["kind"] = toJSON(value.kind);
    json["keychainAccount"] = value.keychainAccount;
    json["updatedAt"] = jsonDate(value.updatedAt);
}

void from_json(const Json& json, SharedCredentialRecord& value) {
    value.kind = jsonRequired<SharedCredentialKind>(json, "kind");
    value.keychainAccount = jsonRequired<std::string>(json, "keychainAccount");
    value.updatedAt = jsonRequiredDate(json, "updatedAt");
}

} // namespace vellicor
