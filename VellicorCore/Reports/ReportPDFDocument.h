#pragma once

#include "Domain/AnalysisInputMode.h"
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
        std::string paperTitle; // may carry inline italic and bold tags
        std::optional<std::string> journal;
        std::optional<std::string> authors;
        std::optional<std::string> publicationDate;
        std::string url; // empty when the paper has none
        std::optional<std::string> doi;
        AnalysisInputMode analysisSource = AnalysisInputMode::abstract;
        std::vector<ReportModule> entryModules; // drawn in this order
        std::string originalAbstract;
        std::string shortHook;
        std::string apaCitation;
        std::string abstractTranslation;
        std::string plainExplanation;
        std::string researchQuestion;
        std::string methodAndEvidence;
        std::string keyFindings;
        std::string contribution;
        std::string detailedArgument;
        std::string limitations;
        std::string relevanceText;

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

    // The text an entry shows under a module (`relevance` shows
    // `relevanceText`, every other module the field of its name).
    static const std::string& moduleText(const Entry& entry, ReportModule module);

    bool operator==(const ReportPDFDocument&) const = default;
};

} // namespace vellicor
