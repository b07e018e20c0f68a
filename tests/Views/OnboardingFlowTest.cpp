/*
 * Walks the first-run guide inside a real window and compares three things: what the guide shows,
 * what the state holds, and what has reached the database. The fixture loads the state from an
 * empty database and then opens the window, which starts in the onboarding phase. Typing and
 * stepping change the state alone; finishing, skipping and the subscription composer also write to
 * the database. Tests therefore drain events after an edit and settle after anything that saves. A
 * save that succeeds from the finish or skip buttons hands the window over to the main pages,
 * while a refusal leaves the guide where it was.
 */
#include "Domain/ModelLibraryDocument.h"
#include "Domain/ProviderModelOption.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Views/Dashboard/DashboardPage.h"
#include "Views/Onboarding/OnboardingPage.h"
#include "Views/Onboarding/OnboardingSubscriptionsCard.h"
#include "Views/Research/ResearchProfileCard.h"
#include "Views/Sources/SubscriptionComposerCard.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// A fresh install: the seeded workflow loaded from an empty database, the
// guide shown by the root screen over the live pages.
class OnboardingFlowTest : public RoutedWindowTest {
protected:
    // The library has to be chosen when the model is made, and the state must be loaded before the
    // window opens, since the root screen picks the guide or the pages from it. The parameter lets
    // a derived fixture bring more providers.
    explicit OnboardingFlowTest(const ModelLibraryDocument& library = stateTestLibrary(1)) {
        m_model = makeModel(library);
        awaitTask(m_model->reload().reloadState());
        openWindow();
    }

    // The guide is looked up on each call, so a test holds no pointer to it across a change of
    // phase.
    OnboardingPage* guide() const { return m_view->findChild<OnboardingPage*>(); }
    template <class Widget = QAbstractButton>
    Widget* guideChild(const QString& name) const {
        return namedChild<Widget>(guide(), name);
    }
    // Draining lets the state and the widgets catch up with the click, but it does not wait for
    // workers. A press that saves needs settle() after it.
    void press(const char* name) {
        guideChild(QString::fromLatin1(name))->click();
        drainEvents();
    }
    std::string workflowID() const {
        return m_model->workflowStore().state().selectedWorkflowID.value_or("");
    }
    // This reads the database and not the state, which lets a test show that an edit has or has
    // not been saved. It goes by the workflow selected at that moment, so one must be selected.
    WorkflowConfiguration storedWorkflow() const {
        return m_model->services().database->workflows().loadConfiguration(workflowID());
    }
    bool storedCompleted() const {
        return m_model->services().database->settings().loadAppSettings().onboardingCompleted;
    }
};

// The test library with Google Gemini beside DeepSeek.
ModelLibraryDocument onboardingFlowLibrary() {
    auto document = stateTestLibrary(1);
    // The second provider starts as a copy of the first, so fields not set here keep the first
    // one's values. It offers a single model, which leaves no doubt about what the picker should
    // choose for it.
    auto gemini = document.providers.front();
    gemini.id = "gemini";
    gemini.displayName = "Google Gemini";
    gemini.models = {ProviderModelOption{"gemini-2.5-pro", "Gemini 2.5 Pro", std::nullopt, std::nullopt}};
    document.providers.push_back(gemini);
    return document;
}

class OnboardingModelFlowTest : public OnboardingFlowTest {
protected:
    OnboardingModelFlowTest()
        : OnboardingFlowTest(onboardingFlowLibrary()) {}

    // What the chain row of the profile being edited reads: its number, its
    // provider and its caption.
    QStringList editedRow() const {
        const auto id = m_model->modelEditor().state().selectedLLMProfileID.value_or("");
        auto* row = guideChild<QWidget>(QStringLiteral("profile:") + QString::fromStdString(id));
        QStringList texts;
        // With no row the loop runs over an empty list, so a comparison fails on the missing texts
        // and does not crash.
        for (auto* label : row ? row->findChildren<WorkspaceLabel*>() : QList<WorkspaceLabel*>()) {
            texts << label->text();
        }
        return texts;
    }
    static void choose(QComboBox* picker, const QString& value) {
        // The item is found by its data, which is the id, and not by the name on display. A value
        // that is not found ends this helper with a failure, but the calling test goes on.
        const int index = picker->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        picker->setCurrentIndex(index);
        // Qt emits activated for a choice made by the user and not for setCurrentIndex(), so the
        // signal is sent by hand to reach code that listens for it.
        picker->activated(index);
        drainEvents();
    }
};

