/*
 * Carries the cloud authorisation values between their JSON text form and the request headers.
 * Decoding and the usability test are separate steps, which usableFromTextForm joins.
 */
#include "Cloud/CloudLLMAuthorizationContext.h"

#include "Platform/HttpHeaders.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

bool CloudLLMAuthorizationContext::isUsable() const {
    // AccountService::cloudAuthorization replaces an empty version with "development" but passes
    // an empty device identifier through, so such a context fails here.
    return !isBlank(accessGrant) && !isBlank(deviceID) && !isBlank(appVersion);
}

std::string CloudLLMAuthorizationContext::textForm() const {
    return encodeJSON(*this);
}

std::optional<CloudLLMAuthorizationContext>
CloudLLMAuthorizationContext::fromTextForm(std::string_view text) {
    return decodeJSON<CloudLLMAuthorizationContext>(text);
}

std::optional<CloudLLMAuthorizationContext>
CloudLLMAuthorizationContext::usableFromTextForm(std::string_view text) {
    auto context = fromTextForm(text);
    // The order matters: `context` may be dereferenced only once it is known to hold a value.
    if (!context || !context->isUsable()) {
        return std::nullopt;
    }
    return context;
}

void CloudLLMAuthorizationContext::applyTo(HttpHeaders& headers) const {
    // Usability is not tested here; an empty grant still sets the scheme word with nothing after
    // it.
    headers.set("Authorization", "Bearer " + accessGrant);
    headers.set("X-Mosswick-Device-ID", deviceID);
    headers.set("X-Mosswick-App-Version", appVersion);
}

void to_json(Json& json, const CloudLLMAuthorizationContext& context) {
    json = Json::object();
    json["access_grant"] = context.accessGrant;
    json["device_id"] = context.deviceID;
    json["app_version"] = context.appVersion;
}

void from_json(const Json& json, CloudLLMAuthorizationContext& context) {
    // Built aside, so a member that fails to read leaves `context` as it was.
    CloudLLMAuthorizationContext result;
    result.accessGrant = jsonRequired<std::string>(json, "access_grant");
    result.deviceID = jsonRequired<std::string>(json, "device_id");
    result.appVersion = jsonRequired<std::string>(json, "app_version");
    context = std::move(result);
}

} // namespace vellicor
