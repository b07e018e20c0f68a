#pragma once

#include "State/AppModel.h"
#include "Views/Models/ModelProfileEditor.h"
#include "Views/Models/ModelSettingsPage.h"
#include "Views/Onboarding/OnboardingModelStep.h"

namespace vellicor::test {

// The model screens' calls into `model`, as the window's page factory gives them.
inline ModelSettingsPage::Actions modelPageActions(AppModel& model) {
    return {
        .drafts = model.modelProfileDrafts(), .editor = model.modelEditor(), .cloud = model.cloudModelPool()};
}

inline ModelProfileEditor::Actions modelEditorActions(AppModel& model) {
    return {.editor = model.modelEditor(),
            .library = model.modelLibrary(),
            .drafts = model.modelProfileDrafts(),
            .connectionTests = model.modelConnectionTests(),
            .credentials = model.storedCredentials(),
            .chatGPT = model.chatGPTAccounts(),
            .desktop = *model.context().environment().desktop};
}

inline OnboardingModelStep::Actions onboardingModelStepActions(AppModel& model) {
    return {.editor = model.modelEditor(),
            .chain = model.modelProfileChain(),
            .chatGPT = model.chatGPTAccounts(),
            .credentials = model.storedCredentials(),
            .connectionTests = model.modelConnectionTests(),
            .cloud = model.cloudModelPool(),
            .settings = model.applicationSettings(),
            .persist = model.workflowPersist(),
            .desktop = *model.context().environment().desktop};
}

} // namespace vellicor::test
