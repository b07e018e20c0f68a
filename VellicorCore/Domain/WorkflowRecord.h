#pragma once

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/ReportStructure.h"
#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellicor {

// One workflow's own settings (a row of `workflows`).
struct WorkflowRecord {
    std::string id;
    std::string name;
    // The older free-text interest; kept as the summary of `researchTopics`.
    std::string researchProfile;
    // Normalised by ResearchTopicRules wherever they are edited.
    std::vector<std::string> researchTopics;
    ReportStructure reportStructure;
    bool fullTextAnalysisEnabled = false;
    ReportStructure fullTextReportStructure;
    FetchSchedule fetchSchedule;
    DailySchedule digestSchedule;
    // At most this many papers go into one report.
    std::int64_t batchSize = 0;
    Date createdAt{};
    Date updatedAt{};

    bool operator==(const WorkflowRecord&) const = default;
};

// Keys are the field names, every one required (no defaults); dates are
// timestamp texts.
void to_json(Json& json, const WorkflowRecord& workflow);
void from_json(const Json& json, WorkflowRecord& workflow);

} // namespace vellicor
