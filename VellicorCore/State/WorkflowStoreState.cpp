/*
 * Finds the selected workflow in the list by its id and returns a copy, which later changes to the
 * list do not reach.
 */
#include "State/WorkflowStoreState.h"

#include <algorithm>

namespace vellicor {

std::optional<WorkflowRecord> WorkflowStoreState::selectedWorkflow() const {
    if (!selectedWorkflowID) {
        return std::nullopt;
    }
    const auto found = std::find_if(workflows.begin(), workflows.end(), [&](const WorkflowRecord& workflow) {
        return workflow.id == *selectedWorkflowID;
    });
    return found == workflows.end() ? std::nullopt : std::optional(*found);
}

} // namespace vellicor
