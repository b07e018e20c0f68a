#pragma once

#include "Cloud/FeedbackCategory.h"

#include <string>

namespace vellicor {

// The feedback form being edited; the initial value is the empty form.
struct FeedbackDraft {
    FeedbackCategory category = FeedbackCategory::bugReport;
    std::string title;
    std::string message;
    std::string reproductionSteps;
    std::string contact;
    bool includeDiagnostics = true;

    bool operator==(const FeedbackDraft&) const = default;
};

} // namespace vellicor
