/*
 * Copies a stored daily report, entry by entry and in order, into the value the PDF is drawn from,
 * and finds an entry's text for a module. Missing titles and addresses are settled during the
 * copy, so drawing code needs no fallback for them.
 */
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
    // An absent name stays absent and a blank one becomes present but empty; the cover header
    // leaves out both.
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
        entry.citation =
            PaperCitation{.title = untitled ? std::string(untitledPaperTitle) : *stored.paperTitle,
                          .journal = stored.journal,
                          .authors = stored.authors,
                          .publicationDate = stored.publicationDate,
                          .url = stored.url.value_or(""),
                          .doi = stored.doi};
        entry.analysisSource = stored.analysisSource;
        entry.entryModules = stored.entryModules;
        entry.originalAbstract = stored.originalAbstract;
        entry.analysis = stored.analysis;
        document.entries.push_back(std::move(entry));
    }
    return document;
}

// The original abstract lies outside the analysis texts and is therefore handed in. The entry must
// outlive the returned reference.
const std::string& ReportPDFDocument::moduleText(const Entry& entry, ReportModule module) {
    return entry.analysis.text(module, entry.originalAbstract);
}

} // namespace vellicor
