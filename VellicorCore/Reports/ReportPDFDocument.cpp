#include "Reports/ReportPDFDocument.h"

#include "Domain/DailyReport.h"
#include "Platform/UnicodeText.h"
#include "Reports/InlineMarkupFormatter.h"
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
    switch (module) {
    case ReportModule::originalAbstract:
        return entry.originalAbstract;
    case ReportModule::shortHook:
        return entry.shortHook;
    case ReportModule::apaCitation:
        return entry.apaCitation;
    case ReportModule::abstractTranslation:
        return entry.abstractTranslation;
    case ReportModule::plainExplanation:
        return entry.plainExplanation;
    case ReportModule::researchQuestion:
        return entry.researchQuestion;
    case ReportModule::methodAndEvidence:
        return entry.methodAndEvidence;
    case ReportModule::keyFindings:
        return entry.keyFindings;
    case ReportModule::contribution:
        return entry.contribution;
    case ReportModule::detailedArgument:
        return entry.detailedArgument;
    case ReportModule::limitations:
        return entry.limitations;
    case ReportModule::relevance:
        return entry.relevanceText;
    }
    return entry.relevanceText;
}

} // namespace vellicor
