#include "Views/Onboarding/AppModelOnboardingOperations.h"

#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
#include "State/ResearchProfileEditing.h"
#include "Views/Onboarding/OnboardingPresenter.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace vellicor {

namespace {

// Saves the workflow with the guide marked completed; the banner carries
// the outcome and `isSaving` covers the whole save.
QCoro::Task<> completeOnboarding(QPointer<AppModel> model, bool allowPendingResearchTopicDraft) {
    if (!model) {
        co_return;
    }
    model->workflowStore().cancelWorkflowAutosave();
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = true; });
    WorkflowPersistOptions options;
    options.markOnboardingCompleted = true;
    options.reloadAfterSave = true;
    options.restartScheduler = true;
    options.showSavedMessage = false;
    options.allowPendingResearchTopicDraft = allowPendingResearchTopicDraft;
    std::optional<std::string> failure;
    try {
        co_await model->workflowPersist().persistCurrentWorkflow(options);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!model) {
        co_return;
    }
    // Nothing clears the banner after a success.
    model->setErrorBannerMessage(failure);
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = false; });
}

} // namespace

AppModelOnboardingOperations::AppModelOnboardingOperations(AppModel& model)
    : m_model(&model) {}

void AppModelOnboardingOperations::finish() {
    if (!m_model || m_model->workflowStore().state().isSaving) {
        return;
    }
    if (!preparePendingResearchTopic()) {
        return;
    }
    auto saving = completeOnboarding(m_model, false);
    static_cast<void>(saving);
}

void AppModelOnboardingOperations::skip() {
    if (!m_model || m_model->workflowStore().state().isSaving) {
        return;
    }
    auto saving = completeOnboarding(m_model, true);
    static_cast<void>(saving);
}

bool AppModelOnboardingOperations::preparePendingResearchTopic() {
    const ResearchState before = m_model->research().state();
    if (isBlank(before.researchTopicDraft)) {
        return true;
    }
    addResearchTopic();
    const ResearchState& after = m_model->research().state();
    if (after.researchTopicDraft.empty() && after.researchTopics.size() > before.researchTopics.size()) {
        m_model->setErrorBannerMessage(std::nullopt);
        return true;
    }
    const std::string refusal = after.researchTopicError ? trimmed(*after.researchTopicError) : std::string();
    m_model->setErrorBannerMessage("还不能完成引导：" +
                                   (refusal.empty()
                                        ? std::string("请先回到“报告定制”页处理研究方向输入框中的内容。")
                                        : *after.researchTopicError));
    return false;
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
        const int clamped = std::clamp(days, OnboardingPresenter::minimumFetchIntervalDays,
                                       OnboardingPresenter::maximumFetchIntervalDays);
        m_model->workflowStore().update(
            [clamped](WorkflowStoreState& state) { state.fetchIntervalDays = clamped; });
    }
}

void AppModelOnboardingOperations::setFetchTime(QTime time) {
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
