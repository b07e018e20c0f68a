/*
 * Connects the model screens to an AppModel for tests. The action builders pick the parts of the
 * model that a screen may call, and the present functions turn its current state into a view.
 * followModelPage joins the two directions for the settings page, presenting it anew when the
 * model or the page's own values change. The builders hand over parts of the model, so the model
 * has to outlive the screens.
 */
#pragma once

#include "State/AppModel.h"
#include "Views/FollowState.h"
#include "Views/Models/ModelProfileSheet.h"
#include "Views/Models/ModelSettingsPage.h"
#include "Views/Models/ModelSettingsPresenter.h"
#include "Views/Onboarding/OnboardingModelCard.h"
#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include <map>
#include <string>

namespace vellicor::test {

// The model screens' calls into `model`, as the window's page factory gives them.
inline ModelSettingsPage::Actions modelPageActions(AppModel& model) {
    return {
        .drafts = model.modelProfileDrafts(), .editor = model.modelEditor(), .cloud = model.cloudModelPool()};
}

// The initializers must keep the order in which Actions declares its fields, as C++ requires. The
// desktop is held by pointer in the environment, so one has to be set there before this is called.
inline ModelProfileSheet::Actions modelEditorActions(AppModel& model) {
    return {.editor = model.modelEditor(),
            .library = model.modelLibrary(),
            .drafts = model.modelProfileDrafts(),
            .connectionTests = model.modelConnectionTests(),
            .credentials = model.storedCredentials(),
            .chatGPT = model.chatGPTAccounts(),
            .desktop = *model.context().environment().desktop};
}

// Unlike the sheet's actions, these include the profile chain, the cloud pool, the settings and
// the workflow persistence.
inline OnboardingModelCard::Actions onboardingModelStepActions(AppModel& model) {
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

// The model page's view over `model` and the page's own values, and the
// page following both, as the window's page factory does it.
inline ModelSettingsView presentModelPage(AppModel& model, const ModelSettingsPageValues& values) {
    const auto& editor = model.modelEditor().state();
    // Readiness is worked out here for each profile and keyed by its ID, so the presenter gets
    // finished texts and needs no access to the connection tests.
    std::map<std::string, std::string> readiness;
    for (const auto& profile : editor.llmProfiles) {
        readiness[profile.id] = model.modelConnectionTests().modelReadinessText(profile);
    }
    return ModelSettingsPresenter::present(
        {editor, model.workflowStore().state(), model.cloudPool().state(), model.modelLibrary().state()},
        readiness, values);
}

inline void followModelPage(AppModel& model, ModelSettingsPage& page) {
    // The values are read from the page at each refresh, not captured once, so a model change does
    // not undo what the user has set on the page.
    auto refresh = followState(model, &page,
                               [&page](AppModel& app) { page.apply(presentModelPage(app, page.values())); });
    // The same refresh serves changes made on the page. With the page as receiver, Qt drops the
    // connection when the page is destroyed.
    QObject::connect(&page, &ModelSettingsPage::valuesChanged, &page, refresh);
}

// The guide's model step over `model`, as the window's page factory presents it.
inline OnboardingModelStepView presentOnboardingModelStep(AppModel& model) {
    // Derived anew on each call, so the view matches the state read in the lines below.
    const auto derived =
        OnboardingModelDerived::of(model.derived(), model.modelEditor(), model.chatGPTAccounts());
    return OnboardingModelStepPresenter::present({model.modelEditor().state(), model.modelLibrary().state(),
                                                  model.applicationSettings().state(),
                                                  model.workflowStore().state(), derived});
}

} // namespace vellicor::test
