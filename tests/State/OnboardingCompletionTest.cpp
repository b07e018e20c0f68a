/*
 * Drives the end of the first-run guide through WorkflowLifecycle on a loaded model. The tests put
 * drafts straight into the model's stores, await a lifecycle call, and then compare the in-memory
 * state with what the credential service and the database hold. A refused topic or secret must
 * leave the guide open and the completion unrecorded; a finished run must do the reverse and
 * release the saving flag. The boolean given to finishOnboarding decides about a typed topic:
 * false insists that it can be taken up, true passes over it.
 */
#include "State/WorkflowLifecycle.h"

#include "WorkflowEditingTestSupport.h"

#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/SharedCredentialService.h"
#include "Support/InMemorySecretStore.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::WorkflowEditingTest;

// The end of the first-run guide: a topic still typed, typed secrets, and
// the save that records onboarding as completed.
class OnboardingCompletionTest : public WorkflowEditingTest {
protected:
    void SetUp() override {
        m_model = loadedModel();
        // The guide is marked as shown by hand, so the later checks that it closed start from
        // true.
        m_model->navigation().update([](NavigationState& fields) { fields.onboardingPresented = true; });
    }
    // Only the draft changes, as if the text were typed but not yet added; the topic list stays as
    // it was.
    void typeTopic(const std::string& draft) {
        m_model->research().update([&](ResearchState& fields) { fields.researchTopicDraft = draft; });
    }
    // Reads the settings from the database on each call, so it tells what was saved and not what
    // the model holds in memory.
    bool onboardingCompletedInStore() {
        return m_model->services().database->settings().loadAppSettings().onboardingCompleted;
    }
    // The cast to a reference throws std::bad_cast if the model was built with another kind of
    // store, so a wrong setup ends the test here.
    test::InMemorySecretStore& keyring() {
        return dynamic_cast<test::InMemorySecretStore&>(
            *m_model->services().credentialService->secretStore());
    }
    WorkflowLifecycle& lifecycle() { return m_model->workflowLifecycle(); }

    std::unique_ptr<AppModel> m_model;
};

