/*
 * Keeps the selected workflow's dashboard figures current and saves its two run schedules. The
 * refresh reads a snapshot on a worker and copies the differing parts into the pipeline store. The
 * save goes through an outer coroutine, which holds the busy flag and turns exceptions into the
 * sheet's error text, and an inner one, which does the steps and throws. Two static helpers
 * without state of their own pick the report minute and word the confirmation, so both work from
 * the same clamped times.
 */
#include "State/DashboardProgress.h"

#include "Domain/DashboardSnapshot.h"
#include "Domain/WorkflowScheduleDefaults.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "State/ContentBootstrap.h"
#include "State/MessagesConcern.h"
#include "State/PipelineStore.h"
#include "State/ScheduleEditorValues.h"
#include "State/StateContext.h"
#include "State/StateReload.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/DashboardQueries.h"
#include "Storage/WorkflowRepository.h"

#include <cstdio>
#include <optional>
#include <set>
#include <utility>

namespace vellicor {

namespace {

std::string dashboardClockText(std::int64_t hour, std::int64_t minute) {
    // Two ints of at most 11 characters, the colon and the terminator need 24 bytes, so 32 hold
    // even unclamped values. Hour 9 and minute 5 give "09:05".
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(hour), static_cast<int>(minute));
    return text;
}

} // namespace

QCoro::Task<> DashboardProgress::refreshDashboardProgress() {
    auto& context = m_context;
    const auto workflowID = context.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    auto read = [database = context.services().database.shared(), workflowID = *workflowID,
                 calendar = context.environment().calendar](std::stop_token) {
        return database->dashboard().dashboardSnapshot(workflowID, calendar);
    };
    auto snapshot = co_await context.attempt(std::move(read));
    if (!snapshot) {
        // Called every two seconds while a run is busy: a failed read is
        // simply tried again by the next call.
        co_return;
    }
    // The selection may have changed while the read ran. Storing the snapshot then would show one
    // workflow's figures under another.
    if (context.workflowStore().state().selectedWorkflowID != workflowID) {
        co_return;
    }
    // In place, and only what differs: this runs every two seconds during a
    // run, beside the large report and paper lists of the store.
    context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        bool changed = replaceIfChanged(state.dashboardMetrics, snapshot.value->metrics);
        // The compound assignment evaluates its right side even when something has already
        // changed; a short-circuiting "or" would skip the remaining fields after the first
        // difference.
        changed |= replaceIfChanged(state.queuedCount, snapshot.value->queuedCount);
        changed |= replaceIfChanged(state.analysisFailedCount, snapshot.value->analysisFailedCount);
        changed |= replaceIfChanged(state.deliveryFailedCount, snapshot.value->deliveryFailedCount);
        changed |= replaceIfChanged(state.failedPapers, std::move(snapshot.value->failedPapers));
        changed |= replaceIfChanged(state.recentRuns, std::move(snapshot.value->recentRuns));
        changed |= replaceIfChanged(state.digestJobsByRunID, std::move(snapshot.value->digestJobsByRunID));
        changed |= replaceIfChanged(state.llmAttemptsByJobID, std::move(snapshot.value->llmAttemptsByJobID));
        return changed;
    });
}

DailySchedule DashboardProgress::staggeredDigestSchedule(const DailySchedule& digest,
                                                         const std::vector<WorkflowRecord>& workflows,
                                                         const std::string& workflowID) {
    std::set<int> used;
    for (const auto& workflow : workflows) {
        // The workflow's own stored time is left out, otherwise saving an unchanged schedule would
        // collide with itself and move. Other workflows reserve their minute even when their
        // report schedule is disabled.
        if (workflow.id != workflowID) {
            used.insert(ScheduleEditorValues::minuteOfDay(workflow.digestSchedule.hour,
                                                          workflow.digestSchedule.minute));
        }
    }
    // The minute saved is the one checked for collisions: an out-of-range
    // time is never stored as it came.
    int minute = ScheduleEditorValues::minuteOfDay(digest.hour, digest.minute);
    // A disabled schedule keeps its minute even if it is taken. For an enabled one at 08:00,
    // minute 480, with 480 and 481 in use, the result is 482, which the division below turns back
    // into 08:02.
    if (digest.isEnabled && used.contains(minute)) {
        minute = WorkflowScheduleDefaults::resolveAvailableMinute(minute, used);
    }
    auto saved = digest;
    saved.hour = minute / 60;
    saved.minute = minute % 60;
    return saved;
}

std::string DashboardProgress::scheduleSavedMessage(const DailySchedule& requested,
                                                    const DailySchedule& saved) {
    // The request passes through the same clamp as the save, so a time that was merely clamped is
    // not announced as staggered. A request for 08:00 saved as 08:02 gets the second message,
    // naming 08:02.
    const int asked = ScheduleEditorValues::minuteOfDay(requested.hour, requested.minute);
    const auto askedText = dashboardClockText(asked / 60, asked % 60);
    const auto savedText = dashboardClockText(saved.hour, saved.minute);
    if (askedText == savedText) {
        return "自动运行计划已保存。";
    }
    return "计划已保存，报告时间已错开为 " + savedText + "。";
}

QCoro::Task<> DashboardProgress::saveDashboardSchedules(std::string workflowID, FetchSchedule fetch,
                                                        DailySchedule digest) {
    auto& store = m_context.workflowStore();
    const auto saving = m_context.raise(store, &WorkflowStoreState::isSavingRunPlan);
    if (!saving) {
        co_return;
    }
    store.update([](WorkflowStoreState& fields) { fields.runPlanSaveError = std::nullopt; });
    // The failure belongs to the sheet that asked, not to a banner.
    const auto saved = co_await StateContext::attempt(
        storeDashboardSchedules(std::move(workflowID), std::move(fetch), std::move(digest)));
    store.update([&saved](WorkflowStoreState& fields) { fields.runPlanSaveError = saved.failureText(); });
}

QCoro::Task<> DashboardProgress::storeDashboardSchedules(std::string workflowID, FetchSchedule fetch,
                                                         DailySchedule digest) {
    // Pending edits are written first, so that the reload further down does not read the workflow
    // without them. The selection is checked after this wait because it can change during it.
    co_await m_autosave.flushPendingWorkflowAutosave();
    auto& context = m_context;
    const auto& workflows = context.workflowStore().state();
    if (workflows.selectedWorkflowID != workflowID) {
        throw AppError::configuration("工作流已切换，请重新打开计划设置。");
    }
    // No suspension lies between the selection check and this line, so the list used for
    // collisions belongs to the same state that was checked.
    const auto saved = staggeredDigestSchedule(digest, workflows.workflows, workflowID);
    auto save = [database = context.services().database.shared(), workflowID, fetch, saved](std::stop_token) {
        database->workflows().saveSchedules(workflowID, fetch, saved);
    };
    // A failed write throws here, which skips the reload, the scheduler restart and the
    // confirmation.
    co_await context.run(std::move(save));
    // The stored schedules reach the workflow list, the schedule editor and
    // the next-run texts.
    co_await m_reload.reloadState();
    // Follows the reload because the scheduler is started with the workflows, which must already
    // carry the new times.
    WorkflowPersist::restartScheduler(m_launchHooks);
    context.messages().setStatusBannerMessage(scheduleSavedMessage(digest, saved));
}

} // namespace vellicor
