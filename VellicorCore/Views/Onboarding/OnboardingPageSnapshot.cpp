/*
 * Copies what the first-run guide shows out of the live message, workflow, research and settings
 * state into one plain value. The `of` function reads each concern through AppModel and keeps no
 * reference to it, so a snapshot stays as it was when state changes later and two can be compared
 * with `==`.
 */
#include "Views/Onboarding/OnboardingPageSnapshot.h"

#include "State/AppModel.h"

namespace vellicor {

OnboardingPageSnapshot OnboardingPageSnapshot::of(AppModel& model) {
    OnboardingPageSnapshot snapshot;
    snapshot.errorMessage = model.messages().currentErrorMessage();
    snapshot.statusMessage = model.messages().currentStatusMessage();
    const WorkflowStoreState& store = model.workflowStore().state();
    snapshot.isSaving = store.isSaving;
    snapshot.fetchIntervalDays = store.fetchIntervalDays;
    snapshot.fetchTime = store.fetchTime;
    snapshot.digestTime = store.digestTime;
    snapshot.digestWeekdays = store.digestWeekdays;
    const ResearchState& research = model.research().state();
    snapshot.researchTopics = research.researchTopics;
    snapshot.researchTopicDraft = research.researchTopicDraft;
    snapshot.researchTopicError = research.researchTopicError;
    snapshot.launchAtLoginEnabled = model.applicationSettings().state().launchAtLoginEnabled;
    return snapshot;
}

} // namespace vellicor
