#pragma once

#include "Cloud/FeedbackCategory.h"
#include "Cloud/FeedbackDiagnosticPayload.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The body of a feedback submission. JSON keys are fixed ("category",
// "title", "message", "reproduction_steps", "contact", "diagnostics");
// absent optional members are left out.
struct FeedbackSubmissionPayload {
    FeedbackCategory category = FeedbackCategory::bugReport;
    std::string title;
    std::string message;
    std::optional<std::string> reproductionSteps;
    std::optional<std::string> contact;
    std::optional<FeedbackDiagnosticPayload> diagnostics;

    bool operator==(const FeedbackSubmissionPayload&) const = default;
};

void to_json(Json& json, const FeedbackSubmissionPayload& payload);
void from_json(const Json& json, FeedbackSubmissionPayload& payload);

} // namespace vellicor
