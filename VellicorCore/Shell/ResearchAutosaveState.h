#pragma once

#include "Domain/ReportStructure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellicor {

class AppModel;

// What the report settings page saves by itself: the research topics, both
// report structures, the full-text switch and the batch size. A change of
// it schedules the delayed autosave.
struct ResearchAutosaveState {
    std::vector<std::string> researchTopics;
    ReportStructure reportStructure;
    bool fullTextAnalysisEnabled = false;
    ReportStructure fullTextReportStructure;
    std::int64_t batchSize = 0;

    static ResearchAutosaveState of(AppModel& model);

    bool operator==(const ResearchAutosaveState&) const = default;
};

} // namespace vellicor
