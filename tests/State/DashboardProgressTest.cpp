/*
 * Checks how run schedules are saved and how the dashboard's progress is refreshed. A save first
 * writes pending edits, then moves a report time that another workflow has taken, stores both
 * schedules, reloads the state and restarts the scheduler. Saves and reads cross to a worker, so
 * the selected workflow can change before they end, and a result for the earlier selection must
 * then be dropped. The tests produce that moment on purpose by holding the worker with a gate,
 * changing the selection, and opening the gate again.
 */
#include "BrowseStateTestSupport.h"

#include "Pipeline/SchedulerService.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QTime>

namespace vellicor {
namespace {

using test::awaitTask;

// The schedule is disabled, yet the tests expect its minute to count as taken. A workflow that is
// switched off keeps its slot.
WorkflowRecord dashboardWorkflowAt(const std::string& id, std::int64_t hour, std::int64_t minute) {
    WorkflowRecord workflow;
    workflow.id = id;
    workflow.digestSchedule = DailySchedule(false, hour, minute, {});
    return workflow;
}

// Checks the pure calculation without a model. A taken minute moves forward one at a time: 14:47
// belongs to a and 14:48 to b, so the result is 14:49. After 23:59 the search goes on at 00:00. A
// disabled request is left alone even on a taken minute, and the workflow's own entry is skipped
// by its ID.
TEST(DashboardScheduleStaggerTest, ATakenReportMinuteMovesToTheNextFreeOneOfTheDay) {
    const std::vector<WorkflowRecord> workflows{
        dashboardWorkflowAt("own", 9, 0),
        dashboardWorkflowAt("a", 14, 47),
        dashboardWorkflowAt("b", 14, 48),
        dashboardWorkflowAt("c", 23, 59),
    };
    struct Case {
        const char* name;
        bool enabled;
        std::int64_t hour;
        std::int64_t minute;
        std::int64_t savedHour;
        std::int64_t savedMinute;
        const char* message;
    };
    // Clamping comes before the search: 30:75 becomes 23:59, which c holds, so it wraps to 00:00.
    // In the same way -2:-5 becomes 00:00, which is free, and the message then reports no move,
    // although the numbers differ from those typed in.
    const std::array cases{
        Case{"taken twice over", true, 14, 47, 14, 49, "计划已保存，报告时间已错开为 14:49。"},
        Case{"free", true, 14, 50, 14, 50, "自动运行计划已保存。"},
        Case{"wraps past midnight", true, 23, 59, 0, 0, "计划已保存，报告时间已错开为 00:00。"},
        Case{"disabled keeps its time", false, 14, 47, 14, 47, "自动运行计划已保存。"},
        Case{"own minute is not another's", true, 9, 0, 9, 0, "自动运行计划已保存。"},
        Case{"clamped before checking and saving", true, 30, 75, 0, 0,
             "计划已保存，报告时间已错开为 00:00。"},
        Case{"clamped and free", true, -2, -5, 0, 0, "自动运行计划已保存。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const DailySchedule requested(row.enabled, row.hour, row.minute, {ScheduleWeekday::monday});
        const auto saved = DashboardProgress::staggeredDigestSchedule(requested, workflows, "own");
        EXPECT_EQ(saved.hour, row.savedHour);
        EXPECT_EQ(saved.minute, row.savedMinute);
        EXPECT_EQ(saved.isEnabled, row.enabled);
        EXPECT_EQ(saved.weekdays, requested.weekdays);
        EXPECT_EQ(DashboardProgress::scheduleSavedMessage(requested, saved), row.message);
    }
}

class DashboardProgressTest : public test::BrowseStateTest {
protected:
    PipelineStore& store() { return m_model->pipelineStore(); }
    // Reads from the database, not from the loaded state, so it shows what was really saved. It
    // returns a copy, and it throws on an unknown ID so that a wrong ID fails the test instead of
    // yielding an empty record.
    WorkflowRecord storedWorkflow(const std::string& id) {
        for (auto& workflow : database().workflows().listWorkflows()) {
            if (workflow.id == id) {
                return workflow;
            }
        }
        throw std::runtime_error("no such workflow");
    }
};

TEST_F(DashboardProgressTest, SavingMovesTheReportTimeOffOtherWorkflowsThenReloadsAndRestartsTheScheduler) {
    // Occupies 14:47 and 14:48 with two other workflows, so the 14:47 requested below has to move
    // twice, to 14:49.
    for (const auto& [name, minute] : {std::pair("第二", 47), std::pair("第三", 48)}) {
        const auto id = addWorkflow(name);
        database().workflows().saveSchedules(id, FetchSchedule(true, 6, 0),
                                             DailySchedule(false, 14, minute, {}));
    }
    // Brings the added workflows into the loaded state before the save.
    awaitTask(m_model->reload().reloadState());
    std::vector<std::pair<bool, SchedulerService::ImmediateRunPolicy>> starts;
    // Installed after the setup and just before the save, so starts holds only what the save
    // causes. It captures the local vector by reference, which must outlive every call of the
    // hook.
    m_model->contentBootstrap().hooks().startScheduler = [&](bool runImmediately,
                                                             SchedulerService::ImmediateRunPolicy policy) {
        starts.emplace_back(runImmediately, policy);
    };
    const FetchSchedule fetch(true, 6, 0, 3);

    awaitTask(m_model->dashboardProgress().saveDashboardSchedules(workflowID(), fetch,
                                                                  DailySchedule(true, 14, 47, {})));

    const auto stored = storedWorkflow(workflowID());
    EXPECT_EQ(stored.fetchSchedule, fetch);
    EXPECT_EQ(stored.digestSchedule.hour, 14);
    EXPECT_EQ(stored.digestSchedule.minute, 49);
    EXPECT_EQ(m_model->messages().currentStatusMessage(), "计划已保存，报告时间已错开为 14:49。");
    // The picker's time shows the moved minute as well, so the state was refreshed after the save
    // and does not keep the 14:47 that was asked for.
    EXPECT_EQ(m_model->workflowStore().state().digestTime, QTime(14, 49));
    ASSERT_EQ(starts.size(), 1u);
    // The restart must not run anything at once, and it uses allDue where a launch uses
    // mostRecentDueOnly.
    EXPECT_FALSE(starts.front().first);
    EXPECT_EQ(starts.front().second, SchedulerService::ImmediateRunPolicy::allDue);
}

// The new name exists only in the state when the save begins, with its autosave still waiting for
// the 600 ms delay. If the save reloaded without writing it first, the stored name would replace
// the edit.
TEST_F(DashboardProgressTest, APendingAutosaveIsWrittenBeforeTheSchedulesAndSurvivesTheReload) {
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.workflowName = "改过的名字"; });
    m_model->workflowAutosave().scheduleWorkflowAutosave(std::chrono::milliseconds(600));

