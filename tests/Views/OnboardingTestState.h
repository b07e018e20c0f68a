#pragma once

#include "Views/Onboarding/OnboardingPresenter.h"

#include <optional>
#include <string>
#include <utility>

namespace vellicor::test {

// What the guide reads, held by value: the presenter test, the page test
// and the pictures build the guide from this.
struct OnboardingTestState {
    WorkflowStoreState workflows;
    ResearchState research;
    ApplicationSettingsState settings;
    MessagesState messages;

    OnboardingInputs inputs() const { return {workflows, research, settings, messages}; }
    OnboardingView present(OnboardingStep step) const { return OnboardingPresenter::present(inputs(), step); }

    // The banners shown while no workflow is selected.
    void setBanners(std::optional<std::string> error, std::optional<std::string> status = std::nullopt) {
        messages.globalErrorMessage = std::move(error);
        messages.globalStatusMessage = std::move(status);
    }
};

} // namespace vellicor::test
