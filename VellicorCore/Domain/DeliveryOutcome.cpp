/*
 * Converts one output's delivery result to a flat JSON object and back, with kind and status in
 * their enum text form.
 */
#include "Domain/DeliveryOutcome.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const DeliveryOutcome& outcome) {
    json = Json::object();
    json["kind"] = toJSON(outcome.kind);
    json["status"] = toJSON(outcome.status);
    jsonSetOptional(json, "detail", outcome.detail);
    jsonSetOptional(json, "pdfPath", outcome.pdfPath);
}

void from_json(const Json& json, DeliveryOutcome& outcome) {
    // A local result keeps the caller's outcome unchanged if a required key is missing or an enum
    // text fails to decode.
    DeliveryOutcome result;
    result.kind = jsonRequired<OutputKind>(json, "kind");
    result.status = jsonRequired<DeliveryStatus>(json, "status");
    result.detail = jsonOptional<std::string>(json, "detail");
    result.pdfPath = jsonOptional<std::string>(json, "pdfPath");
    outcome = std::move(result);
}

} // namespace vellicor
