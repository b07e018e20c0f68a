#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// What kind of feedback the user sends; the feedback sheet offers the cases
// in this order. Sent as its text.
enum class FeedbackCategory { bugReport, featureRequest, generalFeedback };

template <>
struct EnumTextTable<FeedbackCategory> {
    static constexpr std::pair<FeedbackCategory, std::string_view> entries[] = {
        {FeedbackCategory::bugReport, "bug_report"},
        {FeedbackCategory::featureRequest, "feature_request"},
        {FeedbackCategory::generalFeedback, "general_feedback"},
    };
};

} // namespace vellicor
