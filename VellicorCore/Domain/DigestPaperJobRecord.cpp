/*
 * Converts one paper's digest job to JSON and back. Fields that may have no value yet, such as the
 * result, the final model and the last error, are left out when absent, so a queued job makes a
 * smaller object than a finished one. Status is not checked against those fields: a succeeded job
 * without a result reads without complaint.
 */
#include "Domain/DigestPaperJobRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const DigestPaperJobRecord& job) {
    json = Json::object();
    json["id"] = job.id;
    json["runID"] = job.runID;
    json["workflowID"] = job.workflowID;
    json["paperID"] = job.paperID;
    json["position"] = job.position;
    json["status"] = toJSON(job.status);
    // Stays a string of JSON text inside the object; whoever needs the result has to decode it
    // separately.
    jsonSetOptional(json, "resultJSON", job.resultJSON);
    jsonSetOptional(json, "finalProvider", job.finalProvider);
    jsonSetOptional(json, "finalModel", job.finalModel);
    jsonSetOptional(json, "finalAnalysisSource", job.finalAnalysisSource);
    // A plain flag, so false is written too, and the reader insists on the key.
    json["fallbackUsed"] = job.fallbackUsed;
    jsonSetOptional(json, "lastError", job.lastError);
    json["createdAt"] = jsonDate(job.createdAt);
    json["updatedAt"] = jsonDate(job.updatedAt);
}

void from_json(const Json& json, DigestPaperJobRecord& job) {
    // Both dates are read last, and a failure even there leaves the caller's job unchanged.
    DigestPaperJobRecord result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.runID = jsonRequired<std::int64_t>(json, "runID");
    result.workflowID = jsonRequired<std::string>(json, "workflowID");
    result.paperID = jsonRequired<std::int64_t>(json, "paperID");
    result.position = jsonRequired<std::int64_t>(json, "position");
    result.status = jsonRequired<DigestPaperJobStatus>(json, "status");
    result.resultJSON = jsonOptional<std::string>(json, "resultJSON");
    result.finalProvider = jsonOptional<std::string>(json, "finalProvider");
    result.finalModel = jsonOptional<std::string>(json, "finalModel");
    result.finalAnalysisSource = jsonOptional<AnalysisInputMode>(json, "finalAnalysisSource");
    result.fallbackUsed = jsonRequired<bool>(json, "fallbackUsed");
    result.lastError = jsonOptional<std::string>(json, "lastError");
    result.createdAt = jsonRequiredDate(json, "createdAt");
    result.updatedAt = jsonRequiredDate(json, "updatedAt");
    job = std::move(result);
}

} // namespace vellicor
