#include "Views/History/HistoryPageSnapshot.h"

#include "State/AppModel.h"
#include "State/PipelineStore.h"
#include "State/WorkflowStore.h"

#include <algorithm>

namespace vellicor {

HistoryPageSnapshot HistoryPageSnapshot::of(AppModel& model, const QTimeZone& zone) {
    HistoryPageSnapshot snapshot;
    snapshot.selectedWorkflowID = model.workflowStore().state().selectedWorkflowID;
    const auto& pipeline = model.pipelineStore().state();
    snapshot.historyTab = pipeline.historyTab;
    snapshot.reportFilter = pipeline.reportFilter;
    snapshot.selectedReportID = pipeline.selectedReportID;
    snapshot.loadedReportCount = static_cast<std::int64_t>(pipeline.recentReports.size());
    // A year of reports is listed by heading and date only.
    for (const auto* report : pipeline.filteredReports()) {
        snapshot.filteredReports.push_back(
            {report->id, report->title, report->createdAt, pipeline.deliveryState(*report)});
    }
    snapshot.totalReports = pipeline.dashboardMetrics.totalReports;
    snapshot.isLoadingHistory = pipeline.isLoadingHistory;
    // The reader shows exactly the chosen report while it is listed, also
    // when the filter hides it, and nothing without a choice; its page comes
    // with the report read whole.
    if (pipeline.selectedReportID) {
        const auto found = std::find_if(
            pipeline.recentReports.begin(), pipeline.recentReports.end(),
            [&](const ReportHeading& report) { return report.id == *pipeline.selectedReportID; });
        if (found != pipeline.recentReports.end()) {
            if (pipeline.openedReport && pipeline.openedReport->id == found->id) {
                snapshot.selectedReport = *pipeline.openedReport;
            } else {
                // Its heading until the read of the whole report arrives.
                DailyReport heading;
                heading.id = found->id;
                heading.workflowID = found->workflowID;
                heading.reportDate = found->reportDate;
                heading.title = found->title;
                heading.pdfPath = found->pdfPath;
                heading.createdAt = found->createdAt;
                snapshot.selectedReport = std::move(heading);
            }
            snapshot.selectedReportDeliveryState = pipeline.deliveryState(*found);
            if (const auto deliveries = pipeline.reportDeliveriesByReportID.find(found->id);
                deliveries != pipeline.reportDeliveriesByReportID.end()) {
                snapshot.selectedReportDeliveries = deliveries->second;
            }
        }
    }
    snapshot.recentRuns = pipeline.recentRuns;
    for (const auto& [runID, jobs] : pipeline.digestJobsByRunID) {
        auto& copied = snapshot.digestJobsByRunID[runID];
        for (const auto& job : jobs) {
            // The analysis answer is not shown; it stays behind.
            auto brief = job;
            brief.resultJSON.reset();
            copied.push_back(std::move(brief));
        }
    }
    for (const auto& [jobID, attempts] : pipeline.llmAttemptsByJobID) {
        snapshot.attemptCountsByJobID[jobID] = static_cast<std::int64_t>(attempts.size());
    }
    snapshot.timeZone = zone;
    return snapshot;
}

} // namespace vellicor