    awaitTask(m_model->dashboardProgress().saveDashboardSchedules(workflowID(), FetchSchedule(true, 7, 5),
                                                                  DailySchedule(true, 10, 0, {})));

    const auto stored = storedWorkflow(workflowID());
    EXPECT_EQ(stored.name, "改过的名字");
    EXPECT_EQ(stored.fetchSchedule.hour, 7);
    EXPECT_EQ(stored.digestSchedule.hour, 10);
    EXPECT_EQ(m_model->workflowStore().state().workflowName, "改过的名字");
    EXPECT_EQ(m_model->messages().currentStatusMessage(), "自动运行计划已保存。");
}

// The other workflow exists but is not the selected one, as when a sheet was left open across a
// switch. Nothing is written, the flag is down again at the end, and the reason goes to
// runPlanSaveError.
TEST_F(DashboardProgressTest, SavingForAWorkflowThatIsNoLongerSelectedSavesNothing) {
    const auto other = addWorkflow("第二");
    const auto before = storedWorkflow(other);

    awaitTask(m_model->dashboardProgress().saveDashboardSchedules(other, FetchSchedule(true, 1, 2),
                                                                  DailySchedule(true, 3, 4, {})));

    const auto& state = m_model->workflowStore().state();
    EXPECT_EQ(state.runPlanSaveError, "工作流已切换，请重新打开计划设置。");
    EXPECT_FALSE(state.isSavingRunPlan);
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt) << "the sheet shows it, no banner";
    EXPECT_EQ(storedWorkflow(other), before);
}

