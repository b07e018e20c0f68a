/*
 * Converts the record of one model call to and from a JSON object. The two functions mirror each
 * other: a field written unconditionally is required on reading, and one left out when absent is
 * read as optional. A new field therefore needs the same key and the same choice in both.
 */
#include "Domain/LLMAttemptRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const LLMAttemptRecord& attempt) {
    // Replaces whatever the caller's value held, so no old key can remain for an optional that is
    // now absent.
    json = Json::object();
    json["id"] = attempt.id;
    json["jobID"] = attempt.jobID;
    json["runID"] = attempt.runID;
    json["workflowID"] = attempt.workflowID;
    json["paperID"] = attempt.paperID;
    json["phase"] = toJSON(attempt.phase);
    json["inputMode"] = toJSON(attempt.inputMode);
    jsonSetOptional(json, "profileID", attempt.profileID);
    json["provider"] = attempt.provider;
    json["model"] = attempt.model;
    json["attemptIndex"] = attempt.attemptIndex;
    jsonSetOptionalDate(json, "scheduledAt", attempt.scheduledAt);
    jsonSetOptionalDate(json, "startedAt", attempt.startedAt);
    jsonSetOptionalDate(json, "finishedAt", attempt.finishedAt);
    json["dispatchWaitMS"] = attempt.dispatchWaitMS;
    json["status"] = toJSON(attempt.status);
    jsonSetOptional(json, "httpStatus", attempt.httpStatus);
    jsonSetOptional(json, "errorKind", attempt.errorKind);
    json["retryable"] = attempt.retryable;
    // Leaving the key out keeps an unknown latency distinct from a latency of 0, whereas
    // dispatchWaitMS above is written even when it is 0.
    jsonSetOptional(json, "latencyMS", attempt.latencyMS);
    // The usage is a string that itself holds JSON text, not a nested object, and from_json hands
    // it back without parsing it.
    jsonSetOptional(json, "usageJSON", attempt.usageJSON);
    jsonSetOptional(json, "sanitizedExcerpt", attempt.sanitizedExcerpt);
    json["createdAt"] = jsonDate(attempt.createdAt);
    json["updatedAt"] = jsonDate(attempt.updatedAt);
}

void from_json(const Json& json, LLMAttemptRecord& attempt) {
    // Reads into a local record and moves it out only at the end, so a read that throws midway
    // leaves the caller's attempt unchanged.
    LLMAttemptRecord result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.jobID = jsonRequired<std::int64_t>(json, "jobID");
    result.runID = jsonRequired<std::int64_t>(json, "runID");
    result.workflowID = jsonRequired<std::string>(json, "workflowID");
    result.paperID = jsonRequired<std::int64_t>(json, "paperID");
    result.phase = jsonRequired<LLMAttemptPhase>(json, "phase");
    result.inputMode = jsonRequired<AnalysisInputMode>(json, "inputMode");
    result.profileID = jsonOptional<std::string>(json, "profileID");
    result.provider = jsonRequired<std::string>(json, "provider");
    result.model = jsonRequired<std::string>(json, "model");
    result.attemptIndex = jsonRequired<std::int64_t>(json, "attemptIndex");
    result.scheduledAt = jsonOptionalDate(json, "scheduledAt");
    result.startedAt = jsonOptionalDate(json, "startedAt");
    result.finishedAt = jsonOptionalDate(json, "finishedAt");
    result.dispatchWaitMS = jsonRequired<std::int64_t>(json, "dispatchWaitMS");
    result.status = jsonRequired<LLMAttemptStatus>(json, "status");
    result.httpStatus = jsonOptional<std::int64_t>(json, "httpStatus");
    result.errorKind = jsonOptional<LLMErrorKind>(json, "errorKind");
    result.retryable = jsonRequired<bool>(json, "retryable");
    result.latencyMS = jsonOptional<std::int64_t>(json, "latencyMS");
    result.usageJSON = jsonOptional<std::string>(json, "usageJSON");
    result.sanitizedExcerpt = jsonOptional<std::string>(json, "sanitizedExcerpt");
    // Unlike the three optional times above, these two dates must be present.
    result.createdAt = jsonRequiredDate(json, "createdAt");
    result.updatedAt = jsonRequiredDate(json, "updatedAt");
    attempt = std::move(result);
}

} // namespace vellicor
