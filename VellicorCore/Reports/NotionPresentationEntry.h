#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/AnalysisTexts.h"
#include "Domain/ReportModule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One paper as the Notion report page shows it: a stored entry, with gaps
// filled from the report's Markdown, or a paper read back from the Markdown
// of a report stored before entries existed. Texts are trimmed; an empty
// module text shows nothing.
struct NotionPresentationEntry {
    std::int64_t position = 0; // index in the resolved list, from 0
    std::string title;         // never empty
    std::optional<std::string> journal;
    std::optional<std::string> authors;
    std::optional<std::string> publicationDate;
    std::optional<std::string> url;
    std::optional<std::string> doi;
    AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
    std::vector<ReportModule> entryModules;
    std::optional<std::string> trackingRecommendation;
    std::string originalAbstract;
    AnalysisTexts analysis;

    bool operator==(const NotionPresentationEntry&) const = default;
};

} // namespace vellicor
