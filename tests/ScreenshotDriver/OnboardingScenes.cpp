#include "ScreenshotScene.h"

#include "Shell/StartupScreen.h"
#include "State/AppModel.h"
#include "Views/Onboarding/OnboardingPage.h"
#include "Views/Onboarding/OnboardingPageSnapshot.h"
#include "Views/Research/ResearchProfileEditorView.h"
#include "Views/ResearchProfileEditorTestState.h"

#include <QCoreApplication>
#include <QEvent>

namespace vellicor::screenshots {

namespace {

// The research editor over a workflow with a runnable abstract model and a
// full-text model, full-text analysis on and no contact e-mail yet.
test::ResearchProfileEditorTestState researchEditorSceneState(bool refused) {
    auto state = test::ResearchProfileEditorTestState::ready();
    state.research.researchTopics = {"钙钛矿", "固态电池", "单原子催化"};
    state.research.researchTopicDraft = refused ? "这个方向名字实在是太长了" : "催化";
    if (refused) {
        state.research.researchTopicError = "每个研究方向最多 10 个字，且不能只包含空白。";
    }
    state.research.fullTextAnalysisEnabled = true;
    state.settings.unpaywallEmail.clear();
    state.workflows.batchSize = 5;
    return state;
}

OnboardingPageSnapshot onboardingSceneSnapshot() {
    OnboardingPageSnapshot snapshot;
    snapshot.researchTopics = {"钙钛矿", "固态电池", "单原子催化"};
    snapshot.researchTopicDraft = "催化";
    snapshot.fetchIntervalDays = 7;
    snapshot.fetchTime = QTime(6, 0);
    snapshot.digestTime = QTime(14, 47);
    snapshot.digestWeekdays = {ScheduleWeekday::monday, ScheduleWeekday::wednesday, ScheduleWeekday::friday};
    return snapshot;
}

// The guide as the window shows it on a fresh install: on the gradient,
// 24 px in, at most 1080 px wide.
QWidget* onboardingScene(OnboardingStep step, OnboardingPageSnapshot snapshot) {
    auto& model = stillSceneModel();
    auto* screen = new StartupScreen;
    auto* page =
        new OnboardingPage({model.workflowLifecycle(), model.research(), model.researchProfileEditing(),
                            model.scheduleEditorValues(), model.applicationSettings()});
    page->apply(snapshot);
    const bool refused = snapshot.researchTopicError.has_value();
    page->setStepContent(OnboardingStep::research, [refused] {
        auto& model = idleSceneModel();
        auto* editor = new ResearchProfileEditorView({.research = model.research(),
                                                      .editing = model.researchProfileEditing(),
                                                      .workflows = model.workflowStore()},
                                                     false, 150);
        editor->apply(researchEditorSceneState(refused).inputs());
        return editor;
    });
    page->setStepContent(OnboardingStep::subscriptions,
                         [] { return onboardingSubscriptionsStepContent(false); });
    page->setStepContent(OnboardingStep::model, [] { return onboardingModelStepContent(); });
    page->showStep(step);
    screen->setGuide(page);
    // The loading content the guide replaces goes at the next turn; the
    // driver draws before that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return screen;
}

} // namespace

std::vector<ScreenshotScene> onboardingScenes() {
    const QSize size(1200, 860);
    OnboardingPageSnapshot refused = onboardingSceneSnapshot();
    refused.researchTopicDraft = "这个方向名字实在是太长了";
    refused.researchTopicError = "每个研究方向最多 10 个字，且不能只包含空白。";
    refused.errorMessage = "还不能完成引导：每个研究方向最多 10 个字，且不能只包含空白。";
    OnboardingPageSnapshot saving = onboardingSceneSnapshot();
    saving.isSaving = true;
    return {
        {QStringLiteral("onboarding-subscriptions"), size,
         [] { return onboardingScene(OnboardingStep::subscriptions, onboardingSceneSnapshot()); }},
        {QStringLiteral("onboarding-model"), size,
         [] { return onboardingScene(OnboardingStep::model, onboardingSceneSnapshot()); }},
        {QStringLiteral("onboarding-research"), size,
         [] { return onboardingScene(OnboardingStep::research, onboardingSceneSnapshot()); }},
        {QStringLiteral("onboarding-research-refused"), size,
         [refused] { return onboardingScene(OnboardingStep::research, refused); }},
        {QStringLiteral("onboarding-outputs"), size,
         [] { return withOutputsStep(onboardingScene(OnboardingStep::outputs, onboardingSceneSnapshot())); }},
        {QStringLiteral("onboarding-schedule"), size,
         [] { return onboardingScene(OnboardingStep::schedule, onboardingSceneSnapshot()); }},
        {QStringLiteral("onboarding-schedule-saving"), size,
         [saving] { return onboardingScene(OnboardingStep::schedule, saving); }},
        {QStringLiteral("onboarding-research-full"), QSize(1200, 1500),
         [] { return onboardingScene(OnboardingStep::research, onboardingSceneSnapshot()); }},
        {QStringLiteral("onboarding-subscriptions-sheet"), QSize(820, 700), onboardingSubscriptionsSheet},
    };
}

} // namespace vellicor::screenshots
