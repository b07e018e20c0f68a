#include "WorkflowEditingTestSupport.h"

#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <QThreadPool>

namespace vellicor::test {

std::unique_ptr<AppModel> WorkflowEditingTest::loadedModel() {
    auto model = makeModel();
    awaitTask(model->reload().reloadState());
    drainEvents();
    return model;
}

void WorkflowEditingTest::settle(AppModel& model) {
    // Each step of a save hands work to the pool and resumes on a later
    // turn; a few dozen rounds cover the longest chain of steps.
    for (int round = 0; round < 40; ++round) {
        model.context().environment().workers->waitForDone();
        drainEvents();
    }
}

WorkflowConfiguration WorkflowEditingTest::stored(AppModel& model, const std::string& workflowID) {
    return model.services().database->workflows().loadConfiguration(workflowID);
}

std::string WorkflowEditingTest::selectedID(AppModel& model) {
    return model.workflowStore().state().selectedWorkflowID.value_or("");
}

void WorkflowEditingTest::typeWorkflowName(AppModel& model, const std::string& name) {
    model.workflowStore().update([&](WorkflowStoreState& fields) { fields.workflowName = name; });
}

} // namespace vellicor::test
