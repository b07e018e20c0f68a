#pragma once

#include "Views/Research/ResearchProfileEditorPresenter.h"

namespace vellicor::test {

// The fields the research settings editor reads, held by value, with what
// the models allow: the presenter and editor tests and the screenshot
// scenes set them and present `inputs()`.
struct ResearchProfileEditorTestState {
    ResearchState research;
    ApplicationSettingsState settings;
    WorkflowStoreState workflows;
    ResearchModelAvailability models;

    ResearchProfileEditorInputs inputs() const { return {research, settings, workflows, models}; }

    // Every module switchable, as with a runnable model and a research topic.
    static ResearchProfileEditorTestState ready() {
        ResearchProfileEditorTestState state;
        state.research.researchTopics = {"平台劳动"};
        state.settings.unpaywallEmail = "me@example.org";
        state.models = {.hasAbstractProfiles = true,
                        .hasFullTextProfiles = true,
                        .hasRunnableAbstractModel = true,
                        .abstractSelectable = abstractConfigurableModules()};
        return state;
    }
    // No abstract model in the workflow's chain: nothing of it is switchable.
    void removeAbstractModels() {
        models.hasAbstractProfiles = false;
        models.hasRunnableAbstractModel = false;
        models.abstractSelectable.clear();
    }
};

} // namespace vellicor::test
