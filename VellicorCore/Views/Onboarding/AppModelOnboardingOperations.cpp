/*
 * Carries the guide's edits and its two ways of ending over to the application state. Edits go
 * straight into the research, schedule and settings fields, after values that the schedule cannot
 * hold have been clamped or refused. Finishing and skipping both start the same asynchronous
 * completion, and both are ignored while a workflow save is running.
 */
#include "Views/Onboarding/AppModelOnboardingOperations.h"

#include "State/AppModel.h"
#include "State/ResearchProfileEditing.h"
#include "State/WorkflowLifecycle.h"
#include "Views/Onboarding/OnboardingPresenter.h"

#include <algorithm>

namespace vellicor {

AppModelOnboardingOperations::AppModelOnboardingOperations(AppModel& model)
    : m_model(&model) {}

void AppModelOnboardingOperations::finish() {
    if (!m_model || m_model->workflowStore().state().isSaving) {
        return;
    }
    auto& lifecycle = m_model->workflowLifecycle();
    // A topic still sitting in the draft has to be dealt with before completion starts. When this
    // step returns false, the guide is not finished and the call ends here.
    if (!lifecycle.preparePendingResearchTopicForOnboardingCompletion()) {
        return;
    }
    auto finishing = lifecycle.finishOnboarding(false);
    static_cast<void>(finishing);
}

// Leaves out the pending topic step of finish, so a half-typed topic cannot hold up skipping. The
// true argument marks the completion as a skip.
void AppModelOnboardingOperations::skip() {
    if (!m_model || m_model->workflowStore().state().isSaving) {
        return;
    }
    auto finishing = m_model->workflowLifecycle().finishOnboarding(true);
    static_cast<void>(finishing);
}

void AppModelOnboardingOperations::setResearchTopicDraft(const std::string& draft) {
    if (m_model) {
        m_model->research().update([&draft](ResearchState& state) { state.researchTopicDraft = draft; });
    }
}

void AppModelOnboardingOperations::addResearchTopic() {
    if (m_model) {
        m_model->researchProfileEditing().addResearchTopic();
    }
}

void AppModelOnboardingOperations::removeResearchTopic(const std::string& topic) {
    if (m_model) {
        m_model->researchProfileEditing().removeResearchTopic(topic);
    }
}

void AppModelOnboardingOperations::setFetchIntervalDays(int days) {
    if (m_model) {
        // Both bounds are inclusive: a number below the minimum is stored as the minimum, and one
        // above the maximum as the maximum.
        const int clamped = std::clamp(days, OnboardingPresenter::minimumFetchIntervalDays,
                                       OnboardingPresenter::maximumFetchIntervalDays);
        m_model->workflowStore().update(
            [clamped](WorkflowStoreState& state) { state.fetchIntervalDays = clamped; });
    }
}

void AppModelOnboardingOperations::setFetchTime(QTime time) {
    // An invalid time leaves the stored one in place. A default-constructed QTime or QTime(24, 0)
    // is refused, while QTime(0, 0) is midnight and accepted.
    if (m_model && time.isValid()) {
        m_model->workflowStore().update([time](WorkflowStoreState& state) { state.fetchTime = time; });
    }
}

void AppModelOnboardingOperations::randomizeFetchTime() {
    if (m_model) {
        m_model->scheduleEditorValues().randomizeFetchScheduleTime();
    }
}

void AppModelOnboardingOperations::setDigestTime(QTime time) {
    if (m_model && time.isValid()) {
        m_model->workflowStore().update([time](WorkflowStoreState& state) { state.digestTime = time; });
    }
}

void AppModelOnboardingOperations::randomizeDigestTime() {
    if (m_model) {
        m_model->scheduleEditorValues().randomizeDigestScheduleTime();
    }
}

// The given set replaces the stored one as a whole; an empty set is ignored and the previous days
// stay.
void AppModelOnboardingOperations::setDigestWeekdays(const std::set<ScheduleWeekday>& weekdays) {
    // The report plan keeps at least one day.
    if (m_model && !weekdays.empty()) {
        m_model->workflowStore().update(
            [&weekdays](WorkflowStoreState& state) { state.digestWeekdays = weekdays; });
    }
}

void AppModelOnboardingOperations::setLaunchAtLogin(bool enabled) {
    if (m_model) {
        m_model->applicationSettings().update(
            [enabled](ApplicationSettingsState& state) { state.launchAtLoginEnabled = enabled; });
    }
}

} // namespace vellicor
