#pragma once

#include "Domain/DeliveryRecord.h"
#include "Domain/ReportDeliveryFilter.h"
#include "Domain/ReportHeading.h"
#include "Domain/ReportHistoryTab.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class AppDatabase;
class NavigationConcern;
class StateContext;

// One read of the report history: the headings of the newest reports up to
// the page limit, the kept report's after them when it lies beyond the page,
// and the deliveries of every listed report.
struct ReportHistoryPage {
    std::vector<ReportHeading> reports;
    std::map<std::int64_t, std::vector<DeliveryRecord>> deliveriesByReportID;

    bool operator==(const ReportHistoryPage&) const = default;
};

// The report history page of the selected workflow: the report list, page
// by page, with the deliveries of each report and a valid selection, the
// chosen report read whole, and the jump from the dashboard to it. One load
// per workflow runs at a time (PipelineStore's historyLoadingWorkflowID);
// the reads run on the workers. Owned by AppModel; main thread only.
class ReportHistory {
public:
    ReportHistory(StateContext& context, NavigationConcern& navigation)
        : m_context(context)
        , m_navigation(navigation) {}
    ReportHistory(const ReportHistory&) = delete;
    ReportHistory& operator=(const ReportHistory&) = delete;

    // Loads `historyLimit` reports (one page more when `more`), keeping the
    // selected report listed (last) when it is older than the page, then
    // keeps the selection when the filter shows it, else the first shown
    // report, else none, and opens the chosen report. Returns at once,
    // changing nothing, while a load of the same workflow runs. A storage
    // failure shows the error banner and keeps the list and selection (a
    // raised limit stays raised). A load whose workflow is no longer
    // selected stores nothing. Never fails.
    QCoro::Task<> loadReportHistory(bool more);

    // Opens the report history on `filter` with `reportID` chosen (none
    // allowed), loads it, and chooses and opens `reportID` again afterwards,
    // also when the filter hides it.
    QCoro::Task<> showReports(ReportDeliveryFilter filter, std::optional<std::int64_t> reportID);

    // Opens the report history on its run list.
    void showRunHistory();

    // Shows the report list or the run list.
    void selectTab(ReportHistoryTab tab);

    // Shows the report list under `filter`. The chosen report stays chosen
    // while the filter shows it; else the first shown report is chosen, or
    // none when the filter shows none. The chosen report is then read whole.
    // Nothing changes when the filter is already set.
    QCoro::Task<> selectFilter(ReportDeliveryFilter filter);

    // Chooses the report and reads it whole; nothing when it is already chosen.
    QCoro::Task<> selectReport(std::int64_t reportID);

    // Reads the listed report with `selectedReportID` whole into
    // `openedReport`; clears it when no listed report is chosen (or the
    // chosen one is gone). Only the latest call publishes, and only while
    // its workflow and report are still the chosen ones: an older read
    // finishing last changes nothing. A storage failure shows the error
    // banner and keeps what was opened. Never fails.
    QCoro::Task<> openSelectedReport();

    // Blocking read of one page, for work already on a worker. Throws the
    // storage failure.
    static ReportHistoryPage readReportHistoryPage(AppDatabase& database, const std::string& workflowID,
                                                   std::int64_t limit,
                                                   std::optional<std::int64_t> keptReportID);

    // What one further page adds to historyLimit.
    static constexpr std::int64_t pageSize = 100;

private:
    StateContext& m_context;
    NavigationConcern& m_navigation;
    // Counts the calls of openSelectedReport; a read publishes only when no
    // later call started.
    std::uint64_t m_openGeneration = 0;
};

} // namespace vellicor