// Runs the same save twice, once undisturbed and once with a switch while it is held. In both rows
// a second request arrives in the middle and must vanish without a trace: its 23:00 is never
// stored, and it must not lower the flag that belongs to the first.
TEST_F(DashboardProgressTest, ASaveHoldsItsFlagDropsASecondRequestAndRecordsHowItEnded) {
    const auto other = addWorkflow("第二");
    awaitTask(m_model->reload().reloadState());
    struct Case {
        const char* name;
        // Selected while the save is held at the worker.
        bool switchMeanwhile;
        std::optional<std::string> error;
    };
    const std::array cases{
        Case{"saved", false, std::nullopt},
        Case{"switched meanwhile", true, "工作流已切换，请重新打开计划设置。"},
    };
    // Raised before each use, so the rows ask for 2:00 and 3:00. The second row thus differs from
    // what the first one stored, and an unwanted write could not go unnoticed.
    std::int64_t hour = 1;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto& store = m_model->workflowStore();
        store.update([&](WorkflowStoreState& state) {
            state.selectedWorkflowID = workflowID();
            state.runPlanSaveError = "上一次的失败";
        });
        const auto before = storedWorkflow(workflowID()).fetchSchedule;
        const FetchSchedule fetch(true, ++hour, 0);
        // The pending edits are written first, on the worker the gate holds.
        m_model->workflowAutosave().scheduleWorkflowAutosave(std::chrono::milliseconds(600));
        // Closed before the save starts, so the save stops at its first step on the worker and its
        // intermediate state can be examined.
        WorkerGate gate(*m_model);

        auto first = m_model->dashboardProgress().saveDashboardSchedules(workflowID(), fetch,
                                                                         DailySchedule(true, 9, 0, {}));
        EXPECT_TRUE(store.state().isSavingRunPlan);
        EXPECT_EQ(store.state().runPlanSaveError, std::nullopt) << "a new save clears the last failure";
        awaitTask(m_model->dashboardProgress().saveDashboardSchedules(
            workflowID(), FetchSchedule(true, 23, 0), DailySchedule(true, 9, 0, {})));
        EXPECT_TRUE(store.state().isSavingRunPlan) << "the second request ends at once";
        if (row.switchMeanwhile) {
            // The selection was still right when the save began, so only a check made after the
            // worker step can notice this switch.
            store.update([&](WorkflowStoreState& state) { state.selectedWorkflowID = other; });
        }
        gate.open();
        awaitTask(std::move(first));

        EXPECT_FALSE(store.state().isSavingRunPlan);
        EXPECT_EQ(store.state().runPlanSaveError, row.error);
        // After an error the schedule from before the save must still be stored; otherwise it is
        // the requested one.
        EXPECT_EQ(storedWorkflow(workflowID()).fetchSchedule, row.error ? before : fetch);
    }
}

TEST_F(DashboardProgressTest, TheProgressRefreshStoresTheDashboardButNotTheReportList) {
    const auto paper = addPaper("Alpha study");
    execute("UPDATE papers SET state = 'analysis_failed' WHERE id = ?;", {paper});
    addReport({paper});
    // A copy taken after the report was added, not a reference, so the later comparison shows
    // whether the refresh touched the list. The refresh does update the counts and the failed
    // papers.
    const auto reports = store().state().recentReports;

    awaitTask(m_model->dashboardProgress().refreshDashboardProgress());

    EXPECT_EQ(store().state().analysisFailedCount, 1);
    ASSERT_EQ(store().state().failedPapers.size(), 1u);
    EXPECT_EQ(store().state().failedPapers.front().id, paper);
    EXPECT_EQ(store().state().dashboardMetrics.totalPapers, 1);
    EXPECT_EQ(store().state().recentReports, reports);
}

// Applies one rule to four different reads: a result that arrives after a switch to another
// workflow must not reach the store. The failed paper and the report give each read something it
// would otherwise write.
TEST_F(DashboardProgressTest, AReadThatEndsAfterAWorkflowSwitchWritesNothing) {
    const auto other = addWorkflow("第二");
    awaitTask(m_model->reload().reloadState());
    const auto paper = addPaper("Alpha study");
    execute("UPDATE papers SET state = 'analysis_failed' WHERE id = ?;", {paper});
    addReport({paper});

    // The start functions are called inside the loop, after the gate is closed. Had the tasks been
    // stored instead, they would already be running before the gate could hold them.
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> start;
    };
    const std::array cases{
        Case{"paper browser", [&] { return m_model->paperBrowser().reloadPaperBrowser(); }},
        Case{"paper detail",
             [&] {
                 // The detail read needs a selected paper, so the row selects it before starting.
                 store().update([&](PipelineStoreState& state) { state.selectedPaperID = paper; });
                 return m_model->paperBrowser().reloadSelectedPaperDetail();
             }},
        Case{"report history", [&] { return m_model->reportHistory().loadReportHistory(true); }},
        Case{"dashboard", [&] { return m_model->dashboardProgress().refreshDashboardProgress(); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_model->workflowStore().update(
            [&](WorkflowStoreState& state) { state.selectedWorkflowID = workflowID(); });
        WorkerGate gate(*m_model);
        auto running = row.start();
        m_model->workflowStore().update([&](WorkflowStoreState& state) { state.selectedWorkflowID = other; });
        // Taken after the start and the switch, so changes made by those two are part of the
        // expected state and only writes by the finished read can differ. The two history loading
        // fields are the exception: the read sets them when it starts and must release them even
        // when its result is dropped, so they are expected to be cleared.
        auto before = store().state();
        before.isLoadingHistory = false;
        before.historyLoadingWorkflowID = std::nullopt;
        gate.open();

        awaitTask(std::move(running));

        EXPECT_EQ(store().state(), before);
        EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    }
}

} // namespace
} // namespace vellicor
