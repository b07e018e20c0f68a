/*
 * Converts a workflow's settings to and from a JSON object. Lists, schedules and report structures
 * go through the converters of their own types, and dates through the helpers of JSONDate. The two
 * functions must keep the same keys, because the reader has no fallback: a field added to both
 * makes records written without it fail to read.
 */
#include "Domain/WorkflowRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const WorkflowRecord& workflow) {
    // Replaces whatever the value held, so the result has these twelve keys and no others.
    json = Json::object();
    json["id"] = workflow.id;
    json["name"] = workflow.name;
    json["researchProfile"] = workflow.researchProfile;
    json["researchTopics"] = toJSON(workflow.researchTopics);
    json["reportStructure"] = toJSON(workflow.reportStructure);
    json["fullTextAnalysisEnabled"] = workflow.fullTextAnalysisEnabled;
    json["fullTextReportStructure"] = toJSON(workflow.fullTextReportStructure);
    json["fetchSchedule"] = toJSON(workflow.fetchSchedule);
    json["digestSchedule"] = toJSON(workflow.digestSchedule);
    json["batchSize"] = workflow.batchSize;
    // Dates need the explicit helper here and its counterpart jsonRequiredDate in the reader;
    // change the two together.
    json["createdAt"] = jsonDate(workflow.createdAt);
    json["updatedAt"] = jsonDate(workflow.updatedAt);
}

void from_json(const Json& json, WorkflowRecord& workflow) {
    // Read straight into the caller's record in key order, so use the record only after a normal
    // return.
    workflow.id = jsonRequired<std::string>(json, "id");
    workflow.name = jsonRequired<std::string>(json, "name");
    workflow.researchProfile = jsonRequired<std::string>(json, "researchProfile");
    workflow.researchTopics = jsonRequired<std::vector<std::string>>(json, "researchTopics");
    // The same type serves the ordinary and the full-text report; only the key tells them apart.
    workflow.reportStructure = jsonRequired<ReportStructure>(json, "reportStructure");
    workflow.fullTextAnalysisEnabled = jsonRequired<bool>(json, "fullTextAnalysisEnabled");
    workflow.fullTextReportStructure = jsonRequired<ReportStructure>(json, "fullTextReportStructure");
    workflow.fetchSchedule = jsonRequired<FetchSchedule>(json, "fetchSchedule");
    workflow.digestSchedule = jsonRequired<DailySchedule>(json, "digestSchedule");
    workflow.batchSize = jsonRequired<std::int64_t>(json, "batchSize");
    workflow.createdAt = jsonRequiredDate(json, "createdAt");
    workflow.updatedAt = jsonRequiredDate(json, "updatedAt");
}

} // namespace vellicor