// Nothing may be stored until the finish button is pressed, and then all of it at once: both
// topics, the interval and the completed mark.
TEST_F(OnboardingFlowTest, WalkingThroughTheFiveStepsAndFinishingOpensTheDashboard) {
    ASSERT_TRUE(m_model->navigation().state().onboardingPresented);
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(m_view->frame().phase(), RootPhase::onboarding);

    press("nextButton");
    press("nextButton");
    EXPECT_EQ(guide()->step(), OnboardingStep::research);
    auto* draft = guideChild<QLineEdit>(QStringLiteral("topicDraftField"));
    draft->setText(QStringLiteral("钙钛矿"));
    // setText() does not emit textEdited, which Qt keeps for typing by the user. Without this line
    // the draft would stay in the field and never be reported as an edit.
    draft->textEdited(draft->text());
    press("addTopicButton");
    EXPECT_EQ(m_model->research().state().researchTopics, std::vector<std::string>{"钙钛矿"});
    // A second topic typed but not added is added by finishing.
    draft = guideChild<QLineEdit>(QStringLiteral("topicDraftField"));
    draft->setText(QStringLiteral("固态电池"));
    draft->textEdited(draft->text());
    drainEvents();

    // Research is the third step, so two more presses lead to the fifth and last.
    press("nextButton");
    press("nextButton");
    EXPECT_EQ(guide()->step(), OnboardingStep::schedule);
    EXPECT_EQ(guideChild<WorkspaceLabel>(QStringLiteral("stepCounter"))->text(),
              QStringLiteral("步骤 5 / 5"));
    // The signal is emitted directly, as if the user had stepped to 3, which leaves the stepper's
    // own limits out of this test.
    guideChild<WorkspaceStepper>(QStringLiteral("fetchIntervalStepper"))->valueEdited(3);
    drainEvents();
    EXPECT_EQ(m_model->workflowStore().state().fetchIntervalDays, 3);
    EXPECT_FALSE(storedCompleted()) << "moving between steps saves nothing";

    press("finishButton");
    // The save runs in the background, so the stored values and the change of phase can be checked
    // after this and not before.
    settle();
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_TRUE(storedCompleted());
    EXPECT_FALSE(m_model->navigation().state().onboardingPresented);
    EXPECT_FALSE(m_model->workflowStore().state().isSaving);
    const WorkflowConfiguration stored = storedWorkflow();
    EXPECT_EQ(stored.workflow.researchTopics, (std::vector<std::string>{"钙钛矿", "固态电池"}));
    EXPECT_EQ(stored.workflow.fetchSchedule.intervalDays, 3);
    EXPECT_EQ(m_view->frame().phase(), RootPhase::mainNavigation);
    EXPECT_NE(m_view->findChild<DashboardPage*>(), nullptr);
}

// The window is named after the program while the guide is open, and after
// the workflow and the page once the pages show, each time they show.
TEST_F(OnboardingFlowTest, TheWindowIsTitledMosswickWhileTheGuideIsOpenAndAfterThePageOnceSkipped) {
    auto* window = m_view->window();
    ASSERT_EQ(m_view->frame().phase(), RootPhase::onboarding);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mosswick"));

    // Going to another section brings up its page although the guide has not been completed; going
    // back to the dashboard presents the guide again.
    route(SidebarSection::account);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("默认工作流 / 云端服务"));
    route(SidebarSection::dashboard);
    ASSERT_EQ(m_view->frame().phase(), RootPhase::onboarding) << "the guide is presented again";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mosswick"));

    // Skipping ends the guide for good, so the dashboard now gives the window its title.
    press("footerSkipButton");
    settle();
    ASSERT_EQ(m_view->frame().phase(), RootPhase::mainNavigation);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("默认工作流 / 仪表盘"));
}

