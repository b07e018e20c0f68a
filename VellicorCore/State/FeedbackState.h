#pragma once

#include "Cloud/FeedbackDraft.h"

#include <optional>
#include <string>

namespace vellicor {

// The feedback form (category bug report, diagnostics included at first),
// its sheet and its submission.
struct FeedbackState {
    FeedbackDraft feedbackDraft;
    bool feedbackSheetPresented = false;
    // Why the form was refused.
    std::optional<std::string> feedbackValidationMessage;
    bool isSubmittingFeedback = false;

    bool operator==(const FeedbackState&) const = default;
};

} // namespace vellicor
