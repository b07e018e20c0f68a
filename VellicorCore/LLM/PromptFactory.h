#pragma once

#include "Domain/FullTextAnalysisInput.h"
#include "Domain/PaperAnalysisInput.h"
#include "Domain/ReportModule.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The fixed Chinese texts with which a model is asked for a paper's analysis
// and for the repair of a malformed answer. Every function only assembles
// text from its arguments: pure, any thread, never fails. Inputs are
// inserted unchanged (untrimmed); an absent DOI, volume, issue or page range
// reads "未知". The research profile reaches a model only as the input's
// research-topic summary.
namespace PromptFactory {

// "paperId" followed by the JSON keys of each module in list order
// (`relevance` asks for two keys, `originalAbstract` for none).
std::vector<std::string> requestedFieldNames(const std::vector<ReportModule>& modules);

// The system prompt of both analyses; `modules` are the requested modules
// without `originalAbstract`.
std::string analysisSystemPrompt(const std::vector<ReportModule>& modules);

// The user prompt of an analysis of the abstract (all requested modules).
std::string analysisUserPrompt(const PaperAnalysisInput& input);

// The user prompt of an analysis of sampled full-text pages; the page
// images themselves are attached by the request, not here.
std::string fullTextAnalysisUserPrompt(const FullTextAnalysisInput& input);

// The system prompt of the repair of a malformed answer.
std::string repairSystemPrompt(const std::vector<ReportModule>& modules);

// The user prompt of the repair: the whole answer `raw` to mend, as it came.
std::string repairUserPrompt(std::string_view raw, std::string_view expectedPaperID,
                             const std::vector<ReportModule>& modules);

} // namespace PromptFactory

} // namespace vellicor
