#pragma once

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/WorkflowRecord.h"

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class StateContext;
class StateReload;
class WorkflowAutosave;
struct LaunchHooks;

// The dashboard of the selected workflow beyond the state's reload: its
// progress figures, refreshed while a run is busy, and the save of its two
// run schedules from the schedule editor. Owned by AppModel; main thread only.
class DashboardProgress {
public:
    DashboardProgress(StateContext& context, WorkflowAutosave& autosave, StateReload& reload,
                      const LaunchHooks& launchHooks)
        : m_context(context)
        , m_autosave(autosave)
        , m_reload(reload)
        , m_launchHooks(launchHooks) {}
    DashboardProgress(const DashboardProgress&) = delete;
    DashboardProgress& operator=(const DashboardProgress&) = delete;

    // Reads the dashboard on the workers and, when the workflow is still
    // selected, stores its metrics, counters, failure queue, recent runs,
    // jobs and model attempts (the report list belongs to the history). A
    // failure changes nothing and says nothing: the next refresh tries again.
    QCoro::Task<> refreshDashboardProgress();

    // Saves the workflow's fetch schedule as given and its report schedule
    // moved off the report minutes of every other workflow, then reloads,
    // restarts the scheduler and says which time was saved. `isSavingRunPlan`
    // covers it and a second request meanwhile is dropped; it never throws:
    // `runPlanSaveError` is cleared when it starts and holds the failure's
    // text after one ("工作流已切换，请重新打开计划设置。" when `workflowID`
    // is not the selected workflow, and nothing is saved then).
    QCoro::Task<> saveDashboardSchedules(std::string workflowID, FetchSchedule fetch, DailySchedule digest);

    // The report schedule to store: hour and minute clamped, and, when it is
    // enabled and another workflow reports at that minute, the next free
    // minute of the day after it (wrapping past midnight).
    static DailySchedule staggeredDigestSchedule(const DailySchedule& digest,
                                                 const std::vector<WorkflowRecord>& workflows,
                                                 const std::string& workflowID);
    // "自动运行计划已保存。", or the staggering message naming the saved time
    // when it differs from the requested one.
    static std::string scheduleSavedMessage(const DailySchedule& requested, const DailySchedule& saved);

private:
    // The steps of saveDashboardSchedules; throws its failures.
    QCoro::Task<> storeDashboardSchedules(std::string workflowID, FetchSchedule fetch, DailySchedule digest);

    StateContext& m_context;
    WorkflowAutosave& m_autosave;
    StateReload& m_reload;
    const LaunchHooks& m_launchHooks;
};

} // namespace vellicor
