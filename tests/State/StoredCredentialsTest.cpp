/*
 * Drives the saving and clearing of provider, Notion and Zotero secrets through a whole AppModel
 * backed by an in-memory secret store. A save takes the draft from the editor state, trims and
 * checks it, writes it to the store, and only then clears the draft and shows a banner. For model
 * providers it also marks the kind as configured and raises that kind's revision number. The tests
 * compare what the store holds with what the state shows, so that a refusal at any of these steps
 * can be seen to leave both as they were.
 */
#include "State/StoredCredentials.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Storage/SharedCredentialService.h"
#include "Support/InMemorySecretStore.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace vellicor {
namespace {

using test::AppModelTest;

class StoredCredentialsTest : public AppModelTest {
protected:
    // Puts the form into the state a user would leave it in. The draft is stored raw, blanks
    // included, so trimming is left to the code under test.
    static void chooseProvider(AppModel& model, const std::string& provider, std::string draft) {
        model.modelEditor().update([&](ModelEditorState& fields) {
            fields.selectedProvider = LLMProvider{provider};
            fields.apiKeyDraft = std::move(draft);
        });
    }

    // Asks the credential service and not the editor state, so a test notices when the two
    // disagree. The result is nullopt when nothing is stored for the kind.
    static std::optional<std::string> storedSecret(AppModel& model, const SharedCredentialKind& kind) {
        return model.services().credentialService->secret(kind);
    }

    static test::InMemorySecretStore& keyring(AppModel& model) {
        // Casting to a reference throws std::bad_cast if the model was built with another kind of
        // store, so a wrong setup fails here at once.
        return dynamic_cast<test::InMemorySecretStore&>(*model.services().credentialService->secretStore());
    }
};

TEST_F(StoredCredentialsTest, SavingAProviderKeyStoresItTrimmedAndNamesItsKind) {
    struct Row {
        const char* provider;
        const char* draft;
        const char* stored;
        const char* banner;
        // A new ChatGPT token lists the subscription's models at once; the
        // test session resolves no ChatGPT host, so that listing fails.
        const char* errorAfter;
    };
    // Trimming touches the ends only: "  sk-abc 123\n" is stored as "sk-abc 123" with its inner
    // space.
    const std::array rows{
        Row{"deepseek", "  sk-abc 123\n", "sk-abc 123", "DeepSeek API Key 已更新。", nullptr},
        Row{"chatgpt_subscription", "\n eyJ.token-1 ", "eyJ.token-1", "ChatGPT 订阅账户 Token 已更新。",
            "无法解析服务器地址。"},
    };
    // Both rows share one model. Each still ends at revision 1, which shows that revisions are
    // counted per credential kind and not across all of them.
    const auto model = makeModel();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.provider);
        chooseProvider(*model, row.provider, row.draft);
        const auto kind = LLMProvider{row.provider}.credentialKind();
        test::awaitTask(model->storedCredentials().updateProviderCredential());
        EXPECT_EQ(storedSecret(*model, kind), row.stored);
        // The banner must stand even in the row where the listing of models fails afterwards: the
        // save itself succeeded, and the error is shown beside it.
        EXPECT_EQ(model->messages().currentStatusMessage(), row.banner);
        EXPECT_EQ(model->messages().currentErrorMessage(),
                  row.errorAfter ? std::optional<std::string>(row.errorAfter) : std::nullopt);
        const auto& editor = model->modelEditor().state();
        EXPECT_TRUE(editor.apiKeyDraft.empty());
        EXPECT_TRUE(editor.configuredCredentialKinds.contains(kind));
        EXPECT_EQ(editor.modelCredentialRevisions.at(kind), 1);
    }
}

