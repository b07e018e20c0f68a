#pragma once

#include "Domain/DailySchedule.h"
#include "Domain/WorkflowDeletionPreview.h"
#include "Domain/WorkflowRecord.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTime>

namespace vellicor {

// The workflow list and selection, the create, rename and delete sheets, and
// the schedule and batch-size values of the workflow editor. The editor's
// times are times of day: only their hour and minute count.
struct WorkflowStoreState {
    std::vector<WorkflowRecord> workflows;
    // The workflow shown and edited.
    std::optional<std::string> selectedWorkflowID;
    std::string workflowName;
    std::string createWorkflowName;
    std::string renameWorkflowName;
    bool createWorkflowPresented = false;
    bool renameWorkflowPresented = false;
    bool deleteWorkflowPresented = false;
    std::optional<WorkflowDeletionPreview> workflowDeletionPreview;
    bool isLoadingWorkflowDeletionPreview = false;
    bool isDeletingWorkflow = false;
    // A create or a rename asked from its sheet runs.
    bool isCreatingWorkflow = false;
    bool isRenamingWorkflow = false;
    // The run plan sheet's save of both schedules runs; what its last
    // failure said, cleared when the next one starts.
    bool isSavingRunPlan = false;
    std::optional<std::string> runPlanSaveError;
    bool fetchScheduleEnabled = true;
    bool digestScheduleEnabled = true;
    QTime fetchTime = QTime(6, 0);
    std::int64_t fetchIntervalDays = 7;
    QTime digestTime = QTime(14, 47);
    std::set<ScheduleWeekday> digestWeekdays{scheduleWeekdayAllCases().begin(),
                                             scheduleWeekdayAllCases().end()};
    // Papers analysed per request, from minimumBatchSize to maximumBatchSize.
    std::int64_t batchSize = 5;
    static constexpr std::int64_t minimumBatchSize = 1;
    static constexpr std::int64_t maximumBatchSize = 10;
    // An explicit save (or the one that ends the first-run guide) runs.
    bool isSaving = false;
    bool isAutosaving = false;

    // The listed workflow with the selected id; nothing without a match.
    std::optional<WorkflowRecord> selectedWorkflow() const;

    bool operator==(const WorkflowStoreState&) const = default;
};

} // namespace vellicor
