/*
 * Converts a run to and from one JSON object, with dates and enums going through their own helpers
 * so that both directions use the same form. Reading fills a local record first, so run stays
 * unchanged if a field fails to convert.
 */
#include "Domain/RunRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const RunRecord& run) {
    json = Json::object();
    json["id"] = run.id;
    json["workflowID"] = run.workflowID;
    json["kind"] = toJSON(run.kind);
    json["startedAt"] = jsonDate(run.startedAt);
    jsonSetOptionalDate(json, "finishedAt", run.finishedAt);
    json["status"] = toJSON(run.status);
    jsonSetOptional(json, "reportID", run.reportID);
    jsonSetOptional(json, "llmContext", run.llmContext);
    // Stays a string holding JSON text; it isn't parsed here in either direction.
    jsonSetOptional(json, "statsJSON", run.statsJSON);
    jsonSetOptional(json, "errorMessage", run.errorMessage);
}

void from_json(const Json& json, RunRecord& run) {
    RunRecord result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.workflowID = jsonRequired<std::string>(json, "workflowID");
    result.kind = jsonRequired<RunKind>(json, "kind");
    // Required, unlike finishedAt, which a run without an end time lacks.
    result.startedAt = jsonRequiredDate(json, "startedAt");
    result.finishedAt = jsonOptionalDate(json, "finishedAt");
    result.status = jsonRequired<RunStatus>(json, "status");
    result.reportID = jsonOptional<std::int64_t>(json, "reportID");
    result.llmContext = jsonOptional<RunLLMContext>(json, "llmContext");
    result.statsJSON = jsonOptional<std::string>(json, "statsJSON");
    result.errorMessage = jsonOptional<std::string>(json, "errorMessage");
    run = std::move(result);
}

} // namespace vellicor
