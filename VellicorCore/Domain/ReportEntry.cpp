/*
 * Converts a report entry to and from one JSON object. Writing starts from an empty object and
 * leaves out absent optionals; reading collects the fields in a local entry and hands it over at
 * the end. The analysis texts go through two helpers that work on the same object, so both
 * directions must name their keys alike.
 */
#include "Domain/ReportEntry.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ReportEntry& entry) {
    json = Json::object();
    json["id"] = entry.id;
    json["reportId"] = entry.reportId;
    json["paperId"] = entry.paperId;
    json["position"] = entry.position;
    jsonSetOptional(json, "paperTitle", entry.paperTitle);
    jsonSetOptional(json, "journal", entry.journal);
    jsonSetOptional(json, "authors", entry.authors);
    jsonSetOptional(json, "publicationDate", entry.publicationDate);
    jsonSetOptional(json, "url", entry.url);
    jsonSetOptional(json, "doi", entry.doi);
    json["analysisSource"] = toJSON(entry.analysisSource);
    json["entryModules"] = toJSON(entry.entryModules);
    json["originalAbstract"] = entry.originalAbstract;
    jsonSetOptional(json, "trackingRecommendation", entry.trackingRecommendation);
    // The helper gets the whole object, so a key it sets must differ from the ones set here, or
    // one value would overwrite the other.
    writeAnalysisTexts(json, entry.analysis);
    json["relevanceStatus"] = toJSON(entry.relevanceStatus);
}

void from_json(const Json& json, ReportEntry& entry) {
    ReportEntry result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.reportId = jsonRequired<std::int64_t>(json, "reportId");
    result.paperId = jsonRequired<std::int64_t>(json, "paperId");
    result.position = jsonRequired<std::int64_t>(json, "position");
    result.paperTitle = jsonOptional<std::string>(json, "paperTitle");
    result.journal = jsonOptional<std::string>(json, "journal");
    result.authors = jsonOptional<std::string>(json, "authors");
    result.publicationDate = jsonOptional<std::string>(json, "publicationDate");
    result.url = jsonOptional<std::string>(json, "url");
    result.doi = jsonOptional<std::string>(json, "doi");
    result.analysisSource = jsonRequired<AnalysisInputMode>(json, "analysisSource");
    result.entryModules = jsonRequired<std::vector<ReportModule>>(json, "entryModules");
    result.originalAbstract = jsonRequired<std::string>(json, "originalAbstract");
    result.trackingRecommendation = jsonOptional<std::string>(json, "trackingRecommendation");
    result.analysis = readAnalysisTexts(json);
    result.relevanceStatus = jsonRequired<RelevanceStatus>(json, "relevanceStatus");
    // Moved in only once each read has succeeded: if one throws, say on a missing relevanceStatus,
    // entry keeps its old contents.
    entry = std::move(result);
}

} // namespace vellicor
