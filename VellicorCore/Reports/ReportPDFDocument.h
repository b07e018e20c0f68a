#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/AnalysisTexts.h"
#include "Domain/PaperCitation.h"
#include "Domain/ReportModule.h"
#include "Domain/ReportStructure.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

struct DailyReport;

// The drawable form of a stored report: what the report PDF shows, and
// nothing it does not. A plain value.
struct ReportPDFDocument {
    // One analysed paper. Journal, authors, date and DOI travel with it but
    // are not drawn.
    struct Entry {
        PaperCitation citation; // the title may carry inline italic and bold tags
        AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
        std::vector<ReportModule> entryModules; // drawn in this order
        std::string originalAbstract;
        AnalysisTexts analysis;

        bool operator==(const Entry&) const = default;
    };

    std::string reportDate;
    std::string title;
    std::optional<std::string> workflowName; // trimmed; empty when it was blank
    ReportStructure reportStructure;
    std::vector<Entry> entries; // in the report's order

    // The report's date, title and structure, its workflow name trimmed, and
    // one entry per report entry: "未命名论文" for an entry whose title is
    // missing or shows no text, the empty text for one without a URL, every
    // other field copied. Never fails.
    static ReportPDFDocument fromReport(const DailyReport& report);

    // The text an entry shows under a module: its original abstract or the
    // analysis text of the module (AnalysisTexts::text).
    static const std::string& moduleText(const Entry& entry, ReportModule module);

    bool operator==(const ReportPDFDocument&) const = default;
};

} // namespace vellicor
