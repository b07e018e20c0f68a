#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/AnalysisTexts.h"
#include "Domain/RelevanceStatus.h"
#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The model's structured analysis of one paper: its texts, one per report
// module (the original abstract comes from the paper itself), and whether the
// paper is relevant.
struct PaperAnalysisResult {
    std::string paperId;
    AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
    AnalysisTexts analysis;
    RelevanceStatus relevanceStatus = RelevanceStatus::relevant;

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
