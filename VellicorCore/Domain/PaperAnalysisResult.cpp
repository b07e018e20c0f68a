#include "Domain/PaperAnalysisResult.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const PaperAnalysisResult& result) {
    json = Json::object();
    json["paperId"] = result.paperId;
    json["analysisSource"] = toJSON(result.analysisSource);
    json["shortHook"] = result.shortHook;
    json["apaCitation"] = result.apaCitation;
    json["abstractTranslation"] = result.abstractTranslation;
    json["plainExplanation"] = result.plainExplanation;
    json["researchQuestion"] = result.researchQuestion;
    json["methodAndEvidence"] = result.methodAndEvidence;
    json["keyFindings"] = result.keyFindings;
    json["contribution"] = result.contribution;
    json["detailedArgument"] = result.detailedArgument;
    json["limitations"] = result.limitations;
    json["relevanceStatus"] = toJSON(result.relevanceStatus);
    json["relevanceText"] = result.relevanceText;
}

void from_json(const Json& json, PaperAnalysisResult& result) {
    PaperAnalysisResult read;
    read.paperId = jsonRequired<std::string>(json, "paperId");
    read.analysisSource =
        jsonOptional<AnalysisInputMode>(json, "analysisSource", AnalysisInputMode::abstract);
    read.shortHook = jsonRequired<std::string>(json, "shortHook");
    read.apaCitation = jsonRequired<std::string>(json, "apaCitation");
    read.abstractTranslation = jsonRequired<std::string>(json, "abstractTranslation");
    read.plainExplanation = jsonRequired<std::string>(json, "plainExplanation");
    read.researchQuestion = jsonOptional<std::string>(json, "researchQuestion", "");
    read.methodAndEvidence = jsonOptional<std::string>(json, "methodAndEvidence", "");
    read.keyFindings = jsonOptional<std::string>(json, "keyFindings", "");
    read.contribution = jsonOptional<std::string>(json, "contribution", "");
    read.detailedArgument = jsonOptional<std::string>(json, "detailedArgument", "");
    read.limitations = jsonOptional<std::string>(json, "limitations", "");
    read.relevanceStatus = jsonRequired<RelevanceStatus>(json, "relevanceStatus");
    read.relevanceText = jsonRequired<std::string>(json, "relevanceText");
    result = std::move(read);
}

} // namespace vellicor
