#pragma once

#include "Views/Models/ModelSettingsPresenter.h"

#include <map>
#include <string>
#include <utility>

namespace vellicor::test {

// What the model page reads, held by value, with the readiness words and
// the page's own values: the presenter test and the pictures build the page
// from this.
struct ModelSettingsTestState {
    ModelEditorState editor;
    WorkflowStoreState workflows;
    CloudPoolState cloudPool;
    ModelLibraryState library;
    // The readiness word of each profile, by id.
    std::map<std::string, std::string> readiness;
    ModelSettingsPageValues page;

    ModelSettingsInputs inputs() const { return {editor, workflows, cloudPool, library}; }
    ModelSettingsView present() const { return ModelSettingsPresenter::present(inputs(), readiness, page); }
    // The view the page asks for with its own values.
    ModelSettingsView present(const ModelSettingsPageValues& values) const {
        return ModelSettingsPresenter::present(inputs(), readiness, values);
    }

    void selectWorkflow(std::string id, std::string name) {
        workflows.selectedWorkflowID = std::move(id);
        workflows.workflowName = std::move(name);
    }
};

} // namespace vellicor::test