TEST_F(StoredCredentialsTest, BlankDraftsAndRefusedTokensStoreNothingAndKeepTheDraft) {
    struct Row {
        const char* provider;
        const char* draft;
        const char* refusal;
    };
    // The second and third rows show that the token check belongs to the ChatGPT provider. A key
    // starting with "sk-" and a draft with an inner space are refused here, while the test above
    // stores "sk-abc 123" for DeepSeek.
    const std::array rows{
        Row{"deepseek", " \n\t ", "请输入新的凭证。"},
        Row{"chatgpt_subscription", "sk-proj-abcdef",
            "请输入 Sign in with ChatGPT 授权产生的 Access Token。"},
        Row{"chatgpt_subscription", "eyJ abc", "请输入 Sign in with ChatGPT 授权产生的 Access Token。"},
    };
    const auto model = makeModel();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.provider) + "|" + row.draft);
        chooseProvider(*model, row.provider, row.draft);
        test::awaitTask(model->storedCredentials().updateProviderCredential());
        EXPECT_EQ(model->messages().currentErrorMessage(), row.refusal);
        EXPECT_EQ(storedSecret(*model, LLMProvider{row.provider}.credentialKind()), std::nullopt);
        // Compared with the untrimmed text, so a refused draft must come back exactly as typed.
        EXPECT_EQ(model->modelEditor().state().apiKeyDraft, row.draft);
        // The model is shared by all rows, so an empty map also proves that no earlier row raised
        // a revision.
        EXPECT_TRUE(model->modelEditor().state().modelCredentialRevisions.empty());
    }
}

TEST_F(StoredCredentialsTest, AKeyringRefusalShowsItsTextAndChangesNothing) {
    const auto model = makeModel();
    // The draft is valid here, so the refusal can come only from the store. The state may change
    // only after the write has succeeded; otherwise the editor would show a key as configured that
    // was never stored.
    keyring(*model).setSavesFail(true);
    chooseProvider(*model, "deepseek", "sk-new");
    test::awaitTask(model->storedCredentials().updateProviderCredential());
    EXPECT_EQ(model->messages().currentErrorMessage(), "无法将凭据写入 Keychain。");
    EXPECT_EQ(model->messages().currentStatusMessage(), std::nullopt);
    EXPECT_EQ(model->modelEditor().state().apiKeyDraft, "sk-new");
    EXPECT_TRUE(model->modelEditor().state().configuredCredentialKinds.empty());
    EXPECT_TRUE(model->modelEditor().state().modelCredentialRevisions.empty());
}

TEST_F(StoredCredentialsTest, EverySaveOrDeleteRaisesTheRevisionAndDeletingNothingSucceeds) {
    const auto model = makeModel();
    const auto kind = LLMProvider{"deepseek"}.credentialKind();
    // No provider is chosen first, so this relies on DeepSeek being the one a new model has
    // selected. Nothing is stored yet, but the clear still succeeds and takes the revision from 0
    // to 1.
    test::awaitTask(model->storedCredentials().clearProviderCredential());
    EXPECT_EQ(model->messages().currentStatusMessage(), "DeepSeek API Key 已清除。");
    EXPECT_EQ(model->modelEditor().state().modelCredentialRevisions.at(kind), 1);

    chooseProvider(*model, "deepseek", "sk-1");
    test::awaitTask(model->storedCredentials().updateProviderCredential());
    EXPECT_EQ(model->modelEditor().state().modelCredentialRevisions.at(kind), 2);

    // Clearing removes the stored "sk-1" and also discards the text typed since, while the
    // revision moves on from 2 to 3. It does not fall back, so a reader comparing revisions can
    // tell each change from the last.
    chooseProvider(*model, "deepseek", "typed but not saved");
    test::awaitTask(model->storedCredentials().clearProviderCredential());
    EXPECT_EQ(model->modelEditor().state().modelCredentialRevisions.at(kind), 3);
    EXPECT_EQ(storedSecret(*model, kind), std::nullopt);
    EXPECT_FALSE(model->modelEditor().state().configuredCredentialKinds.contains(kind));
    EXPECT_TRUE(model->modelEditor().state().apiKeyDraft.empty());
}

