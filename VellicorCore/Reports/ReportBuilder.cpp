/*
 * Joins papers with their analyses and writes the result as one report in two forms, Markdown and
 * HTML. Both forms are made from the same list of entries, so they hold the same papers in the
 * same order. A report cut down to one paper takes its stored entry, converts it to the entry type
 * used for new reports and goes through the same writing code. Titles pass through the inline
 * markup formatter, while section bodies are escaped as plain text.
 */
#include "Reports/ReportBuilder.h"

#include "Domain/PaperAnalysisResult.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportEntry.h"
#include "Platform/UnicodeText.h"
#include "Reports/InlineMarkupFormatter.h"
#include "Reports/ReportWording.h"

namespace vellicor {
namespace detail::report_builder {

std::string joinedBlocks(const std::vector<std::string>& blocks) {
    std::string joined;
    for (const auto& block : blocks) {
        // The separator is added only once there is text, so empty blocks at the start leave no
        // blank lines.
        if (!joined.empty()) {
            joined += "\n\n";
        }
        joined += block;
    }
    return joined;
}

// The first analysis in list order wins, matched by the paper's decimal id or its OpenAlex id: a
// paper with id 42 takes an analysis whose paper id is "42". The pointer refers into the given
// list and is valid only as long as that list is unchanged; null means no match.
const PaperAnalysisResult* matchingAnalysis(const PaperRecord& paper,
                                            const std::vector<PaperAnalysisResult>& analyses) {
    const std::string decimalID = std::to_string(paper.id);
    for (const auto& analysis : analyses) {
        // An empty OpenAlex id names no work, so it pairs with nothing.
        if (analysis.paperId == decimalID ||
            (!paper.openAlexID.empty() && analysis.paperId == paper.openAlexID)) {
            return &analysis;
        }
    }
    return nullptr;
}

BuiltReportEntry makeEntry(const PaperRecord& paper, const PaperAnalysisResult& analysis,
                           const ReportStructure& reportStructure,
                           const ReportStructure& fullTextReportStructure) {
    BuiltReportEntry entry;
    entry.paperID = paper.id;
    entry.citation = PaperCitation{.title = paper.citation.title,
                                   .journal = paper.citation.journal,
                                   .authors = paper.citation.authors,
                                   .publicationDate = paper.citation.publicationDate,
                                   .url = paper.citation.url,
                                   .doi = paper.citation.doi};
    entry.analysisSource = analysis.analysisSource;
    // The source of this one analysis picks the structure, so a single report can mix entries with
    // full-text modules and entries with the ordinary ones.
    entry.entryModules = ReportStructure::normalize(analysis.analysisSource == AnalysisInputMode::fullTextPDF
                                                        ? fullTextReportStructure.enabledModules
                                                        : reportStructure.enabledModules);
    entry.originalAbstract = paper.abstract;
    entry.trackingRecommendation = paper.trackingRecommendation;
    entry.analysis = analysis.analysis;
    entry.relevanceStatus = analysis.relevanceStatus;
    return entry;
}

} // namespace detail::report_builder

ReportBuilder::ReportBuilder()
    : ReportBuilder(ReportHTMLPage(), LocalCalendar::current()) {}

ReportBuilder::ReportBuilder(ReportHTMLPage htmlPage, LocalCalendar calendar)
    : m_htmlPage(std::move(htmlPage))
    , m_calendar(std::move(calendar)) {}

std::string ReportBuilder::reportDate(Date now) const {
    // The calendar decides which day an instant falls on, so the same instant can give different
    // dates in different time zones.
    return m_calendar.format(now, "yyyy-MM-dd", "zh_Hans_CN");
}

BuiltReport ReportBuilder::buildReport(const std::vector<PaperRecord>& papers,
                                       const std::vector<PaperAnalysisResult>& analyses,
                                       const std::optional<std::string>& workflowName,
                                       const ReportStructure& reportStructure,
                                       const ReportStructure& fullTextReportStructure, Date now) const {
    using namespace detail::report_builder;
    BuiltReport report;
    report.reportDate = reportDate(now);
    report.title = report.reportDate + std::string(reportTitleSuffix);
    report.workflowName = workflowName;
    report.reportStructure = reportStructure;
    // The papers set the order, not the analyses. A paper without an analysis is left out, and an
    // analysis without a paper is ignored; with no pairs at all, the report still gets its title
    // and both forms.
    for (const auto& paper : papers) {
        if (const auto* analysis = matchingAnalysis(paper, analyses)) {
            report.entries.push_back(makeEntry(paper, *analysis, reportStructure, fullTextReportStructure));
        }
    }
    // Title first, then one section per entry; the joining puts a blank line between them.
    std::vector<std::string> sections{"# " + InlineMarkupFormatter::markdown(report.title)};
    for (const auto& entry : report.entries) {
        sections.push_back(markdownBody(entry));
    }
    report.markdown = joinedBlocks(sections);
    report.html = m_htmlPage.buildHTML(report.title, workflowName, report.entries);
    return report;
}

// Gives nothing when no entry has this paper id; if several have it, the first one is used.
std::optional<DailyReport> ReportBuilder::makePaperScopedReport(const DailyReport& report,
                                                                std::int64_t paperID) const {
    const ReportEntry* found = nullptr;
    for (const auto& entry : report.entries) {
        if (entry.paperId == paperID) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    const std::string title = scopedTitle(report.title, found->paperTitle);
    std::vector<std::string> blocks;
    // The loop variable is a copy, since the elements of a braced list are const; that is what
    // makes moving from it below possible.
    for (auto text : {"# " + InlineMarkupFormatter::markdown(title), markdownBody(*found)}) {
        if (!isBlank(text)) {
            blocks.push_back(std::move(text));
        }
    }
    // Starts from a full copy so that every field not set below keeps the report's value. Title,
    // Markdown, HTML and entries must be replaced together, or they would describe different sets
    // of papers.
    DailyReport scoped = report;
    scoped.title = title;
    scoped.markdown = detail::report_builder::joinedBlocks(blocks);
    scoped.html =
        m_htmlPage.buildHTML(title, report.workflowName, {BuiltReportEntry::fromStoredEntry(*found)});
    scoped.entries = {*found};
    return scoped;
}

std::optional<std::string> ReportBuilder::markdownSection(std::string_view title, std::string_view body) {
    // A body of nothing but white space gives no section, so no title stands without text under
    // it.
    const std::string text = trimmed(body);
    if (text.empty()) {
        return std::nullopt;
    }
    // The body is outside text (an abstract, a model's reply): a Markdown
    // viewer shows it as written, never as markup, a link or HTML.
    return "**" + std::string(title) + "**\n" + InlineMarkupFormatter::markdownEscaped(text);
}

std::string ReportBuilder::markdownBody(const BuiltReportEntry& entry) {
    std::string heading = InlineMarkupFormatter::markdown(entry.citation.title);
    // Tested after formatting, so a title that comes out empty gets the placeholder as well.
    if (heading.empty()) {
        heading = untitledPaperTitle;
    }
    std::vector<std::string> blocks{"## 论文：" + heading};
    // Takes the optional as it comes, so each call below can pass a section that may be missing
    // without its own check.
    const auto add = [&blocks](std::optional<std::string> block) {
        if (block) {
            blocks.push_back(std::move(*block));
        }
    };
    add(markdownSection(analysisSourceTitle, analysisSourceLine(entry.analysisSource)));
    if (entry.trackingRecommendation) {
        add(markdownSection(recommendationTitle, *entry.trackingRecommendation));
    }
    // Sections follow the order of the entry's modules. The abstract is passed along because a
    // module's text is looked up from the analysis and the original abstract together.
    for (const auto module : entry.entryModules) {
        add(markdownSection(displayName(module), entry.analysis.text(module, entry.originalAbstract)));
    }
    return detail::report_builder::joinedBlocks(blocks);
}

std::string ReportBuilder::markdownBody(const ReportEntry& entry) {
    // Converting first keeps one writer for both entry types, so a stored entry and a new one with
    // the same content give the same Markdown.
    return markdownBody(BuiltReportEntry::fromStoredEntry(entry));
}

std::string ReportBuilder::scopedTitle(std::string_view reportTitle,
                                       const std::optional<std::string>& paperTitle) {
    // The paper title keeps its inline markup: every output renders a
    // report title through the inline markup formatter.
    const std::string paper = paperTitle ? trimmed(*paperTitle) : std::string();
    // A missing title and a blank one are treated alike: report title "R" with paper " P " gives
    // "R · P", and with no paper title just "R", without a dangling separator.
    if (paper.empty()) {
        return std::string(reportTitle);
    }
    return std::string(reportTitle) + " · " + paper;
}

} // namespace vellicor