TEST_F(OnboardingFlowTest, SkippingSavesWithoutTheTypedTopicAndClosesTheGuide) {
    // The draft has 12 characters and a topic may have at most 10, so finishing would refuse it.
    // Skipping has to succeed all the same and leave the topic out.
    m_model->research().update(
        [](ResearchState& state) { state.researchTopicDraft = "这个方向名字实在是太长了"; });
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.fetchIntervalDays = 2; });
    drainEvents();
    press("headerSkipButton");
    settle();
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_TRUE(storedCompleted());
    EXPECT_TRUE(storedWorkflow().workflow.researchTopics.empty());
    // The interval changed before skipping is saved, so skipping drops the unfinished draft but
    // not the other edits.
    EXPECT_EQ(storedWorkflow().workflow.fetchSchedule.intervalDays, 2);
    EXPECT_EQ(m_view->frame().phase(), RootPhase::mainNavigation);
}

TEST_F(OnboardingFlowTest, FinishingWithATopicThatCannotBeAddedStaysWithTheReason) {
    struct RefusalRow {
        const char* draft;
        const char* banner;
    };
    // The first draft is 12 characters long against a limit of 10. The second is within the limit
    // but becomes 催化 once its spaces are trimmed, and that topic is already in the list.
    const std::array rows{
        RefusalRow{"这个方向名字实在是太长了",
                   "还不能完成引导：每个研究方向最多 10 个字，且不能只包含空白。"},
        RefusalRow{" 催化 ", "还不能完成引导：这个研究方向已经添加过了。"},
    };
    m_model->research().update([](ResearchState& state) { state.researchTopics = {"催化"}; });
    // The guide is moved straight to the last step, where the finish button is; the drain in the
    // loop comes before the first press.
    guide()->showStep(OnboardingStep::schedule);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.draft);
        // The refusal leaves the guide open, so the next draft can be tried in the same window.
        // The message must then change to the new reason.
        m_model->research().update([&row](ResearchState& state) { state.researchTopicDraft = row.draft; });
        drainEvents();
        press("finishButton");
        settle();
        EXPECT_EQ(m_model->messages().currentErrorMessage(), std::string(row.banner));
        EXPECT_FALSE(storedCompleted());
        EXPECT_EQ(m_view->frame().phase(), RootPhase::onboarding);
        EXPECT_EQ(guide()->step(), OnboardingStep::schedule);
        EXPECT_NE(guide()->findChild<QWidget*>(QStringLiteral("onboardingBanner")), nullptr);
        // The button has to come back after a refusal, or the user could not try again once the
        // topic is corrected.
        EXPECT_TRUE(guideChild(QStringLiteral("finishButton"))->isEnabled());
    }
}

TEST_F(OnboardingFlowTest, AFailedSaveKeepsTheGuideAndPressingAgainRetries) {
    // The id is kept before it is cleared, because it is needed further down to make the second
    // attempt succeed.
    const std::string id = workflowID();
    // Clearing the selection is a simple way to make the save fail: there is no workflow to save
    // to, and the database stays intact.
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.selectedWorkflowID.reset(); });
    guide()->showStep(OnboardingStep::schedule);
    drainEvents();
    press("finishButton");
    settle();
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::string("当前没有可保存的工作流。"));
    EXPECT_FALSE(storedCompleted());
    EXPECT_EQ(m_view->frame().phase(), RootPhase::onboarding);
    EXPECT_EQ(guide()->step(), OnboardingStep::schedule);
    EXPECT_TRUE(guideChild(QStringLiteral("finishButton"))->isEnabled());
    EXPECT_TRUE(guideChild(QStringLiteral("footerSkipButton"))->isEnabled());

    // With the selection restored, the same button on the same guide must go through, which shows
    // that the failure left nothing locked.
    m_model->workflowStore().update([&id](WorkflowStoreState& state) { state.selectedWorkflowID = id; });
    drainEvents();
    press("finishButton");
    settle();
    EXPECT_TRUE(storedCompleted());
    EXPECT_EQ(m_view->frame().phase(), RootPhase::mainNavigation);
}

