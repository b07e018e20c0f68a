/*
 * Maps a feedback submission to its JSON body and back, with the diagnostics nested as an object
 * of their own.
 */
#include "Cloud/FeedbackSubmissionPayload.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const FeedbackSubmissionPayload& payload) {
    json = Json::object();
    // The category travels as its table text, for example "bug_report", so reordering the enum
    // does not change what is sent.
    json["category"] = toJSON(payload.category);
    json["title"] = payload.title;
    json["message"] = payload.message;
    jsonSetOptional(json, "reproduction_steps", payload.reproductionSteps);
    jsonSetOptional(json, "contact", payload.contact);
    jsonSetOptional(json, "diagnostics", payload.diagnostics);
}

void from_json(const Json& json, FeedbackSubmissionPayload& payload) {
    // Assigned to payload only at the end, so a failed read leaves the caller's value whole.
    FeedbackSubmissionPayload result;
    result.category = jsonRequired<FeedbackCategory>(json, "category");
    result.title = jsonRequired<std::string>(json, "title");
    result.message = jsonRequired<std::string>(json, "message");
    result.reproductionSteps = jsonOptional<std::string>(json, "reproduction_steps");
    result.contact = jsonOptional<std::string>(json, "contact");
    result.diagnostics = jsonOptional<FeedbackDiagnosticPayload>(json, "diagnostics");
    payload = std::move(result);
}

} // namespace vellicor
