#pragma once

#include "Domain/DailyReport.h"
#include "Domain/DashboardMetrics.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/DigestSummary.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportDeliveryFilter.h"
#include "Domain/ReportHeading.h"
#include "Domain/ReportHistoryTab.h"
#include "Domain/RunRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "State/PaperList.h"
#include "State/ReportDeliveryState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {

// A fetch, a report run or a retry runs, for any workflow; a Zotero library
// sync does not count. The one rule for anything holding the four run flags
// (the pipeline's fields, a page's copy of them).
template <class RunFlags>
bool pipelineBusy(const RunFlags& flags) {
    return flags.isFetching || flags.isDigesting || flags.isRetryingAnalysisFailures ||
           flags.isRetryingDeliveries;
}

// What the run-monitoring pages show: dashboard counters, the report
// history with its runs, jobs, model attempts and deliveries, the paper
// browser, the next-run texts and the busy flags of the run actions. The
// derived members recompute from the fields on every call.
struct PipelineStoreState {
    DashboardMetrics dashboardMetrics = DashboardMetrics::empty();
    ReportHistoryTab historyTab = ReportHistoryTab::reports;
    ReportDeliveryFilter reportFilter = ReportDeliveryFilter::all;
    // Page size of the report history; loading more adds one page.
    std::int64_t historyLimit = 100;
    std::int64_t paperLimit = 300;
    bool isLoadingHistory = false;
    // The workflow whose history load runs; set and cleared together with
    // `isLoadingHistory`. No page shows it.
    std::optional<std::string> historyLoadingWorkflowID;
    std::int64_t queuedCount = 0;
    std::int64_t analysisFailedCount = 0;
    std::int64_t deliveryFailedCount = 0;
    std::vector<PaperRecord> failedPapers;
    // The listed reports as headings: a year of pages would make every
    // reload and page of the history slow. The chosen one is read whole
    // into `openedReport`.
    std::vector<ReportHeading> recentReports;
    std::vector<RunRecord> recentRuns;
    std::map<std::int64_t, std::vector<DigestPaperJobRecord>> digestJobsByRunID;
    std::map<std::int64_t, std::vector<LLMAttemptRecord>> llmAttemptsByJobID;
    std::map<std::int64_t, std::vector<DeliveryRecord>> reportDeliveriesByReportID;
    std::optional<std::int64_t> selectedReportID;
    // The report with `selectedReportID`, whole, once its read finished;
    // another report (or none) while that read runs or when the chosen one
    // is not listed.
    std::optional<DailyReport> openedReport;
    PaperPoolFilter paperFilter = PaperPoolFilter::all;
    std::string paperSearchText;
    PaperBrowserStats paperBrowserStats;
    PaperList paperBrowserPapers;
    std::vector<PaperBrowserColumn> visiblePaperColumns = paperBrowserColumnDefaultVisible();
    std::optional<std::int64_t> selectedPaperID;
    // The reports, their deliveries and the Zotero save of the selected
    // paper; cleared when no paper is selected.
    std::vector<DailyReport> selectedPaperReports;
    std::map<std::int64_t, std::vector<DeliveryRecord>> selectedPaperDeliveriesByReportID;
    std::optional<ZoteroSaveRecord> selectedPaperZoteroSaveRecord;
    std::map<std::int64_t, ZoteroSaveRecord> zoteroSaveRecordsByPaperID;
    std::set<std::int64_t> zoteroSavingPaperIDs;
    std::string nextFetchDescription = "未设置";
    std::string nextDigestDescription = "未设置";
    // A fetch started by the user runs; the scheduled fetch skips meanwhile.
    bool isFetching = false;
    bool isDigesting = false;
    bool isRetryingAnalysisFailures = false;
    bool isRetryingDeliveries = false;
    // A Zotero library sync of the selected workflow runs.
    bool isSyncingZoteroLibrary = false;
    std::set<std::int64_t> retryingFullTextPaperIDs;

    // A fetch, digest or retry runs; a Zotero library sync does not count.
    bool isPipelineBusy() const { return pipelineBusy(*this); }

    // The derived members answer pointers into the fields (valid until the
    // next update) so no page copies the reports to read them.

    // The reports of `recentReports` that pass `reportFilter`, in their order:
    // `completed` keeps the delivered ones, `incomplete` every other.
    std::vector<const ReportHeading*> filteredReports() const;
    // The filtered report with `selectedReportID`, else the first filtered
    // report (also when the filter hides the chosen one); null when none pass.
    const ReportHeading* selectedReport() const;
    // The deliveries of the selected report; empty without one.
    const std::vector<DeliveryRecord>& selectedReportDeliveries() const;
    // The browser's paper with `selectedPaperID` (null when it is not
    // listed), or the first paper when none is chosen.
    const PaperRecord* selectedPaper() const;
    // Delivering while a run of `recentRuns` that made the report still runs;
    // otherwise decided by each output's latest delivery (greatest id).
    ReportDeliveryState deliveryState(const ReportHeading& report) const;
    // The run's statistics read as a digest summary; nothing when there are
    // none or they are not one.
    static std::optional<DigestSummary> digestSummary(const RunRecord& run);

    bool operator==(const PipelineStoreState&) const = default;
};

} // namespace vellicor
