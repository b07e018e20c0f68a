#pragma once

#include "StateSupport/AppModelTestSupport.h"

#include "Domain/WorkflowConfiguration.h"

#include <memory>
#include <string>

namespace vellicor::test {

// The state loaded from its database (the seeded workflow selected), with
// helpers that let its background saves finish and read what was stored.
class WorkflowEditingTest : public AppModelTest {
protected:
    // A state after its first reload.
    std::unique_ptr<AppModel> loadedModel();
    // Lets the operations under way finish their work on the pool and
    // resume, turn after turn, until nothing is left to do. Never sleeps.
    static void settle(AppModel& model);
    static WorkflowConfiguration stored(AppModel& model, const std::string& workflowID);
    static std::string selectedID(AppModel& model);
    // Puts a name into the workflow editor.
    static void typeWorkflowName(AppModel& model, const std::string& name);
};

} // namespace vellicor::test
