/*
 * Drives the real model screens against a live AppModel, so a click runs through the widget's
 * actions into the stores and returns as a changed signal that refreshes the widget. The fixture
 * puts an account file on disk before it builds the model under test, and each test connects the
 * signal to its screen by hand. Work may finish on the worker pool and resume through the event
 * loop, so results are checked only after those have been drained.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Shell/WorkspaceButton.h"
#include "State/ModelEditorConcern.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/SharedCredentialService.h"
#include "Views/Models/ModelProfileSheet.h"
#include "Views/Onboarding/OnboardingModelCard.h"

#include "ModelSettingsActions.h"

#include <QComboBox>
#include <QObject>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Two ChatGPT accounts signed in on this computer, the first one active.
constexpr const char* modelAccountsFile =
    R"({"hostID":"urn:uuid:kept","pendingClientIDs":[],"activeID":"client-aaaaaa","accounts":[
        {"id":"client-aaaaaa","subject":"sa","email":"a@example.org","hasCredentials":true},
        {"id":"client-bbbbbb","subject":"sb","email":"b@example.org","hasCredentials":true}]})";

// The model screens over the live state, whose account store already holds
// two signed-in ChatGPT accounts.
class ModelAccountsLiveTest : public AppModelTest {
protected:
    // The two makeModel calls must agree on the path, since the file written between them is what
    // the second model reads.
    ModelAccountsLiveTest() {
        // The store reads its file when the services are built: a first
        // state tells where that file lives.
        const auto path = makeModel()->services().paths.chatGPTAccountsPath();
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next line builds the model that reads it.
        std::ofstream(path) << modelAccountsFile;
        m_model = makeModel();
        awaitTask(m_model->reload().reloadState());
        drainEvents();
    }
    // The screens go first because their actions were built from the model.
    ~ModelAccountsLiveTest() override {
        m_editor.reset();
        m_step.reset();
        m_model.reset();
    }

    // Lets the pool's work finish and its callers resume, turn after turn.
    void accountsSettle() {
        // A finished pool task can post an event whose handler starts another task, so one pass
        // covers only one hop. The fixed 40 rounds bound the wait; they do not detect that all
        // work has ended.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            drainEvents();
        }
    }

    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ModelProfileSheet> m_editor;
    std::unique_ptr<OnboardingModelCard> m_step;
};

TEST_F(ModelAccountsLiveTest, UsingAnotherAccountStoresItsReferenceAndEmptiesTheModel) {
    LLMProfile profile;
    profile.id = "p-sub";
    profile.workflowID = m_model->workflowStore().state().selectedWorkflowID.value_or("");
    profile.provider = LLMProvider::chatGPTSubscription();
    // A model is set so that the test can tell opening the sheet, which must keep it, from
    // switching accounts, which must empty it.
    profile.model = "gpt-5";
    m_editor = std::make_unique<ModelProfileSheet>(
        modelEditorActions(*m_model), profile, false, [](const LLMProfile&) {}, systemNow());
    // The sheet is the connection's context object, so Qt drops the connection when the sheet is
    // destroyed and the lambda cannot run on a reset pointer later.
    QObject::connect(m_model.get(), &StateObject::changed, m_editor.get(),
                     [this] { m_editor->refreshFromState(); });
    m_editor->show();
    accountsSettle();

    // The opening read found the active account; that is no switch.
    ASSERT_TRUE(m_editor->accountsSettled());
    EXPECT_EQ(m_model->modelLibrary().state().activeChatGPTAccountID, "client-aaaaaa");
    EXPECT_EQ(m_editor->state().draft.model, "gpt-5");

    // Each account's button is found by its object name, account: followed by the account id.
    auto* use = m_editor->findChild<WorkspaceButton*>(QStringLiteral("account:client-bbbbbb"));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->text(), QStringLiteral("使用此账户"));
    use->click();
    accountsSettle();

    EXPECT_EQ(m_model->modelLibrary().state().activeChatGPTAccountID, "client-bbbbbb");
    // The credential slot holds a reference to the chosen account, siwc: plus its id, so the
    // switch has to rewrite it.
    EXPECT_EQ(m_model->services().credentialService->secret(SharedCredentialKind::chatGPTSubscriptionToken()),
              "siwc:client-bbbbbb");
    EXPECT_EQ(m_editor->state().draft.model, "");
    EXPECT_FALSE(m_editor->state().testedAt.has_value());

    // The new account's list fills the emptied model.
    m_model->modelLibrary().update([](ModelLibraryState& fields) {
        // Written straight into the state in place of a fetch. The changed signal carries it to
        // the sheet, whose draft takes the entry because its model is empty.
        fields.subscriptionModels = {{"gpt-5-mini", "GPT-5 mini", std::nullopt, std::nullopt}};
    });
    accountsSettle();
    EXPECT_EQ(m_editor->state().draft.model, "gpt-5-mini");
}

TEST_F(ModelAccountsLiveTest, TheGuidesModelStepEditsTheSharedModelEditor) {
    m_step = std::make_unique<OnboardingModelCard>(onboardingModelStepActions(*m_model));
    QObject::connect(m_model.get(), &StateObject::changed, m_step.get(),
                     [this] { m_step->apply(presentOnboardingModelStep(*m_model)); });
    m_step->apply(presentOnboardingModelStep(*m_model));
    m_step->show();
    drainEvents();

    auto* type = m_step->findChild<QComboBox*>(QStringLiteral("connectionType"));
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(1);
    // Changing the index in code does not emit activated, which Qt sends only for a user's choice,
    // so the test emits it itself.
    emit type->activated(1);
    accountsSettle();
    EXPECT_EQ(m_model->modelEditor().state().selectedProvider, LLMProvider::chatGPTSubscription());
    EXPECT_TRUE(m_step->findChild<QWidget*>(QStringLiteral("chatGPTSection"))->isVisible());
    EXPECT_FALSE(m_step->findChild<QWidget*>(QStringLiteral("connectionProvider"))->isVisible());
    EXPECT_EQ(m_step->view().card.storeTitle, QStringLiteral("存入 Token"));
    EXPECT_EQ(m_model->modelLibrary().state().chatGPTAccounts.size(), 2u) << "the route lists the accounts";

    // Copied before the click, because the view is refreshed in place once the profile is added.
    const auto before = m_step->view().fullTextChain.rows.size();
    auto* chain = m_step->findChild<QWidget*>(QStringLiteral("chain:fullText"));
    ASSERT_NE(chain, nullptr);
    // The search starts at the full-text chain so that a button of the same name elsewhere in the
    // step cannot be picked up.
    chain->findChild<WorkspaceButton*>(QStringLiteral("addProfile"))->click();
    drainEvents();
    EXPECT_EQ(m_step->view().fullTextChain.rows.size(), before + 1);
    EXPECT_TRUE(m_step->view().fullTextChain.rows.back().highlighted);
}

} // namespace
} // namespace vellicor::test
