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
    json["shortHook"] = entry.shortHook;
    json["apaCitation"] = entry.apaCitation;
    json["abstractTranslation"] = entry.abstractTranslation;
    json["plainExplanation"] = entry.plainExplanation;
    json["researchQuestion"] = entry.researchQuestion;
    json["methodAndEvidence"] = entry.methodAndEvidence;
    json["keyFindings"] = entry.keyFindings;
    json["contribution"] = entry.contribution;
    json["detailedArgument"] = entry.detailedArgument;
    json["limitations"] = entry.limitations;
    json["relevanceStatus"] = toJSON(entry.relevanceStatus);
    json["relevanceText"] = entry.relevanceText;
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
    result.shortHook = jsonRequired<std::string>(json, "shortHook");
    result.apaCitation = jsonRequired<std::string>(json, "apaCitation");
    result.abstractTranslation = jsonRequired<std::string>(json, "abstractTranslation");
    result.plainExplanation = jsonRequired<std::string>(json, "plainExplanation");
    result.researchQuestion = jsonRequired<std::string>(json, "researchQuestion");
    result.methodAndEvidence = jsonRequired<std::string>(json, "methodAndEvidence");
    result.keyFindings = jsonRequired<std::string>(json, "keyFindings");
    result.contribution = jsonRequired<std::string>(json, "contribution");
    result.detailedArgument = jsonRequired<std::string>(json, "detailedArgument");
    result.limitations = jsonRequired<std::string>(json, "limitations");
    result.relevanceStatus = jsonRequired<RelevanceStatus>(json, "relevanceStatus");
    result.relevanceText = jsonRequired<std::string>(json, "relevanceText");
    entry = std::move(result);
}

} // namespace vellicor
