#include "Domain/BuiltReportEntry.h"
#include "Platform/Json.h"

namespace vellicor {

BuiltReportEntry BuiltReportEntry::fromStoredEntry(const ReportEntry& entry) {
    BuiltReportEntry built;
    built.paperID = entry.paperId;
    built.paperTitle = entry.paperTitle.value_or("未命名论文");
    built.journal = entry.journal;
    built.authors = entry.authors;
    built.publicationDate = entry.publicationDate;
    built.url = entry.url.value_or("");
    built.doi = entry.doi;
    built.analysisSource = entry.analysisSource;
    built.entryModules = entry.entryModules;
    built.originalAbstract = entry.originalAbstract;
    built.trackingRecommendation = entry.trackingRecommendation;
    built.shortHook = entry.shortHook;
    built.apaCitation = entry.apaCitation;
    built.abstractTranslation = entry.abstractTranslation;
    built.plainExplanation = entry.plainExplanation;
    built.researchQuestion = entry.researchQuestion;
    built.methodAndEvidence = entry.methodAndEvidence;
    built.keyFindings = entry.keyFindings;
    built.contribution = entry.contribution;
    built.detailedArgument = entry.detailedArgument;
    built.limitations = entry.limitations;
    built.relevanceStatus = entry.relevanceStatus;
    built.relevanceText = entry.relevanceText;
    return built;
}

void to_json(Json& json, const BuiltReportEntry& entry) {
    json = Json::object();
    json["paperID"] = entry.paperID;
    json["paperTitle"] = entry.paperTitle;
    jsonSetOptional(json, "journal", entry.journal);
    jsonSetOptional(json, "authors", entry.authors);
    jsonSetOptional(json, "publicationDate", entry.publicationDate);
    json["url"] = entry.url;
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

void from_json(const Json& json, BuiltReportEntry& entry) {
    BuiltReportEntry result;
    result.paperID = jsonRequired<std::int64_t>(json, "paperID");
    result.paperTitle = jsonRequired<std::string>(json, "paperTitle");
    result.journal = jsonOptional<std::string>(json, "journal");
    result.authors = jsonOptional<std::string>(json, "authors");
    result.publicationDate = jsonOptional<std::string>(json, "publicationDate");
    result.url = jsonRequired<std::string>(json, "url");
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
