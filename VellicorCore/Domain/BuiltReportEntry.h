#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/AnalysisTexts.h"
#include "Domain/PaperCitation.h"
#include "Domain/RelevanceStatus.h"
#include "Domain/ReportEntry.h"
#include "Domain/ReportModule.h"
#include "Domain/ReportStructure.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One entry of a report as the builder produces it, before it is stored: no
// report id and no position, and title and URL are always present.
struct BuiltReportEntry {
    std::int64_t paperID = 0;
    PaperCitation citation;
    AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
    std::vector<ReportModule> entryModules = ReportStructure::defaultStructure().enabledModules;
    std::string originalAbstract;
    std::optional<std::string> trackingRecommendation;
    AnalysisTexts analysis;
    RelevanceStatus relevanceStatus = RelevanceStatus::relevant;

    bool operator==(const BuiltReportEntry&) const = default;

    // A stored entry turned back into a built one (single-paper reports):
    // every field copied, an absent title becomes "未命名论文" and an absent
    // URL the empty text.
    static BuiltReportEntry fromStoredEntry(const ReportEntry& entry);
};

// Keys are the field names, so the paper id is "paperID" here. Absent
// optionals are left out; every other key, entryModules included, is
// required on reading.
void to_json(Json& json, const BuiltReportEntry& entry);
void from_json(const Json& json, BuiltReportEntry& entry);

} // namespace vellicor
