/*
 * Builds the pictures of the first-run guide, one or more for each step shown, plus the
 * subscriptions sheet. onboardingScene() puts an OnboardingPage in a StartupScreen, feeds it test
 * state through present() and apply(), registers functions that make the step contents, then moves
 * to the wanted step. The guide's own values and the research editor's values are two separate
 * test states, kept alike by hand. The outputs step gets its content afterwards, from
 * withOutputsStep().
 */
#include "ScreenshotScene.h"

#include "Shell/StartupScreen.h"
#include "State/AppModel.h"
#include "Views/Onboarding/OnboardingPage.h"
#include "Views/Research/ResearchProfileCard.h"
#include "Views/ResearchProfileEditorTestState.h"

#include "OnboardingTestState.h"

#include <QCoreApplication>
#include <QEvent>

namespace vellicor::screenshots {

namespace {

// The research editor over a workflow with a runnable abstract model and a
// full-text model, full-text analysis on and no contact e-mail yet.
test::ResearchProfileEditorTestState researchEditorSceneState(bool refused) {
    auto state = test::ResearchProfileEditorTestState::ready();
    state.research.researchTopics = {"钙钛矿", "固态电池", "单原子催化"};
    // The refused draft has 12 characters against the limit of 10 named in the message. Nothing is
    // validated here: draft and error are both set by hand and have to fit each other.
    state.research.researchTopicDraft = refused ? "这个方向名字实在是太长了" : "催化";
    if (refused) {
        state.research.researchTopicError = "每个研究方向最多 10 个字，且不能只包含空白。";
    }
    state.research.fullTextAnalysisEnabled = true;
    state.settings.unpaywallEmail.clear();
    state.workflows.batchSize = 5;
    return state;
}

test::OnboardingTestState onboardingSceneState() {
    test::OnboardingTestState state;
    state.research.researchTopics = {"钙钛矿", "固态电池", "单原子催化"};
    state.research.researchTopicDraft = "催化";
    // A fetch every 7 days at 06:00, and a digest at 14:47 on Mondays, Wednesdays and Fridays.
    state.workflows.fetchIntervalDays = 7;
    state.workflows.fetchTime = QTime(6, 0);
    state.workflows.digestTime = QTime(14, 47);
    state.workflows.digestWeekdays = {ScheduleWeekday::monday, ScheduleWeekday::wednesday,
                                      ScheduleWeekday::friday};
    return state;
}

// The guide as the window shows it on a fresh install: on the gradient,
// 24 px in, at most 1080 px wide.
QWidget* onboardingScene(OnboardingStep step, const test::OnboardingTestState& state) {
    auto& model = stillSceneModel();
    auto* screen = new StartupScreen;
    auto* page =
        new OnboardingPage({model.workflowLifecycle(), model.research(), model.researchProfileEditing(),
                            model.scheduleEditorValues(), model.applicationSettings()});
    // Connected before showStep(), so a step change made there is presented again for the new
    // step. The state is copied into the handler because the caller's may be a temporary.
    QObject::connect(page, &OnboardingPage::stepChanged, page,
                     [page, state] { page->apply(state.present(page->step())); });
    page->apply(state.present(page->step()));
    // The content function needs only this flag, from which it builds a matching editor state: a
    // refused guide gets a refused editor.
    const bool refused = state.research.researchTopicError.has_value();
    page->setStepContent(OnboardingStep::research, [refused] {
        // Hides the outer variable of the same name: the editor acts on idleSceneModel(), while
        // the guide page acts on stillSceneModel().
        auto& model = idleSceneModel();
        auto* editor = new ResearchProfileCard({.research = model.research(),
                                                .editing = model.researchProfileEditing(),
                                                .workflows = model.workflowStore()},
                                               false, 150);
        editor->apply(researchEditorSceneState(refused).inputs());
        return editor;
    });
    page->setStepContent(OnboardingStep::subscriptions,
                         [] { return onboardingSubscriptionsStepContent(false); });
    // Each step content is made by a function rather than passed as a finished widget, so
    // registering a step builds nothing by itself.
    page->setStepContent(OnboardingStep::model, [] { return onboardingModelStepContent(); });
    // Comes after the step contents are registered, so the function for the wanted step is already
    // there when the page moves to it.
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
    auto refused = onboardingSceneState();
    // Draft and error repeat the strings in researchEditorSceneState(true), and the banner below
    // quotes the same error. Change the wording in all three places.
    refused.research.researchTopicDraft = "这个方向名字实在是太长了";
    refused.research.researchTopicError = "每个研究方向最多 10 个字，且不能只包含空白。";
    refused.setBanners("还不能完成引导：每个研究方向最多 10 个字，且不能只包含空白。");
    auto saving = onboardingSceneState();
    saving.workflows.isSaving = true;
    // The refused and saving states are captured by copy, since these locals are gone when the
    // scenes are built. The full research scene differs from the plain one only in its height,
    // 1500 px instead of 860.
    return {
        {QStringLiteral("onboarding-subscriptions"), size,
         [] { return onboardingScene(OnboardingStep::subscriptions, onboardingSceneState()); }},
        {QStringLiteral("onboarding-model"), size,
         [] { return onboardingScene(OnboardingStep::model, onboardingSceneState()); }},
        {QStringLiteral("onboarding-research"), size,
         [] { return onboardingScene(OnboardingStep::research, onboardingSceneState()); }},
        {QStringLiteral("onboarding-research-refused"), size,
         [refused] { return onboardingScene(OnboardingStep::research, refused); }},
        {QStringLiteral("onboarding-outputs"), size,
         [] { return withOutputsStep(onboardingScene(OnboardingStep::outputs, onboardingSceneState())); }},
        {QStringLiteral("onboarding-schedule"), size,
         [] { return onboardingScene(OnboardingStep::schedule, onboardingSceneState()); }},
        {QStringLiteral("onboarding-schedule-saving"), size,
         [saving] { return onboardingScene(OnboardingStep::schedule, saving); }},
        {QStringLiteral("onboarding-research-full"), QSize(1200, 1500),
         [] { return onboardingScene(OnboardingStep::research, onboardingSceneState()); }},
        {QStringLiteral("onboarding-subscriptions-sheet"), QSize(820, 700), onboardingSubscriptionsSheet},
    };
}

} // namespace vellicor::screenshots
