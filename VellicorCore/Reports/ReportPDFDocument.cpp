#include "Reports/ReportPDFDocument.h"

#include "Domain/DailyReport.h"
#include "Platform/UnicodeText.h"
#include "Reports/InlineMarkupFormatter.h"
#include "Reports/ReportModuleText.h"
#include "Reports/ReportWording.h"

namespace vellicor {
ReportPDFDocument ReportPDFDocument::fromReport(const DailyReport& report) {
    ReportPDFDocument document;
    document.reportDate = report.reportDate;
    document.title = report.title;
    if (report.workflowName) {
        document.workflowName = trimmed(*report.workflowName);
    }
    document.reportStructure = report.reportStructure;
    document.entries.reserve(report.entries.size());
    for (const auto& stored : report.entries) {
        Entry entry;
        // Same rule as the Markdown and the HTML page: a title with no visible
        // text is no title.
        const bool untitled = !stored.paperTitle || InlineMarkupFormatter::runs(*stored.paperTitle).empty();
        entry.paperTitle = untitled ? std::string(untitledPaperTitle) : *stored.paperTitle;
        entry.journal = stored.journal;
        entry.authors = stored.authors;
        entry.publicationDate = stored.publicationDate;
        entry.url = stored.url.value_or("");
        entry.doi = stored.doi;
        entry.analysisSource = stored.analysisSource;
        entry.entryModules = stored.entryModules;
        entry.originalAbstract = stored.originalAbstract;
        entry.shortHook = stored.shortHook;
        entry.apaCitation = stored.apaCitation;
        entry.abstractTranslation = stored.abstractTranslation;
        entry.plainExplanation = stored.plainExplanation;
        entry.researchQuestion = stored.researchQuestion;
        entry.methodAndEvidence = stored.methodAndEvidence;
        entry.keyFindings = stored.keyFindings;
        entry.contribution = stored.contribution;
        entry.detailedArgument = stored.detailedArgument;
        entry.limitations = stored.limitations;
        entry.relevanceText = stored.relevanceText;
        document.entries.push_back(std::move(entry));
    }
    return document;
}

const std::string& ReportPDFDocument::moduleText(const Entry& entry, ReportModule module) {
    return vellicor::moduleText(entry, module);
}

} // namespace vellicor