TEST_F(OnboardingCompletionTest, ATypedTopicIsTakenUpOrStopsTheGuideWithItsReason) {
    struct Row {
        const char* draft;
        bool ready;
        std::optional<std::string> banner;
        std::vector<std::string> topics;
    };
    // The rows run in order on one model, so reordering them breaks the expected lists. The second
    // row adds its topic with the outer spaces cut and the inner pair reduced to one. That makes
    // the third row a duplicate, and the list still holds the topic in the fourth, whose draft has
    // 11 characters against the limit of 10.
    const std::array rows{
        Row{" \n ", true, std::nullopt, {}},
        Row{"  平台  劳动 ", true, std::nullopt, {"平台 劳动"}},
        Row{"平台 劳动", false, "还不能完成引导：这个研究方向已经添加过了。", {"平台 劳动"}},
        Row{"一二三四五六七八九十一",
            false,
            "还不能完成引导：每个研究方向最多 10 个字，且不能只包含空白。",
            {"平台 劳动"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.draft);
        // An old error is planted so that an empty banner after an accepted topic proves it was
        // cleared, not merely never set.
        m_model->messages().setErrorBannerMessage("旧的错误");
        typeTopic(row.draft);
        EXPECT_EQ(lifecycle().preparePendingResearchTopicForOnboardingCompletion(), row.ready);
        const auto& research = m_model->research().state();
        EXPECT_EQ(research.researchTopics, row.topics);
        // Only the second row gets in here. The blank draft is also ready, but it adds no topic,
        // and its banner and draft are left unchecked.
        if (row.ready && !row.topics.empty()) {
            EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
            EXPECT_TRUE(research.researchTopicDraft.empty());
        }
        if (!row.ready) {
            EXPECT_EQ(m_model->messages().currentErrorMessage(), row.banner);
            EXPECT_EQ(research.researchTopicDraft, row.draft) << "the draft stays for correction";
        }
    }
    EXPECT_FALSE(onboardingCompletedInStore()) << "preparing saves nothing";
}

TEST_F(OnboardingCompletionTest, FinishingStoresTypedSecretsThenSavesAndClosesTheGuide) {
    m_model->modelEditor().update([](ModelEditorState& fields) {
        fields.selectedProvider = LLMProvider{"deepseek"};
        // The spaces test the trimming: the stored secret below is "sk-guide" without them.
        fields.apiKeyDraft = " sk-guide ";
    });
    m_model->outputs().update([](OutputsState& fields) { fields.notionTokenDraft = "secret_guide"; });
    // An unsaved edit made before finishing shows that the guide's save carries the workflow too,
    // which the last check reads back.
    typeWorkflowName(*m_model, "我的工作流");
    test::awaitTask(lifecycle().finishOnboarding(false));

    auto& credentials = *m_model->services().credentialService;
    EXPECT_EQ(credentials.secret(LLMProvider{"deepseek"}.credentialKind()), "sk-guide");
    EXPECT_EQ(credentials.secret(SharedCredentialKind::notionToken()), "secret_guide");
    EXPECT_TRUE(m_model->modelEditor().state().apiKeyDraft.empty());
    EXPECT_TRUE(m_model->outputs().state().notionTokenDraft.empty());
    EXPECT_TRUE(onboardingCompletedInStore());
    EXPECT_FALSE(m_model->navigation().state().onboardingPresented);
    EXPECT_FALSE(m_model->workflowStore().state().isSaving);
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_EQ(stored(*m_model, selectedID(*m_model)).workflow.name, "我的工作流");
}

TEST_F(OnboardingCompletionTest, ASecretTheKeyringRefusesKeepsTheGuideOpenAndSavesNothing) {
    // From here on writes to the secret store fail, until the flag is lowered again further down.
    keyring().setSavesFail(true);
    m_model->modelEditor().update([](ModelEditorState& fields) {
        fields.selectedProvider = LLMProvider{"deepseek"};
        fields.apiKeyDraft = "sk-guide";
    });
    m_model->outputs().update([](OutputsState& fields) { fields.notionTokenDraft = "secret_guide"; });
    typeWorkflowName(*m_model, "未保存");
    test::awaitTask(lifecycle().finishOnboarding(true));

    EXPECT_EQ(m_model->messages().currentErrorMessage(), "无法将凭据写入 Keychain。");
    // Both drafts keep their text, so the second press below starts from the same input.
    EXPECT_EQ(m_model->modelEditor().state().apiKeyDraft, "sk-guide");
    EXPECT_EQ(m_model->outputs().state().notionTokenDraft, "secret_guide") << "the token is not tried";
    EXPECT_FALSE(onboardingCompletedInStore());
    EXPECT_TRUE(m_model->navigation().state().onboardingPresented);
    // The flag must be released on the failing path as well. Left at true, it would make the
    // guide's buttons do nothing, as the last test here shows.
    EXPECT_FALSE(m_model->workflowStore().state().isSaving);
    // The name the workflow had before does not matter; it is enough that the typed one never
    // reached the store.
    EXPECT_NE(stored(*m_model, selectedID(*m_model)).workflow.name, "未保存");

    // Corrected, the same press finishes.
    keyring().setSavesFail(false);
    test::awaitTask(lifecycle().finishOnboarding(true));
    EXPECT_TRUE(onboardingCompletedInStore());
    EXPECT_FALSE(m_model->navigation().state().onboardingPresented);
}

TEST_F(OnboardingCompletionTest, SkippingIgnoresATypedTopicAndFinishingWithoutLeaveRefusesIt) {
    // Eleven characters, one over the limit. The same draft serves both calls below, so only the
    // argument makes the difference.
    typeTopic("一二三四五六七八九十一");
    test::awaitTask(lifecycle().finishOnboarding(false));
    EXPECT_FALSE(onboardingCompletedInStore());
    EXPECT_TRUE(m_model->navigation().state().onboardingPresented);
    EXPECT_TRUE(m_model->messages().currentErrorMessage().has_value());
    EXPECT_FALSE(m_model->workflowStore().state().isSaving);

    test::awaitTask(lifecycle().finishOnboarding(true));
    EXPECT_TRUE(onboardingCompletedInStore());
    EXPECT_FALSE(m_model->navigation().state().onboardingPresented);
    // Checks the stored workflow, so a refused topic cannot have slipped in with the save.
    EXPECT_TRUE(stored(*m_model, selectedID(*m_model)).workflow.researchTopics.empty());
}

TEST_F(OnboardingCompletionTest, TheGuidesButtonsStopAtARefusedTopicAndWaitForASaveUnderWay) {
    // Finishing stops at a topic it cannot take up; skipping leaves it out.
    typeTopic("一二三四五六七八九十一");
    test::awaitTask(lifecycle().finishGuide());
    EXPECT_FALSE(onboardingCompletedInStore());
    EXPECT_EQ(m_model->messages().currentErrorMessage(),
              "还不能完成引导：每个研究方向最多 10 个字，且不能只包含空白。");

    // Neither does anything while a save runs.
    m_model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = true; });
    // Only the flag is set and no save really runs, so nothing would ever end it. The press must
    // return without effect and not queue itself behind the flag.
    test::awaitTask(lifecycle().skipGuide());
    EXPECT_FALSE(onboardingCompletedInStore());
    // The flag was raised by hand, so it must be lowered by hand before the next press can get
    // through.
    m_model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = false; });

    test::awaitTask(lifecycle().skipGuide());
    EXPECT_TRUE(onboardingCompletedInStore());
    EXPECT_TRUE(m_model->research().state().researchTopics.empty());
}

} // namespace
} // namespace vellicor
