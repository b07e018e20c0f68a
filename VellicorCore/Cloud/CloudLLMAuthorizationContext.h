#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

class HttpHeaders;

// The three values every request of the cloud model gateway and of the
// tracking API carries: the signed-in account's access grant (a bearer
// token), this installation's device identifier and the application version.
// Built by AccountService::cloudAuthorization().
//
// Its text form is the API key of a cloud model route: the compact JSON
// object {"access_grant", "device_id", "app_version"}, keys exactly so
// (no key conversion), member order not significant. The access grant is a
// secret: the text form is never logged or shown.
struct CloudLLMAuthorizationContext {
    std::string accessGrant; // "access_grant"; sent as "Authorization: Bearer <accessGrant>"
    std::string deviceID;    // "device_id"; sent as "X-Mosswick-Device-ID"
    std::string appVersion;  // "app_version"; sent as "X-Mosswick-App-Version"

    bool operator==(const CloudLLMAuthorizationContext&) const = default;

    // True when none of the three values is blank (white space and line
    // breaks only); a context that is not usable stands for a missing sign-in.
    bool isUsable() const;

    // The JSON text form. Text that is not valid UTF-8 makes it "{}", which
    // decodes to nothing (a missing sign-in), never to a different context.
    std::string textForm() const;

    // The context of a text form; nothing when the text is not JSON, not an
    // object, or lacks one of the three text members. Extra members are
    // ignored. Never throws.
    static std::optional<CloudLLMAuthorizationContext> fromTextForm(std::string_view text);

    // The context of a cloud model route's key when it decodes and is
    // usable; nothing otherwise (the route has no sign-in). Never throws.
    static std::optional<CloudLLMAuthorizationContext> usableFromTextForm(std::string_view text);

    // Sets "Authorization", "X-Mosswick-Device-ID" and "X-Mosswick-App-Version"
    // (an empty value is sent as an empty field, not left out).
    void applyTo(HttpHeaders& headers) const;
};

// All three members are required when reading; a wrong type fails the record.
void to_json(Json& json, const CloudLLMAuthorizationContext& context);
void from_json(const Json& json, CloudLLMAuthorizationContext& context);

} // namespace vellicor
