/*
 * Builds fixed dashboard states and turns each into a page ready to be photographed. The states
 * are layered: a workflow with its schedules comes first, then the stocked state adds totals, a
 * fetch run and reports, and the fetching, digesting and failures states each change a copy of
 * that. The first-steps state branches off before the stock is added, and the no-workflow state
 * starts from nothing. dashboardScene() calls the chosen builder, presents its state at one fixed
 * moment and places the page in a scrolling detail column. Dates are offsets from that same
 * moment, so they agree with the page's clock.
 */
#include "DashboardTestState.h"
#include "SceneModel.h"
#include "ScreenshotScene.h"

#include "State/AppModel.h"

#include "Domain/DashboardDayCount.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/PaperRecord.h"
#include "Domain/RunRecord.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceTheme.h"
#include "State/QtStateTimers.h"
#include "Views/Dashboard/DashboardPage.h"
#include "Views/Dashboard/DashboardPresenter.h"

#include <chrono>
#include <string>

#include <QPalette>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

using namespace std::chrono_literals;
using test::DashboardTestState;

// 2026-12-17 09:30 in Shanghai.
Date sceneNow() {
    return dateFromMilliseconds(1'797'471'000'000);
}

// Steps back in whole 24-hour spans, so the time of day stays 09:30 in Shanghai: one day ago is
// 2026-12-16 09:30.
Date sceneDaysAgo(int days) {
    return sceneNow() - std::chrono::hours(24 * days);
}

// The state is returned by value, so a builder that starts from it can change its copy without
// touching another scene.
DashboardTestState sceneWorkflowState() {
    DashboardTestState state;
    WorkflowRecord workflow;
    workflow.id = "w1";
    workflow.name = "神经科学周报";
    workflow.fetchSchedule = FetchSchedule(true, 6, 5, 1);
    workflow.digestSchedule = DailySchedule(
        true, 14, 47, {ScheduleWeekday::monday, ScheduleWeekday::wednesday, ScheduleWeekday::friday});
    state.selectWorkflow(workflow);
    // These two descriptions are plain text, not worked out from the schedules above, so a changed
    // schedule needs its text changed too. They fit the fixed moment: 2026-12-17 is a Thursday,
    // and the next of Monday, Wednesday and Friday is the 18th.
    state.pipeline.nextFetchDescription = "2026-12-18 06:05";
    state.pipeline.nextDigestDescription = "2026-12-18 14:47";
    state.setEnabledSourceCount(6);
    state.workflows.batchSize = 12;
    return state;
}

DashboardTestState sceneStockedState() {
    auto state = sceneWorkflowState();
    state.pipeline.dashboardMetrics.totalPapers = 1234;
    state.pipeline.dashboardMetrics.deliveredPapers = 1180;
    state.pipeline.dashboardMetrics.totalReports = 42;
    state.pipeline.dashboardMetrics.deliveredReports = 40;
    RunRecord fetch;
    fetch.id = 90;
    fetch.kind = RunKind::fetch;
    fetch.status = RunStatus::succeeded;
    fetch.startedAt = sceneNow() - 3h;
    fetch.finishedAt = sceneNow() - 3h + 2min;
    // The counts agree with each other and with the rest of the state: 18 inserted and 13 updated
    // make 31 fetched, 6 sources are enabled, and 18 is also the last figure in the daily counts
    // below.
    fetch.statsJSON = R"({"requestedSourceCount":6,"requestedTopicCount":0,"requestedJournalCount":6,)"
                      R"("requestedISSNCount":6,"fetchedWorkCount":31,"insertedCount":18,"updatedCount":13,)"
                      R"("skippedDeliveredCount":0})";
    state.pipeline.dashboardMetrics.latestFetch = fetch;
    const std::int64_t counts[] = {4, 0, 12, 7, 0, 3, 18};
    // Oldest day first: index 0 is six days ago with 4 papers, index 6 is today with 18. A day
    // without papers still gets an entry with 0, so the series keeps seven days.
    for (int index = 0; index < 7; ++index) {
        state.pipeline.dashboardMetrics.additions.push_back({sceneDaysAgo(6 - index), counts[index]});
    }
    state.pipeline.queuedCount = 24;
    // Newest first, with title and creation date kept in step by hand: index 0 gives report 30,
    // dated 2026-12-16 and created one day ago; index 2 gives report 28, dated 2026-12-14.
    for (int index = 0; index < 3; ++index) {
        ReportHeading report;
        report.id = 30 - index;
        report.title = "神经科学周报 · 2026-12-" + std::to_string(16 - index);
        report.createdAt = sceneDaysAgo(index + 1);
        // Report 29 gets no PDF path, so the list holds reports both with and without a file.
        if (index != 1) {
            report.pdfPath = "/tmp/report-" + std::to_string(report.id) + ".pdf";
        }
        state.addReport(report, index == 0 ? ReportDeliveryState::partiallyDelivered
                                           : ReportDeliveryState::delivered);
    }
    return state;
}