TEST_F(StoredCredentialsTest, ClearingAnotherProvidersKeyLeavesTheDraftAndShowsNothing) {
    const auto model = makeModel();
    const auto other = LLMProvider{"chatgpt_subscription"};
    // Written straight to the service, past StoredCredentials, so no revision is counted for it.
    // That is why the clear below ends at 1 and not 2.
    model->services().credentialService->saveSecret("eyJ.token", other.credentialKind());
    chooseProvider(*model, "deepseek", "sk-typed");
    // Names its provider explicitly, unlike clearProviderCredential(), which takes the selected
    // one. Here the two differ, so the DeepSeek draft must survive.
    test::awaitTask(model->storedCredentials().clearModelCredential(other));
    EXPECT_EQ(storedSecret(*model, other.credentialKind()), std::nullopt);
    EXPECT_EQ(model->modelEditor().state().apiKeyDraft, "sk-typed");
    EXPECT_EQ(model->modelEditor().state().modelCredentialRevisions.at(other.credentialKind()), 1);
    EXPECT_EQ(model->messages().currentStatusMessage(), std::nullopt);
}

TEST_F(StoredCredentialsTest, NotionAndZoteroSecretsAreSavedAndDeletingClosesTheirPickers) {
    const auto model = makeModel();
    model->outputs().update([](OutputsState& fields) { fields.notionTokenDraft = "  "; });
    test::awaitTask(model->storedCredentials().updateNotionCredential());
    EXPECT_EQ(model->messages().currentErrorMessage(), "请输入新的 Notion Token。");
    model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft = "\n"; });
    test::awaitTask(model->storedCredentials().updateZoteroCredential());
    EXPECT_EQ(model->messages().currentErrorMessage(), "请输入新的 Zotero API Key。");

    model->outputs().update([](OutputsState& fields) { fields.notionTokenDraft = " secret_n "; });
    test::awaitTask(model->storedCredentials().updateNotionCredential());
    EXPECT_EQ(model->messages().currentStatusMessage(), "Notion Token 已更新。");
    // The refusal from the blank draft above was still showing; a successful save has to take it
    // away.
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_EQ(storedSecret(*model, SharedCredentialKind::notionToken()), "secret_n");
    model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft = " zkey "; });
    test::awaitTask(model->storedCredentials().updateZoteroCredential());
    EXPECT_EQ(model->messages().currentStatusMessage(), "Zotero API Key 已更新。");
    EXPECT_EQ(storedSecret(*model, SharedCredentialKind::zoteroAPIKey()), "zkey");
    EXPECT_TRUE(model->zotero().state().zoteroAPIKeyDraft.empty());

    // The pickers are opened by hand so that the clears below have something to close. Library
    // sync is switched on too, to show that deleting the key leaves the user's setting alone.
    model->outputs().update([](OutputsState& fields) { fields.notionTargetPickerPresented = true; });
    model->zotero().update([](ZoteroState& fields) {
        fields.zoteroLibraryPickerPresented = true;
        fields.zoteroSettings.syncEnabled = true;
    });
    test::awaitTask(model->storedCredentials().clearNotionCredential());
    EXPECT_EQ(model->messages().currentStatusMessage(), "Notion Token 已清除。");
    EXPECT_FALSE(model->outputs().state().notionTargetPickerPresented);
    test::awaitTask(model->storedCredentials().clearZoteroCredential());
    EXPECT_EQ(model->messages().currentStatusMessage(), "Zotero API Key 已清除。");
    EXPECT_FALSE(model->zotero().state().zoteroLibraryPickerPresented);
    EXPECT_TRUE(model->zotero().state().zoteroSettings.syncEnabled);
    const auto& kinds = model->modelEditor().state().configuredCredentialKinds;
    EXPECT_FALSE(kinds.contains(SharedCredentialKind::notionToken()));
    EXPECT_FALSE(kinds.contains(SharedCredentialKind::zoteroAPIKey()));
}

} // namespace
} // namespace vellicor
