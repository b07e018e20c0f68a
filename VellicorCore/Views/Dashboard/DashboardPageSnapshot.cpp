/*
 * Takes a self-contained copy of the state the dashboard needs, drawn from the workflow, pipeline,
 * startup and subscription states of `AppModel`. Most fields are copied straight across, while
 * three are reduced on the way: reports are cut to the newest few, paper jobs to those of one run,
 * and subscription sources to a count. The window's expanded flag and the time zone come in as
 * arguments, because they are not read from the model.
 */
#include "Views/Dashboard/DashboardPageSnapshot.h"

#include "State/AppModel.h"

#include <algorithm>

namespace vellicor {

DashboardPageSnapshot DashboardPageSnapshot::of(AppModel& model, bool failureQueueExpanded,
                                                const QTimeZone& zone) {
    DashboardPageSnapshot snapshot;
    snapshot.selectedWorkflow = model.workflowStore().state().selectedWorkflow();
    const auto& pipeline = model.pipelineStore().state();
    snapshot.metrics = pipeline.dashboardMetrics;
    snapshot.queuedCount = pipeline.queuedCount;
    snapshot.analysisFailedCount = pipeline.analysisFailedCount;
    snapshot.deliveryFailedCount = pipeline.deliveryFailedCount;
    snapshot.failedPapers = pipeline.failedPapers;
    // The smaller of the two bounds the index: five reports give three rounds, two give two, and
    // an empty list skips the loop.
    const auto shown = std::min(pipeline.recentReports.size(), shownReportCount);
    for (std::size_t index = 0; index < shown; ++index) {
        const auto& report = pipeline.recentReports[index];
        // Worked out while the pipeline state is at hand and keyed by report id, so a reader of
        // the snapshot needs only a lookup.
        snapshot.reportDeliveryStates[report.id] = pipeline.deliveryState(report);
        snapshot.recentReports.push_back(report);
    }
    snapshot.recentRuns = pipeline.recentRuns;
    // Only the running run's jobs are counted, by their status; their
    // answers stay behind.
    const auto active = std::find_if(pipeline.recentRuns.begin(), pipeline.recentRuns.end(),
                                     [](const RunRecord& run) { return run.status == RunStatus::running; });
    // With no running run the job map stays empty.
    if (active != pipeline.recentRuns.end()) {
        if (const auto jobs = pipeline.digestJobsByRunID.find(active->id);
            jobs != pipeline.digestJobsByRunID.end()) {
            // Indexing creates the entry even when the run's job list is empty.
            auto& copied = snapshot.digestJobsByRunID[active->id];
            for (const auto& job : jobs->second) {
                // Only these five fields are filled; the rest keep their defaults, so a copied job
                // must not be used as a full record.
                DigestPaperJobRecord brief;
                brief.id = job.id;
                brief.runID = job.runID;
                brief.paperID = job.paperID;
                brief.position = job.position;
                brief.status = job.status;
                copied.push_back(brief);
            }
        }
    }
    snapshot.nextFetchDescription = pipeline.nextFetchDescription;
    snapshot.nextDigestDescription = pipeline.nextDigestDescription;
    snapshot.isFetching = pipeline.isFetching;
    snapshot.isDigesting = pipeline.isDigesting;
    snapshot.isRetryingAnalysisFailures = pipeline.isRetryingAnalysisFailures;
    snapshot.isRetryingDeliveries = pipeline.isRetryingDeliveries;
    snapshot.isBootstrappingApp = model.startup().state().isBootstrappingApp;
    const auto& sources = model.journalSubscriptions().state().journalSources;
    snapshot.enabledSourceCount = std::count_if(sources.begin(), sources.end(),
                                                [](const JournalSource& source) { return source.enabled; });
    snapshot.batchSize = model.workflowStore().state().batchSize;
    snapshot.failureQueueExpanded = failureQueueExpanded;
    snapshot.timeZone = zone;
    return snapshot;
}

} // namespace vellicor
