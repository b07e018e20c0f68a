#pragma once

#include "State/PipelineStoreState.h"

#include "Domain/DashboardMetrics.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportHeading.h"
#include "Domain/RunRecord.h"
#include "Domain/WorkflowRecord.h"
#include "State/ReportDeliveryState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTimeZone>

namespace vellicor {

class AppModel;

// What the dashboard reads of the application state, copied into one plain
// value so the page's rules are worked out and tested without a live state.
// Only the three newest reports are kept (the page shows no more), as
// headings, with their delivery states worked out by the state.
struct DashboardPageSnapshot {
    static constexpr std::size_t shownReportCount = 3;

    std::optional<WorkflowRecord> selectedWorkflow;
    DashboardMetrics metrics = DashboardMetrics::empty();
    std::int64_t queuedCount = 0;
    std::int64_t analysisFailedCount = 0;
    std::int64_t deliveryFailedCount = 0;
    std::vector<PaperRecord> failedPapers;
    std::vector<ReportHeading> recentReports;
    std::map<std::int64_t, ReportDeliveryState> reportDeliveryStates;
    std::vector<RunRecord> recentRuns;
    // The paper jobs by run; `of` copies only those of the running run.
    std::map<std::int64_t, std::vector<DigestPaperJobRecord>> digestJobsByRunID;
    std::string nextFetchDescription = "未设置";
    std::string nextDigestDescription = "未设置";
    bool isFetching = false;
    bool isDigesting = false;
    bool isRetryingAnalysisFailures = false;
    bool isRetryingDeliveries = false;
    bool isBootstrappingApp = true;
    // Subscription sources of the workflow that are switched on.
    std::int64_t enabledSourceCount = 0;
    std::int64_t batchSize = 5;
    // The window's own flag: the failure list is open.
    bool failureQueueExpanded = false;
    // Dates are shown in this zone; its identifier heads the schedule's footer.
    QTimeZone timeZone = QTimeZone::utc();

    // A fetch, a report run or a retry runs, for any workflow.
    bool isPipelineBusy() const { return pipelineBusy(*this); }

    // What `model` publishes now, shown in `zone`.
    static DashboardPageSnapshot of(AppModel& model, bool failureQueueExpanded,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());

    bool operator==(const DashboardPageSnapshot&) const = default;
};

} // namespace vellicor
