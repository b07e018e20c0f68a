/*
 * Writes a report and its entries to one JSON object and reads them back under the same keys. The
 * nested structure and entries go through their own conversions, so a failure in one entry fails
 * the whole report.
 */
#include "Domain/DailyReport.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const DailyReport& report) {
    json = Json::object();
    json["id"] = report.id;
    json["workflowID"] = report.workflowID;
    jsonSetOptional(json, "workflowName", report.workflowName);
    json["reportDate"] = report.reportDate;
    json["title"] = report.title;
    json["markdown"] = report.markdown;
    json["html"] = report.html;
    json["reportStructure"] = toJSON(report.reportStructure);
    // Without a path the key is omitted, and the optional read below turns that back into an
    // absent value.
    jsonSetOptional(json, "pdfPath", report.pdfPath);
    json["createdAt"] = jsonDate(report.createdAt);
    json["entries"] = toJSON(report.entries);
}

void from_json(const Json& json, DailyReport& report) {
    // Built aside and moved over at the end, so a missing key found halfway leaves the caller's
    // report untouched.
    DailyReport result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.workflowID = jsonRequired<std::string>(json, "workflowID");
    result.workflowName = jsonOptional<std::string>(json, "workflowName");
    result.reportDate = jsonRequired<std::string>(json, "reportDate");
    result.title = jsonRequired<std::string>(json, "title");
    result.markdown = jsonRequired<std::string>(json, "markdown");
    result.html = jsonRequired<std::string>(json, "html");
    result.reportStructure = jsonRequired<ReportStructure>(json, "reportStructure");
    result.pdfPath = jsonOptional<std::string>(json, "pdfPath");
    result.createdAt = jsonRequiredDate(json, "createdAt");
    result.entries = jsonRequired<std::vector<ReportEntry>>(json, "entries");
    report = std::move(result);
}

} // namespace vellicor