// Two kinds of saving meet here. The name is an edit that waits, while the composer saves at once
// and takes the waiting name with it; neither may mark the guide as completed.
TEST_F(OnboardingFlowTest, TheSubscriptionsStepNamesTheWorkflowAndItsComposerSavesWithoutFinishing) {
    ASSERT_EQ(guide()->step(), OnboardingStep::subscriptions);
    auto* name = guideChild<QLineEdit>(QStringLiteral("workflowNameField"));
    name->setText(QStringLiteral("我的研究"));
    name->textEdited(name->text());
    drainEvents();
    EXPECT_EQ(m_model->workflowStore().state().workflowName, "我的研究");
    EXPECT_NE(storedWorkflow().workflow.name, "我的研究") << "typing saves nothing";

    auto* step = guideChild<OnboardingSubscriptionsCard>(QStringLiteral("onboardingSubscriptionsStep"));
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(step->composer()->route().has_value());
    EXPECT_TRUE(guideChild<QWidget>(QStringLiteral("noSubscriptions"))->isVisible());
    press("addSubscription");
    ASSERT_TRUE(step->composer()->editorPresented());
    auto* issn = guideChild<QLineEdit>(QStringLiteral("journalDraftISSN"));
    // The number passes the ISSN check: the weights 8 down to 2 over 0378595 give 160, and adding
    // the last digit 5 makes 165, which is 15 times 11.
    issn->setText(QStringLiteral("0378-5955"));
    issn->textEdited(issn->text());
    press("addISSN");
    settle();
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    // One copy is loaded and used for both checks, so the source and the name are seen as they
    // stand after the same save.
    const auto stored = storedWorkflow();
    ASSERT_EQ(stored.journalSources.size(), 1u);
    EXPECT_EQ(stored.journalSources.front().issn, "0378-5955");
    EXPECT_EQ(stored.workflow.name, "我的研究") << "the composer's save takes the name along";
    EXPECT_FALSE(storedCompleted());
    EXPECT_EQ(m_view->frame().phase(), RootPhase::onboarding);

    // The editor is closed before the source is removed. The removal is also saved at once and
    // also leaves the guide open.
    press("editorDone");
    press("removeSource");
    settle();
    EXPECT_TRUE(storedWorkflow().journalSources.empty());
    EXPECT_EQ(m_view->frame().phase(), RootPhase::onboarding);
}

// The step hosts the same card as the research settings, so its controls must change the same
// state, still without completing the guide.
TEST_F(OnboardingFlowTest, TheResearchStepIsTheResearchSettingsEditor) {
    guide()->showStep(OnboardingStep::research);
    drainEvents();
    EXPECT_NE(guide()->findChild<ResearchProfileCard*>(), nullptr);
    EXPECT_EQ(guideChild<WorkspaceLabel>(QStringLiteral("introTitle"))->text(), QStringLiteral("报告定制"));
    const auto batch = m_model->workflowStore().state().batchSize;
    guideChild<WorkspaceStepper>(QStringLiteral("batchSizeStepper"))
        ->findChild<QAbstractButton*>(QStringLiteral("decrement"))
        ->click();
    drainEvents();
    // The batch size never goes below 1: a start of 5 gives 4, and a start of 1 stays at 1.
    EXPECT_EQ(m_model->workflowStore().state().batchSize, std::max<std::int64_t>(1, batch - 1));

    m_model->research().update([](ResearchState& state) { state.researchTopics = {"催化", "电池"}; });
    drainEvents();
    // The row is found by the topic's text, and its button must take away that topic alone.
    guideChild<QWidget>(QStringLiteral("topic:催化"))
        ->findChild<QAbstractButton*>(QStringLiteral("removeTopic"))
        ->click();
    drainEvents();
    EXPECT_EQ(m_model->research().state().researchTopics, std::vector<std::string>{"电池"});
    EXPECT_FALSE(storedCompleted());
}

