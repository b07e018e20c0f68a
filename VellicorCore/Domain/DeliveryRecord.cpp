/*
 * Converts a delivery attempt to JSON and back, with dates going through the shared JSON date
 * helpers so that both directions use one format.
 */
#include "Domain/DeliveryRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const DeliveryRecord& delivery) {
    json = Json::object();
    json["id"] = delivery.id;
    json["reportId"] = delivery.reportId;
    json["outputKind"] = toJSON(delivery.outputKind);
    json["startedAt"] = jsonDate(delivery.startedAt);
    // An attempt without a finish time has no key at all, which reads back as absent.
    jsonSetOptionalDate(json, "finishedAt", delivery.finishedAt);
    json["status"] = toJSON(delivery.status);
    // Written as a string holding JSON text, not as a nested object, so its content is not
    // examined here.
    jsonSetOptional(json, "detailJSON", delivery.detailJSON);
    jsonSetOptional(json, "errorMessage", delivery.errorMessage);
}

void from_json(const Json& json, DeliveryRecord& delivery) {
    // Replaces the caller's record only after the last field has been read.
    DeliveryRecord result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.reportId = jsonRequired<std::int64_t>(json, "reportId");
    result.outputKind = jsonRequired<OutputKind>(json, "outputKind");
    result.startedAt = jsonRequiredDate(json, "startedAt");
    result.finishedAt = jsonOptionalDate(json, "finishedAt");
    result.status = jsonRequired<DeliveryStatus>(json, "status");
    result.detailJSON = jsonOptional<std::string>(json, "detailJSON");
    result.errorMessage = jsonOptional<std::string>(json, "errorMessage");
    delivery = std::move(result);
}

} // namespace vellicor
