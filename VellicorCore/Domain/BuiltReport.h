#pragma once

#include "Domain/BuiltReportEntry.h"
#include "Domain/ReportStructure.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// A report as the builder produces it, before it is stored. No JSON form;
// `workflowName` only feeds the page texts and is never stored.
struct BuiltReport {
    std::string reportDate; // "yyyy-MM-dd"
    std::string title;
    std::optional<std::string> workflowName;
    std::string markdown;
    std::string html;
    ReportStructure reportStructure = ReportStructure::defaultStructure();
    std::vector<BuiltReportEntry> entries; // in report order

    bool operator==(const BuiltReport&) const = default;
};

} // namespace vellicor
