/*
 * Converts the counters of a digest run, with its optional report id and notice, to JSON and back.
 * Writing and reading are not equally strict: all counters are written, but three of them may be
 * missing on reading. Text lacking those three therefore gains them, as 0, once it is read and
 * written again.
 */
#include "Domain/DigestSummary.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const DigestSummary& summary) {
    json = Json::object();
    json["selectedCount"] = summary.selectedCount;
    json["analyzedCount"] = summary.analyzedCount;
    json["succeededPaperCount"] = summary.succeededPaperCount;
    json["failedPaperCount"] = summary.failedPaperCount;
    // Omitted when there is no report, which keeps that case apart from an id of 0.
    jsonSetOptional(json, "reportID", summary.reportID);
    json["deliveredOutputs"] = summary.deliveredOutputs;
    json["failedOutputs"] = summary.failedOutputs;
    json["fallbackSwitchCount"] = summary.fallbackSwitchCount;
    json["totalAttemptCount"] = summary.totalAttemptCount;
    json["dispatchWaitMS"] = summary.dispatchWaitMS;
    json["fullTextAvailableCount"] = summary.fullTextAvailableCount;
    json["fullTextUsedCount"] = summary.fullTextUsedCount;
    json["abstractFallbackCount"] = summary.abstractFallbackCount;
    jsonSetOptional(json, "notice", summary.notice);
}

void from_json(const Json& json, DigestSummary& summary) {
    DigestSummary result;
    result.selectedCount = jsonRequired<std::int64_t>(json, "selectedCount");
    result.analyzedCount = jsonRequired<std::int64_t>(json, "analyzedCount");
    result.succeededPaperCount = jsonRequired<std::int64_t>(json, "succeededPaperCount");
    result.failedPaperCount = jsonRequired<std::int64_t>(json, "failedPaperCount");
    result.reportID = jsonOptional<std::int64_t>(json, "reportID");
    result.deliveredOutputs = jsonRequired<std::int64_t>(json, "deliveredOutputs");
    result.failedOutputs = jsonRequired<std::int64_t>(json, "failedOutputs");
    result.fallbackSwitchCount = jsonRequired<std::int64_t>(json, "fallbackSwitchCount");
    result.totalAttemptCount = jsonRequired<std::int64_t>(json, "totalAttemptCount");
    result.dispatchWaitMS = jsonRequired<std::int64_t>(json, "dispatchWaitMS");
    // These three counters fall back to 0 when their key is missing, so a summary without them
    // still decodes. After reading, a missing count and a real 0 look the same. The counters above
    // have no such fallback and fail the read.
    result.fullTextAvailableCount = jsonOptional<std::int64_t>(json, "fullTextAvailableCount", 0);
    result.fullTextUsedCount = jsonOptional<std::int64_t>(json, "fullTextUsedCount", 0);
    result.abstractFallbackCount = jsonOptional<std::int64_t>(json, "abstractFallbackCount", 0);
    result.notice = jsonOptional<std::string>(json, "notice");
    // Reached only when all required counters were found; until then the caller's summary keeps
    // its old value.
    summary = result;
}

} // namespace vellicor
