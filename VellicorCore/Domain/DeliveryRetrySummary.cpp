/*
 * Converts the five counters of a delivery retry to JSON and back. The counters are copied
 * independently, so nothing here checks that succeeded and failed outputs add up to the attempted
 * ones.
 */
#include "Domain/DeliveryRetrySummary.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const DeliveryRetrySummary& summary) {
    json = Json::object();
    json["retriedReportCount"] = summary.retriedReportCount;
    json["resolvedReportCount"] = summary.resolvedReportCount;
    json["attemptedOutputCount"] = summary.attemptedOutputCount;
    json["succeededOutputCount"] = summary.succeededOutputCount;
    json["failedOutputCount"] = summary.failedOutputCount;
}

void from_json(const Json& json, DeliveryRetrySummary& summary) {
    // No counter has a fallback: a missing one fails the read and leaves the caller's summary
    // alone, rather than passing for 0.
    DeliveryRetrySummary result;
    result.retriedReportCount = jsonRequired<std::int64_t>(json, "retriedReportCount");
    result.resolvedReportCount = jsonRequired<std::int64_t>(json, "resolvedReportCount");
    result.attemptedOutputCount = jsonRequired<std::int64_t>(json, "attemptedOutputCount");
    result.succeededOutputCount = jsonRequired<std::int64_t>(json, "succeededOutputCount");
    result.failedOutputCount = jsonRequired<std::int64_t>(json, "failedOutputCount");
    summary = result;
}

} // namespace vellicor
