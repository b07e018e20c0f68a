#pragma once

#include "Domain/FullTextPageAsset.h"
#include "Domain/ReportModule.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// What a full-text analysis of one paper is given: the bibliographic data
// without the abstract, plus text and page images sampled from the cached
// PDF. Handed to the analysis engine in memory, never stored.
struct FullTextAnalysisInput {
    std::string paperId; // the paper's row id as decimal text
    std::string title;
    std::string journal;
    std::string authors;
    std::string publicationDate;
    std::string url;
    std::optional<std::string> doi;
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> pages;
    std::string researchTopicSummary;
    std::vector<ReportModule> requestedModules; // normalised modules of the full-text structure
    std::int64_t pageCount = 0;
    std::string textContext;                   // sampled page texts, each headed by its page number
    std::vector<FullTextPageAsset> pageAssets; // in page order

    bool operator==(const FullTextAnalysisInput&) const = default;
};

// Keys are the field names; absent optionals are left out; strict reading.
void to_json(Json& json, const FullTextAnalysisInput& input);
void from_json(const Json& json, FullTextAnalysisInput& input);

} // namespace vellicor
