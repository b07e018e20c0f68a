/*
 * Writes the diagnostic facts to JSON and reads them back under the same keys, so a payload
 * survives the round trip with absent optional members still absent.
 */
#include "Cloud/FeedbackDiagnosticPayload.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const FeedbackDiagnosticPayload& payload) {
    // Starting from a fresh object drops whatever the caller's value held, so a member left out
    // below cannot linger from earlier use.
    json = Json::object();
    json["app_version"] = payload.appVersion;
    json["build_version"] = payload.buildVersion;
    json["macos_version"] = payload.macOSVersion;
    jsonSetOptional(json, "current_workflow_id", payload.currentWorkflowID);
    jsonSetOptional(json, "current_workflow_name", payload.currentWorkflowName);
    json["current_section"] = payload.currentSection;
    jsonSetOptional(json, "latest_status_message", payload.latestStatusMessage);
    jsonSetOptional(json, "latest_error_message", payload.latestErrorMessage);
}

void from_json(const Json& json, FeedbackDiagnosticPayload& payload) {
    // Filled apart from the argument: when a required key is missing, the throw leaves payload
    // unchanged.
    FeedbackDiagnosticPayload result;
    result.appVersion = jsonRequired<std::string>(json, "app_version");
    result.buildVersion = jsonRequired<std::string>(json, "build_version");
    result.macOSVersion = jsonRequired<std::string>(json, "macos_version");
    result.currentWorkflowID = jsonOptional<std::string>(json, "current_workflow_id");
    result.currentWorkflowName = jsonOptional<std::string>(json, "current_workflow_name");
    result.currentSection = jsonRequired<std::string>(json, "current_section");
    result.latestStatusMessage = jsonOptional<std::string>(json, "latest_status_message");
    result.latestErrorMessage = jsonOptional<std::string>(json, "latest_error_message");
    payload = std::move(result);
}

} // namespace vellicor
