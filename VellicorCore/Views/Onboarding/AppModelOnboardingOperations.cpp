#include "Views/Onboarding/AppModelOnboardingOperations.h"

#include "Domain/ResearchTopicRules.h"
#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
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

std::string AppModelOnboardingOperations::duplicateTopicMessage() {
    return "这个研究方向已经添加过了。";
}

std::string AppModelOnboardingOperations::invalidTopicMessage() {
    return "每个研究方向最多 10 个字，且不能只包含空白。";
}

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
    if (!m_model) {
        return;
    }
    m_model->research().update([](ResearchState& state) {
        const std::optional<std::string> topic = ResearchTopicRules::normalizeTopic(state.researchTopicDraft);
        if (!topic) {
            state.researchTopicError = invalidTopicMessage();
            return;
        }
        if (std::find(state.researchTopics.begin(), state.researchTopics.end(), *topic) !=
            state.researchTopics.end()) {
            state.researchTopicError = duplicateTopicMessage();
            return;
        }
        state.researchTopics.push_back(*topic);
        state.researchTopicDraft.clear();
        state.researchTopicError.reset();
    });
}

void AppModelOnboardingOperations::removeResearchTopic(const std::string& topic) {
    if (m_model) {
        m_model->research().update(
            [&topic](ResearchState& state) { std::erase(state.researchTopics, topic); });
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
