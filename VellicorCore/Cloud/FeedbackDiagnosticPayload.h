#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// A few facts about the program's state sent with feedback when the user
// allows it. JSON keys are fixed ("app_version", "build_version",
// "macos_version", "current_workflow_id", "current_workflow_name",
// "current_section", "latest_status_message", "latest_error_message");
// absent optional members are left out.
struct FeedbackDiagnosticPayload {
    std::string appVersion;
    std::string buildVersion;
    // The operating system's version; the service's key keeps its historical name.
    std::string macOSVersion;
    std::optional<std::string> currentWorkflowID;
    std::optional<std::string> currentWorkflowName;
    std::string currentSection;
    std::optional<std::string> latestStatusMessage;
    std::optional<std::string> latestErrorMessage;

    bool operator==(const FeedbackDiagnosticPayload&) const = default;
};

void to_json(Json& json, const FeedbackDiagnosticPayload& payload);
void from_json(const Json& json, FeedbackDiagnosticPayload& payload);

} // namespace vellicor