// The run began at 09:25:48 and its finishedAt is left unset, as it is still going. Its id, 91,
// follows the finished fetch, 90, and is the one the digest jobs refer to.
RunRecord sceneRunningRun(RunKind kind) {
    RunRecord run;
    run.id = 91;
    run.kind = kind;
    run.status = RunStatus::running;
    run.startedAt = sceneNow() - 4min - 12s;
    return run;
}

DashboardTestState sceneFetchingState() {
    auto state = sceneStockedState();
    // The flag and the running run are set together, so both sources tell the page the same thing.
    state.pipeline.isFetching = true;
    state.pipeline.recentRuns = {sceneRunningRun(RunKind::fetch)};
    return state;
}

DashboardTestState sceneDigestingState() {
    auto state = sceneStockedState();
    state.pipeline.isDigesting = true;
    state.pipeline.recentRuns = {sceneRunningRun(RunKind::digest)};
    std::vector<DigestPaperJobRecord> jobs;
    // Twelve jobs, as many as the batch size: positions 0 to 4 succeeded, 5 and 6 failed, 7 to 11
    // are still queued, so 7 of 12 are done with.
    for (int index = 0; index < 12; ++index) {
        DigestPaperJobRecord job;
        job.id = 500 + index;
        job.runID = 91;
        job.position = index;
        job.status = index < 5   ? DigestPaperJobStatus::succeeded
                     : index < 7 ? DigestPaperJobStatus::failed
                                 : DigestPaperJobStatus::queued;
        jobs.push_back(job);
    }
    // The key must equal the id given by sceneRunningRun(), or the jobs would belong to no run in
    // the list.
    state.pipeline.digestJobsByRunID[91] = jobs;
    return state;
}

DashboardTestState sceneFailuresState() {
    auto state = sceneStockedState();
    state.pipeline.analysisFailedCount = 3;
    state.pipeline.deliveryFailedCount = 1;
    state.failureQueueExpanded = true;
    const char* titles[] = {"Cortical dynamics of working memory under load",
                            "A single-cell atlas of the developing hippocampus",
                            "Sleep spindles and memory consolidation in older adults"};
    for (int index = 0; index < 3; ++index) {
        PaperRecord paper;
        paper.id = 700 + index;
        paper.citation.title = titles[index];
        paper.state = index == 2 ? PaperState::deliveryFailed : PaperState::analysisFailed;
        // The paper at index 1 gets no error text, so the queue also holds a failure without a
        // stated reason.
        if (index == 0) {
            paper.lastError = "模型返回的内容无法解析为 JSON。";
        } else if (index == 2) {
            paper.lastError = "Notion 页面创建失败：目标数据库不可访问。";
        }
        state.pipeline.failedPapers.push_back(paper);
    }
    return state;
}

DashboardTestState sceneNoWorkflowState() {
    return {};
}

DashboardTestState sceneFirstStepsState() {
    auto state = sceneWorkflowState();
    state.setEnabledSourceCount(0);
    // The week is filled with zeros instead of being left empty, so the page gets seven days of
    // data that add up to nothing.
    for (int index = 0; index < 7; ++index) {
        state.pipeline.dashboardMetrics.additions.push_back({sceneDaysAgo(6 - index), 0});
    }
    return state;
}

// The page in the window's detail column, scrolling as the frame scrolls it.
QWidget* dashboardScene(DashboardTestState (*state)()) {
    // Static, so the timers outlive this call; the page is handed them here and goes on living
    // after the function returns. The scenes share the one object.
    static QtStateTimers timers;
    auto* scroll = new WorkspaceScrollArea(Qt::ScrollBarAsNeeded);
    auto& model = sceneModel();
    auto* page = new DashboardPage({sceneShell(), model.retryOperations(), model.paperBrowser(),
                                    model.reportHistory(), model.navigation(), sceneFrame(), sceneDesktop()},
                                   timers, [] { return sceneNow(); });
    // The state is presented at the same moment that the page's own clock returns, so ages and
    // elapsed times agree: the running run shows as 4 min 12 s old by either.
    page->apply(state().present(sceneNow()));
    scroll->setWidget(page);
    return detailColumnScene(scroll);
}

} // namespace

std::vector<ScreenshotScene> dashboardScenes() {
    const QSize size(1060, 1000);
    return {
        {QStringLiteral("dashboard-idle"), size, [] { return dashboardScene(sceneStockedState); }},
        {QStringLiteral("dashboard-fetching"), size, [] { return dashboardScene(sceneFetchingState); }},
        {QStringLiteral("dashboard-digesting"), size, [] { return dashboardScene(sceneDigestingState); }},
        {QStringLiteral("dashboard-failures"), size, [] { return dashboardScene(sceneFailuresState); }},
        {QStringLiteral("dashboard-no-workflow"), size, [] { return dashboardScene(sceneNoWorkflowState); }},
        {QStringLiteral("dashboard-first-steps"), size, [] { return dashboardScene(sceneFirstStepsState); }},
    };
}

} // namespace vellicor::screenshots
