/*
 * Converts the submission receipt to and from JSON, keeping createdAt as the text received,
 * without parsing it as a date.
 */
#include "Cloud/FeedbackSubmissionResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const FeedbackSubmissionResponse& response) {
    json = Json::object();
    json["feedback_id"] = response.feedbackID;
    json["created_at"] = response.createdAt;
}

void from_json(const Json& json, FeedbackSubmissionResponse& response) {
    // A missing key throws before response is touched.
    FeedbackSubmissionResponse result;
    result.feedbackID = jsonRequired<std::string>(json, "feedback_id");
    result.createdAt = jsonRequired<std::string>(json, "created_at");
    response = std::move(result);
}

} // namespace vellicor
