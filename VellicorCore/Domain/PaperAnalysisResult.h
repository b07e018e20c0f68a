#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/RelevanceStatus.h"
#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The model's structured analysis of one paper. Each text answers the report
// module of the same name; the original abstract comes from the paper itself.
struct PaperAnalysisResult {
    std::string paperId;
    AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
    std::string shortHook;
    std::string apaCitation;
    std::string abstractTranslation;
    std::string plainExplanation;
    std::string researchQuestion;
    std::string methodAndEvidence;
    std::string keyFindings;
    std::string contribution;
    std::string detailedArgument;
    std::string limitations;
    RelevanceStatus relevanceStatus = RelevanceStatus::relevant;
    std::string relevanceText;

    bool operator==(const PaperAnalysisResult&) const = default;
};

// Writing always writes all fourteen keys. Reading requires paperId,
// shortHook, apaCitation, abstractTranslation, plainExplanation,
// relevanceStatus and relevanceText; a missing or null analysisSource reads
// as abstract and the six full-text module texts as empty text, so results
// stored before those fields existed still read.
void to_json(Json& json, const PaperAnalysisResult& result);
void from_json(const Json& json, PaperAnalysisResult& result);

} // namespace vellicor
