#pragma once

#include "Domain/PaperPoolFilter.h"
#include "Domain/ReportDeliveryFilter.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace vellicor {

// What the dashboard asks of the application state and the window. Each
// call returns at once: a run or retry goes on in the state and its outcome
// reaches the user through the state's banners and published values.
// Tests answer with a recording fake. Main thread only.
class DashboardOperations {
public:
    virtual ~DashboardOperations() = default;

    // Starts a fetch, or a report run, of the selected workflow.
    virtual void runFetchNow() = 0;
    virtual void runDigestNow() = 0;
    // Puts analysis-failed papers back into the queue; an empty list means all of them.
    virtual void retryAnalysisFailures(std::vector<std::int64_t> paperIDs) = 0;
    // Sends every failed output of the workflow's reports again.
    virtual void retryFailedDeliveries() = 0;
    // Sends the failed outputs of the one report that holds the paper again.
    virtual void retryFailedDelivery(std::int64_t paperID) = 0;
    // Opens the paper database with the filter.
    virtual void showPapers(PaperPoolFilter filter) = 0;
    // Opens the report list of the history with the filter and the report chosen.
    virtual void showReports(ReportDeliveryFilter filter, std::optional<std::int64_t> reportID) = 0;
    // Opens the history on its run list.
    virtual void showRunHistory() = 0;
    // Opens the subscriptions page.
    virtual void showSubscriptions() = 0;
    // Opens the run-plan editor of the selected workflow.
    virtual void editSchedule() = 0;
    // Opens a stored report PDF in its default application.
    virtual void openReportPDF(const QString& path) = 0;
};

} // namespace vellicor
