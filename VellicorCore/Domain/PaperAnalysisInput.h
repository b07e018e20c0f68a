#pragma once

#include "Domain/ReportModule.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// What an abstract-based analysis of one paper is given. Handed to the
// analysis engine in memory, never stored.
struct PaperAnalysisInput {
    std::string paperId; // the paper's row id as decimal text
    std::string title;
    std::string journal;
    std::string authors;
    std::string publicationDate;
    std::string url;
    std::optional<std::string> doi;
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> pages; // FetchedPaper::makePageRange of the paper's pages
    std::string abstract;
    std::string researchTopicSummary;
    std::vector<ReportModule> requestedModules; // normalised modules of the report structure

    bool operator==(const PaperAnalysisInput&) const = default;
};

// Keys are the field names; absent optionals are left out; strict reading.
void to_json(Json& json, const PaperAnalysisInput& input);
void from_json(const Json& json, PaperAnalysisInput& input);

} // namespace vellicor
