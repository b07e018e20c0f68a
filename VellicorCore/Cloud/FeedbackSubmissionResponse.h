#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The service's receipt of a feedback submission. Keys "feedback_id" and
// "created_at", both required text.
struct FeedbackSubmissionResponse {
    std::string feedbackID;
    std::string createdAt;

    bool operator==(const FeedbackSubmissionResponse&) const = default;
};

void to_json(Json& json, const FeedbackSubmissionResponse& response);
void from_json(const Json& json, FeedbackSubmissionResponse& response);

} // namespace vellicor
