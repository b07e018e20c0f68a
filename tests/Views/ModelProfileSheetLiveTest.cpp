/*
 * Checks the whole path of "test and save", from the key field through the live model to a
 * loopback server and back into the stored state. The fixture builds the model, waits for its
 * first load, then opens the sheet on the profile the model itself has selected. Work runs on a
 * pool and its results return through the event loop, so checks come after modelLiveSettle.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Shell/WorkspaceButton.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileChain.h"
#include "State/StateContext.h"
#include "State/StateEnvironment.h"
#include "State/StateWorkers.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Models/ModelInlineNotice.h"
#include "Views/Models/ModelProfileSheet.h"

#include "ModelSettingsActions.h"

#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The profile sheet over the live state, whose "deepseek" provider is a
// loopback server that answers only the key "sk-good".
class ModelProfileSheetLiveTest : public AppModelTest {
protected:
    // The reload has to finish before the provider is selected, since loading the state afterwards
    // could replace that choice.
    ModelProfileSheetLiveTest() {
        serveDeepSeekChat();
        m_model = makeModel(stateTestLibrary(1, m_server.baseURL() + "/deepseek"));
        awaitTask(m_model->reload().reloadState());
        drainEvents();
        m_model->modelEditor().setUseCustomModelSettings(false);
        m_model->modelEditor().selectProvider(LLMProvider{"deepseek"});
    }
    ~ModelProfileSheetLiveTest() override {
        // The sheet's actions are taken from the model, so the sheet has to be destroyed first.
        m_editor.reset();
        m_model.reset();
    }

    // Lets the pool's work finish and its callers resume, turn after turn.
    void modelLiveSettle() {
        // One wait is not enough: a finished job resumes its caller in drainEvents, and that
        // caller may start the next job, as a passing test starts a save.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            drainEvents();
        }
    }

    void openOnEditedProfile() {
        // The optional is dereferenced directly, so the loaded library must contain a selected,
        // editable profile.
        const auto draft = *m_model->modelProfileChain().selectedEditableLLMProfile(
            m_model->modelEditor().state().llmProfiles);
        m_editor = std::make_unique<ModelProfileSheet>(
            modelEditorActions(*m_model), draft, false,
            [this](const LLMProfile& saved) { m_saved.push_back(saved); }, systemNow());
        m_editor->show();
        drainEvents();
    }

    void testAndSaveWithKey(const QString& key) {
        auto* field = m_editor->findChild<QLineEdit*>(QStringLiteral("apiKey"));
        ASSERT_NE(field, nullptr);
        // A refused key stays in the field, so without clearing it the next key would be typed
        // onto its end.
        field->clear();
        QTest::keyClicks(field, key);
        m_editor->findChild<WorkspaceButton*>(QStringLiteral("testAndSave"))->click();
        modelLiveSettle();
    }

    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ModelProfileSheet> m_editor;
    std::vector<LLMProfile> m_saved;
};

TEST_F(ModelProfileSheetLiveTest, TestAndSaveReachesTheProviderAndKeepsThePassingCheck) {
    openOnEditedProfile();
    testAndSaveWithKey(QStringLiteral("sk-refused"));
    EXPECT_TRUE(m_saved.empty());
    // Proves that the refusal came from the server and not from a check made before sending.
    EXPECT_FALSE(m_server.requests().empty());
    EXPECT_TRUE(m_editor->state().testError.has_value());
    EXPECT_TRUE(m_editor->findChild<ModelInlineNotice*>(QStringLiteral("editorNotice"))->isVisible());

    testAndSaveWithKey(QStringLiteral("sk-good"));
    ASSERT_EQ(m_saved.size(), 1U);
    EXPECT_EQ(m_saved[0].provider.id(), "deepseek");
    EXPECT_TRUE(m_editor->state().apiKey.empty());
    // The check is looked up under the saved profile's ID, and having no error marks it as the
    // passing one.
    const auto& checks = m_model->modelEditor().state().modelConnectionChecks;
    const auto check = checks.find(m_saved[0].id);
    ASSERT_NE(check, checks.end());
    EXPECT_FALSE(check->second.error.has_value());
    EXPECT_TRUE(m_model->modelEditor().state().configuredCredentialKinds.contains(
        LLMProvider{"deepseek"}.credentialKind()));
}

} // namespace
} // namespace vellicor::test
