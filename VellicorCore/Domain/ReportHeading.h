#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

struct DailyReport;

// A stored report as a list shows it: its row without the pages (Markdown
// and HTML), the entries and the workflow's name. The history and the
// dashboard hold a year of these; the one report a reader shows is read
// whole.
struct ReportHeading {
    std::int64_t id = 0;
    std::string workflowID;
    std::string reportDate; // "yyyy-MM-dd"
    std::string title;
    std::optional<std::string> pdfPath; // PDF of the latest successful PDF delivery
    Date createdAt{};

    // The heading of a whole report.
    static ReportHeading of(const DailyReport& report);

    bool operator==(const ReportHeading&) const = default;
};

} // namespace vellicor
