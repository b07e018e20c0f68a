#pragma once

#include "Domain/ReportEntry.h"
#include "Domain/ReportStructure.h"
#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// A stored report (a row of `reports`) with its entries by ascending
// position. Written once by a digest run; only `pdfPath` changes later.
struct DailyReport {
    std::int64_t id = 0;
    std::string workflowID;
    // Not stored with the report: filled from the workflow when read, absent
    // when that workflow cannot be found.
    std::optional<std::string> workflowName;
    std::string reportDate; // "yyyy-MM-dd"
    std::string title;
    std::string markdown;
    std::string html;
    ReportStructure reportStructure = ReportStructure::defaultStructure();
    std::optional<std::string> pdfPath; // PDF of the latest successful PDF delivery
    Date createdAt{};
    std::vector<ReportEntry> entries;

    bool operator==(const DailyReport&) const = default;
};

// Keys are the field names ("workflowID"); absent optionals are left out;
// every other key, reportStructure included, is required on reading.
void to_json(Json& json, const DailyReport& report);
void from_json(const Json& json, DailyReport& report);

} // namespace vellicor
