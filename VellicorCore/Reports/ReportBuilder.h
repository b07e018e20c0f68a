#pragma once

#include "Domain/BuiltReport.h"
#include "Domain/DailyReport.h"
#include "Platform/Clock.h"
#include "Platform/LocalCalendar.h"
#include "Reports/ReportHTMLPage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct PaperAnalysisResult;
struct PaperRecord;
struct ReportEntry;

// Turns the outcome of a digest run into the report that is stored and
// delivered (dated title, one entry per analysed paper, Markdown, HTML page),
// and narrows a stored report to one paper. Nothing here fails. Immutable
// apart from the page's cached logo; thread-safe.
class ReportBuilder {
public:
    // Brand images from the program's resources; dates in the process's
    // current time zone.
    ReportBuilder();
    ReportBuilder(ReportHTMLPage htmlPage, LocalCalendar calendar);

    // The report of a digest run. Each paper, in the given order, takes the
    // first analysis whose paper id is the paper's decimal id or its OpenAlex
    // id; papers without one are left out. An entry shows the modules of the
    // full-text structure when its analysis read the full text, else those of
    // the abstract structure. The title is the local date of `now`
    // ("yyyy-MM-dd") followed by "论文推送".
    BuiltReport buildReport(const std::vector<PaperRecord>& papers,
                            const std::vector<PaperAnalysisResult>& analyses,
                            const std::optional<std::string>& workflowName,
                            const ReportStructure& reportStructure,
                            const ReportStructure& fullTextReportStructure, Date now) const;

    // A copy of a stored report reduced to the paper's first entry, with
    // the title "report title · paper title" and its own Markdown and page;
    // nothing when the report has no entry for the paper. Fits the paper
    // detail's report-narrowing function.
    std::optional<DailyReport> makePaperScopedReport(const DailyReport& report, std::int64_t paperID) const;

    // "yyyy-MM-dd" of the local calendar day of `now`.
    std::string reportDate(Date now) const;

    // "**title**", a line feed and the trimmed body, escaped so a Markdown
    // viewer shows it as text; nothing for a blank body.
    static std::optional<std::string> markdownSection(std::string_view title, std::string_view body);
    // The Markdown of one entry: heading, analysis source, recommendation
    // and the entry's modules in its own order, blank blocks left out.
    static std::string markdownBody(const BuiltReportEntry& entry);
    static std::string markdownBody(const ReportEntry& entry);
    // The report title narrowed to a paper: the report title, " · " and the
    // trimmed paper title as stored (inline markup included); the report
    // title alone when the paper title is missing or blank.
    static std::string scopedTitle(std::string_view reportTitle,
                                   const std::optional<std::string>& paperTitle);

    const ReportHTMLPage& htmlPage() const { return m_htmlPage; }

private:
    ReportHTMLPage m_htmlPage;
    LocalCalendar m_calendar;
};

} // namespace vellicor