// One choice of provider is followed through three places that show it. The texts must agree
// before anything is stored, after a key is stored, and after switching back to a provider without
// one.
TEST_F(OnboardingModelFlowTest, TheChainRowTheModelCardAndTheResearchStepAgreeOnTheProviderAndItsKey) {
    press("nextButton");
    ASSERT_EQ(guide()->step(), OnboardingStep::model);
    EXPECT_EQ(editedRow(), QStringList({"1", "DeepSeek", "deepseek-chat"}));

    choose(guideChild<QComboBox>(QStringLiteral("connectionProvider")), QStringLiteral("gemini"));
    EXPECT_EQ(editedRow(), QStringList({"1", "Google Gemini", "gemini-2.5-pro"}))
        << "the row follows the card before anything is stored";
    EXPECT_EQ(guideChild<QComboBox>(QStringLiteral("onboardingModelPicker"))->currentData().toString(),
              QStringLiteral("gemini-2.5-pro"));

    auto* key = guideChild<QLineEdit>(QStringLiteral("credentialField"));
    key->setText(QStringLiteral("sk-gemini"));
    key->textEdited(key->text());
    drainEvents();
    // Storing the key is background work, so the status can be read after the settle that follows.
    press("storeCredential");
    settle();
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_EQ(guideChild<WorkspaceLabel>(QStringLiteral("credentialStatus"))->text(),
              QStringLiteral("已存入钥匙串"));
    EXPECT_EQ(editedRow(), QStringList({"1", "Google Gemini", "gemini-2.5-pro"}));

    press("nextButton");
    ASSERT_EQ(guide()->step(), OnboardingStep::research);
    // isHidden() is true when the callout itself was hidden, whatever its parents do. isVisible()
    // would also be false for a callout on a page that is not showing, and so would prove less.
    EXPECT_TRUE(guideChild<QWidget>(QStringLiteral("abstractModelCallout"))->isHidden())
        << "the stored Gemini key makes the abstract model usable";

    // Back on the model step, DeepSeek has no key: the research step says so.
    press("backButton");
    choose(guideChild<QComboBox>(QStringLiteral("connectionProvider")), QStringLiteral("deepseek"));
    EXPECT_EQ(editedRow(), QStringList({"1", "DeepSeek", "deepseek-chat"}));
    EXPECT_EQ(guideChild<WorkspaceLabel>(QStringLiteral("credentialStatus"))->text(),
              QStringLiteral("未配置"));
    press("nextButton");
    EXPECT_FALSE(guideChild<QWidget>(QStringLiteral("abstractModelCallout"))->isHidden());
}

TEST_F(OnboardingModelFlowTest, TheModelStepOpensWithItsTitleAndLinesUpItsThreePickers) {
    // The height set here is what the check at the end counts from.
    m_view->resize(1320, 860);
    press("nextButton");
    ASSERT_EQ(guide()->step(), OnboardingStep::model);
    auto* step = guideChild<QWidget>(QStringLiteral("onboardingModelStep"));
    // The widgets may have different parents, so their own y values do not compare. Mapping them
    // into the step gives both one origin.
    const auto top = [step](QWidget* widget) { return widget->mapTo(step, QPoint(0, 0)).y(); };
    EXPECT_LT(top(guideChild<QWidget>(QStringLiteral("introTitle"))),
              top(guideChild<QWidget>(QStringLiteral("modelLibraryControls"))))
        << "the step's own title comes first";

    std::vector<int> starts;
    for (const char* name : {"connectionType", "connectionProvider", "onboardingModelPicker"}) {
        starts.push_back(guideChild<QWidget>(QString::fromLatin1(name))->mapTo(step, QPoint(0, 0)).x());
    }
    // The first start is repeated three times and compared as a whole, so a failure prints all the
    // positions.
    EXPECT_EQ(starts, std::vector<int>(3, starts.front())) << "the three pickers start at one edge";

    // The guide takes the window's height less its 24 px margins, and the
    // step area all of it that the frame's fixed rows leave.
    auto* scroll = guideChild<QWidget>(QStringLiteral("onboardingStepScroll"));
    // The margins take 24 px at the top and 24 at the bottom: 860 less 48 leaves 812.
    EXPECT_EQ(guide()->height(), 860 - 2 * 24);
    // The scroll area is given a lower bound and not an exact height, since what remains for it
    // depends on the rows around it.
    EXPECT_GE(scroll->height(), 500);
}

} // namespace
} // namespace vellicor::test
