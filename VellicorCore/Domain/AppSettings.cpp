/*
 * Converts the application settings to and from one JSON object, through the functions the JSON
 * library finds by argument type.
 */
#include "Domain/AppSettings.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AppSettings& settings) {
    // Drops whatever the value held before, so no old key survives.
    json = Json::object();
    json["launchAtLogin"] = settings.launchAtLogin;
    json["onboardingCompleted"] = settings.onboardingCompleted;
    jsonSetOptional(json, "selectedWorkflowID", settings.selectedWorkflowID);
    json["unpaywallEmail"] = settings.unpaywallEmail;
}

void from_json(const Json& json, AppSettings& settings) {
    settings.launchAtLogin = jsonRequired<bool>(json, "launchAtLogin");
    settings.onboardingCompleted = jsonRequired<bool>(json, "onboardingCompleted");
    // An absent key clears any selection already held in `settings`.
    settings.selectedWorkflowID = jsonOptional<std::string>(json, "selectedWorkflowID");
    settings.unpaywallEmail = jsonRequired<std::string>(json, "unpaywallEmail");
}

} // namespace vellicor
