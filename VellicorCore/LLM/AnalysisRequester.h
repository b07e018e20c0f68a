#pragma once

#include "Domain/FullTextAnalysisInput.h"
#include "Domain/LLMProfile.h"
#include "Domain/LLMTextResponse.h"
#include "Domain/PaperAnalysisInput.h"
#include "Domain/ReportModule.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The three model requests the analysis engine makes for a paper. Each sends
// one request through the path of the profile's provider and returns the
// reply unchanged; it neither waits, retries nor records anything. The
// application's requester is LLMService; tests may script their own.
// Implementations are thread-safe (the jobs of a run call at once) and block
// for the exchange.
class AnalysisRequester {
public:
    virtual ~AnalysisRequester() = default;

    // The analysis of a paper from its abstract. Throws what the provider's
    // client throws (as a rule an LLMRequestFailure); CancellationError when
    // stopped.
    virtual LLMTextResponse requestAnalysis(const PaperAnalysisInput& input, const LLMProfile& profile,
                                            const std::string& apiKey, bool includeResponseFormat,
                                            std::stop_token stop) const = 0;

    // The analysis of a paper from its sampled full text and page images.
    virtual LLMTextResponse requestFullTextAnalysis(const FullTextAnalysisInput& input,
                                                    const LLMProfile& profile, const std::string& apiKey,
                                                    bool includeResponseFormat,
                                                    std::stop_token stop) const = 0;

    // The rewrite of a reply `raw` that did not decode into a valid object.
    virtual LLMTextResponse requestRepair(std::string_view raw, const std::string& expectedPaperID,
                                          const std::vector<ReportModule>& requestedModules,
                                          const LLMProfile& profile, const std::string& apiKey,
                                          bool includeResponseFormat, std::stop_token stop) const = 0;
};

} // namespace vellicor
