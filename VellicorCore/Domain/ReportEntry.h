#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/AnalysisTexts.h"
#include "Domain/RelevanceStatus.h"
#include "Domain/ReportModule.h"
#include "Domain/ReportStructure.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One stored entry of a report (a row of `report_entries`). It carries every
// module text whether or not it shows that module; `entryModules` decides
// what is shown. The citation stays field by field here because title and
// address are nullable columns (entries stored by older versions may lack
// them), which the always-present PaperCitation cannot say; the conversions
// decide what an absent one becomes.
struct ReportEntry {
    std::int64_t id = 0;
    std::int64_t reportId = 0;
    std::int64_t paperId = 0;
    std::int64_t position = 0; // 0-based place in the report
    std::optional<std::string> paperTitle;
    std::optional<std::string> journal;
    std::optional<std::string> authors;
    std::optional<std::string> publicationDate;
    std::optional<std::string> url;
    std::optional<std::string> doi;
    AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
    std::vector<ReportModule> entryModules = ReportStructure::defaultStructure().enabledModules;
    std::string originalAbstract;
    std::optional<std::string> trackingRecommendation;
    AnalysisTexts analysis;
    RelevanceStatus relevanceStatus = RelevanceStatus::relevant;

    bool operator==(const ReportEntry&) const = default;
};

// Keys are the field names, so the ids are "reportId" and "paperId" here.
// Absent optionals are left out; every other key, entryModules included, is
// required on reading (the construction default does not apply).
void to_json(Json& json, const ReportEntry& entry);
void from_json(const Json& json, ReportEntry& entry);

} // namespace vellicor
