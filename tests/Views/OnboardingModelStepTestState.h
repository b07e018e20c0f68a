#pragma once

#include "Views/Onboarding/OnboardingModelStepPresenter.h"

namespace vellicor::test {

// What the guide's model step reads, held by value: the presenter test and
// the pictures build the step from this.
struct OnboardingModelStepTestState {
    ModelEditorState editor;
    ModelLibraryState library;
    ApplicationSettingsState settings;
    WorkflowStoreState workflows;
    OnboardingModelDerived derived;

    OnboardingModelStepInputs inputs() const { return {editor, library, settings, workflows, derived}; }
    OnboardingModelStepView present() const { return OnboardingModelStepPresenter::present(inputs()); }

    // The selected provider's credential is stored.
    void storeCredential() {
        editor.configuredCredentialKinds.insert(editor.selectedProvider.credentialKind());
    }
};

} // namespace vellicor::test
