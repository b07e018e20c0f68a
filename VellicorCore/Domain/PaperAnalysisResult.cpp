/*
 * Serialises a paper's analysis as one flat object: the shared analysis-text helpers handle their
 * keys beside this record's own three.
 */
#include "Domain/PaperAnalysisResult.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const PaperAnalysisResult& result) {
    json = Json::object();
    json["paperId"] = result.paperId;
    json["analysisSource"] = toJSON(result.analysisSource);
    // Adds the texts to the same object, so their keys must not collide with the three written
    // here.
    writeAnalysisTexts(json, result.analysis);
    json["relevanceStatus"] = toJSON(result.relevanceStatus);
}

void from_json(const Json& json, PaperAnalysisResult& result) {
    PaperAnalysisResult read;
    read.paperId = jsonRequired<std::string>(json, "paperId");
    read.analysisSource =
        jsonOptional<AnalysisInputMode>(json, "analysisSource", AnalysisInputMode::abstract);
    read.analysis = readAnalysisTextsAllowingMissingFullText(json);
    read.relevanceStatus = jsonRequired<RelevanceStatus>(json, "relevanceStatus");
    result = std::move(read);
}

} // namespace vellicor
