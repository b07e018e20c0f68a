#pragma once

#include "Domain/ReportModule.h"
#include "Domain/ReportStructure.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The selected workflow's research profile and report structure being
// edited (the report settings page edits both).
struct ResearchState {
    // --- Research profile ---
    std::string researchProfile;
    std::vector<std::string> researchTopics;
    // A topic typed but not yet added.
    std::string researchTopicDraft;
    std::optional<std::string> researchTopicError;

    // --- Report structure ---
    // Modules of the abstract-based report.
    ReportStructure reportStructure = ReportStructure::defaultStructure();
    bool fullTextAnalysisEnabled = false;
    ReportStructure fullTextReportStructure = ReportStructure::fullTextDefault();

    // The relevance module needs a research topic; every other module is
    // always selectable for the full-text report.
    bool isFullTextReportModuleSelectable(ReportModule module) const;

    bool operator==(const ResearchState&) const = default;
};

} // namespace vellicor
