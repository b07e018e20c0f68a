/*
 * Checks how a model draft is validated, saved, deleted, reordered and tested against its
 * provider. A draft starts as a copy of the selected editable profile, gets edited, and goes
 * through ModelProfileDrafts, which stores the key and the whole chain, or through
 * ModelConnectionTests, which sends a real request to the loopback server. Two separate records
 * matter throughout: the credential kinds marked as configured in the editor state, and the
 * secrets held by the credential service. Refused drafts come back as thrown AppErrors whose text
 * the tests compare, while the editor's own test reports in the banners.
 */
#include "State/ModelProfileDrafts.h"

#include "WorkflowEditingTestSupport.h"

#include "LLM/LLMTransport.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileChain.h"
#include "Storage/AppDatabase.h"
#include "Storage/SharedCredentialService.h"
#include "Storage/WorkflowRepository.h"
#include "Support/ThrownError.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>

namespace vellicor {
namespace {

using test::WorkflowEditingTest;

// The model library's "deepseek" provider is served by the loopback server,
// which answers a chat request with "ok" for the key "sk-good" and refuses
// every other key.
class ModelProfileDraftsTest : public WorkflowEditingTest {
protected:
    // Runs before the test body, so the chat answers are in place before a model can send a
    // request.
    ModelProfileDraftsTest() { serveDeepSeekChat(); }

    std::unique_ptr<AppModel> servedModel() {
        // The library's deepseek address points at the loopback server, so a test request to the
        // provider's default address stays on this machine.
        auto model = makeModel(test::stateTestLibrary(1, m_server.baseURL() + "/deepseek"));
        test::awaitTask(model->reload().reloadState());
        test::drainEvents();
        // The editor at the provider's own (loopback) address, whatever the
        // seeded profile stores.
        model->modelEditor().setUseCustomModelSettings(false);
        model->modelEditor().selectProvider(LLMProvider{"deepseek"});
        return model;
    }

    // Returned by value, so tests can edit it without touching the chain. A selected profile must
    // exist, as the result is dereferenced.
    static LLMProfile draftOf(AppModel& model) {
        return *model.modelProfileChain().selectedEditableLLMProfile(model.modelEditor().state().llmProfiles);
    }

    // Marks the deepseek key as configured without saving a secret. A blank key then passes
    // validation, but a connection test that needs the secret still fails to find one.
    static void configureDeepSeek(AppModel& model) {
        model.modelEditor().update([](ModelEditorState& fields) {
            fields.configuredCredentialKinds.insert(LLMProvider{"deepseek"}.credentialKind());
        });
    }
};

// Runs the validation on its own, without saving. When nothing is thrown, the returned error
// carries the text "<nothing thrown>", which the tables use as the accepted case.
AppError draftsTestValidationError(AppModel& model, const LLMProfile& draft, const std::string& credential) {
    return test::thrownAppError([&] { model.modelProfileDrafts().validateModelDraft(draft, credential); });
}

TEST_F(ModelProfileDraftsTest, ValidationReportsTheFirstRuleABreaks) {
    auto model = loadedModel();
    const std::string nothing = "<nothing thrown>";
    const std::string http = "请输入有效的 HTTP 或 HTTPS API 地址。";
    const std::string plain =
        "模型 Base URL 必须使用 HTTPS（仅本机地址可使用 HTTP），否则无法安全发送 API Key。";
    const std::string token = "请输入 Sign in with ChatGPT 授权产生的 Access Token。";
    struct Row {
        const char* name;
        std::function<void(LLMProfile&)> edit;
        const char* credential;
        bool configured;
        std::string message;
    };
    // Some rows break two rules to pin their order: the wrong workflow is reported before the
    // blank model, the blank model before the bad address, and the infinite temperature before the
    // missing key.
    const std::array rows{
        Row{"another workflow before anything else",
            [](LLMProfile& draft) {
                draft.workflowID = "other";
                draft.model = " ";
            },
            "", false, "工作流已切换，请关闭弹窗后重新打开。"},
        Row{"a blank model before the address",
            [](LLMProfile& draft) {
                draft.model = " \n";
                draft.baseURL = "ftp://x";
            },
            "", false, "请选择或填写模型。"},
        Row{"another scheme", [](LLMProfile& draft) { draft.baseURL = "ftp://api.example.com/v1"; }, "k",
            false, http},
        Row{"no host", [](LLMProfile& draft) { draft.baseURL = "https://"; }, "k", false, http},
        Row{"a user and password", [](LLMProfile& draft) { draft.baseURL = "https://me:pw@api.example.com"; },
            "k", false, http},
        Row{"no URL at all", [](LLMProfile& draft) { draft.baseURL = "api example"; }, "k", false, http},
        Row{"a scheme in capitals", [](LLMProfile& draft) { draft.baseURL = "HTTPS://api.example.com/v1"; },
            "k", false, nothing},
        Row{"plain http to another host",
            [](LLMProfile& draft) { draft.baseURL = "http://api.example.com/v1"; }, "k", false, plain},
        Row{"plain http to this machine",
            [](LLMProfile& draft) { draft.baseURL = "http://127.0.0.1:11434/v1"; }, "k", false, nothing},
        Row{"plain http to localhost", [](LLMProfile& draft) { draft.baseURL = "http://localhost/v1"; }, "k",
            false, nothing},
        Row{"the provider's default address", [](LLMProfile& draft) { draft.baseURL = std::nullopt; }, "k",
            false, nothing},
        Row{"a NaN temperature",
            [](LLMProfile& draft) { draft.temperature = std::numeric_limits<double>::quiet_NaN(); }, "k",
            false, "请输入有效的温度数值。"},
        Row{"an infinite temperature",
            [](LLMProfile& draft) { draft.temperature = std::numeric_limits<double>::infinity(); }, "", false,
            "请输入有效的温度数值。"},
        Row{"a keyed provider without a key", [](LLMProfile&) {}, " ", false,
            "请填写 API Key，或选择已经保存密钥的供应商。"},
        Row{"a keyed provider whose key is stored", [](LLMProfile&) {}, "", true, nothing},
        Row{"the subscription without a token",
            [](LLMProfile& draft) { draft.provider = LLMProvider::chatGPTSubscription(); }, "", false,
            "请先登录 ChatGPT 并授权。"},
        Row{"an API key typed as the subscription token",
            [](LLMProfile& draft) { draft.provider = LLMProvider::chatGPTSubscription(); }, "sk-proj-abc",
            false, token},
        Row{"a local provider needs no key",
            [](LLMProfile& draft) {
                draft.provider = LLMProvider::ollama();
                draft.baseURL = "http://localhost:11434/v1";
            },
            "", false, nothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto draft = draftOf(*model);
        row.edit(draft);
        // Runs after the edit, because the configured kind must belong to the provider the row has
        // just set.
        model->modelEditor().update([&](ModelEditorState& fields) {
            fields.configuredCredentialKinds.clear();
            if (row.configured) {
                fields.configuredCredentialKinds.insert(draft.provider.credentialKind());
            }
        });
        EXPECT_EQ(draftsTestValidationError(*model, draft, row.credential).what(), row.message);
    }
}

// The editor took "http://127.1/" and other spellings of this machine that
// the requests then refused to send the key to, and the requests refused
// "Http://localhost:11434/v1" that the editor saved: one rule decides both.
TEST_F(ModelProfileDraftsTest, EditorSavesExactlyTheAddressesTheRequestsSendTheKeyTo) {
    auto model = loadedModel();
    const std::string plain =
        "模型 Base URL 必须使用 HTTPS（仅本机地址可使用 HTTP），否则无法安全发送 API Key。";
    struct Row {
        const char* base;
        bool accepted;
    };
    const std::array rows{
        Row{"http://127.1/", false},
        Row{"http://0x7f.0.0.1/", false},
        Row{"http://2130706433/v1", false},
        Row{"http://[0:0:0:0:0:0:0:1]", true},
        Row{"http://[::1]:8080/v1", true},
        Row{"Http://localhost:11434/v1", true},
        Row{"HTTPS://api.example.com/v1", true},
        Row{"http://127.0.0.1:11434/v1", true},
        Row{"http://127.0.0.9:11434/v1", true},
        Row{"http://192.168.1.20:11434/v1", false},
        Row{"http://localhost.example.com/v1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.base);
        auto draft = draftOf(*model);
        draft.baseURL = row.base;
        // Copied into a string, since the text belongs to a temporary error that is gone after
        // this statement.
        const std::string editor = draftsTestValidationError(*model, draft, "sk-key").what();
        EXPECT_EQ(editor, row.accepted ? "<nothing thrown>" : plain);
        EXPECT_EQ(ModelProfileDrafts::insecureBaseURLRefusal(row.base).has_value(), !row.accepted);

        // Builds the request without sending it, so the hosts in the table are not contacted.
        HttpRequest request = LLMTransport(nullptr).jsonPost(std::string(row.base) + "/chat/completions");
        bool attached = true;
        // attachCredential refuses by throwing. Catching AppError alone lets another kind of
        // exception fail the test instead of passing as a refusal.
        try {
            LLMTransport::attachCredential(request, "Authorization", "Bearer sk-key");
        } catch (const AppError&) {
            attached = false;
        }
        EXPECT_EQ(attached, row.accepted);
    }
}

TEST_F(ModelProfileDraftsTest, SavingADraftStoresItsKeyAndTheWholeChain) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& drafts = model->modelProfileDrafts();
    const auto workflowID = selectedID(*model);
    const auto first = draftOf(*model);

    // A new id makes the save add a profile to the chain. The padded model name and key show the
    // trimming, and 0.3 shows that a fixed-temperature model overrides the draft's value with 1.0.
    auto draft = first;
    draft.id = "new-full-text";
    draft.purpose = LLMProfilePurpose::fullTextAnalysis;
    draft.model = " kimi-k2.5 ";
    draft.temperature = 0.3;
    draft.baseURL = "https://api.example.com/v1";
    const auto saved = test::awaitTask(drafts.saveModelDraft(draft, " sk-new "));
    EXPECT_EQ(saved.model, "kimi-k2.5");
    EXPECT_EQ(saved.temperature, 1.0) << "the model's fixed temperature";
    EXPECT_EQ(saved.baseURL, "https://api.example.com/v1");
    EXPECT_EQ(saved.priority, 0);
    EXPECT_EQ(saved.apiKeyRef, "shared.deepseek_api_key");
    EXPECT_FALSE(editor.state().isSavingModelConfiguration);
    EXPECT_EQ(editor.state().selectedLLMProfileID, "new-full-text");
    // Saving the key updates both records: the configured kind in the editor state and the secret
    // itself, trimmed.
    EXPECT_TRUE(editor.state().configuredCredentialKinds.contains(LLMProvider{"deepseek"}.credentialKind()));
    EXPECT_EQ(model->services().credentialService->secret(LLMProvider{"deepseek"}.credentialKind()),
              "sk-new");
    EXPECT_EQ(stored(*model, workflowID).llmProfiles.size(), 2u);
    EXPECT_EQ(model->loadedData().state().loadedConfiguration->llmProfiles, editor.state().llmProfiles);

    // An existing id is replaced in place; a blank key keeps the stored one.
    auto again = first;
    again.model = "deepseek-reasoner";
    // The blank key is accepted here because the first save marked the kind as configured.
    const auto replaced = test::awaitTask(drafts.saveModelDraft(again, ""));
    EXPECT_EQ(replaced.id, first.id);
    const auto chain = stored(*model, workflowID).llmProfiles;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].model, "deepseek-reasoner");
    EXPECT_EQ(model->services().credentialService->secret(LLMProvider{"deepseek"}.credentialKind()),
              "sk-new");

    // One save at a time: a second one is refused while the first runs
    // (held until the second has been refused; left free it may end first).
    test::WorkerGate gate(*model);
    auto pending = drafts.saveModelDraft(again, "sk-newer");
    // True before the task is awaited, so saveModelDraft sets the flag at the call and a second
    // call made right away sees it.
    EXPECT_TRUE(editor.state().isSavingModelConfiguration);
    EXPECT_EQ(test::thrownAppError([&] { test::awaitTask(drafts.saveModelDraft(again, "")); }).what(),
              std::string("正在保存，请稍候。"));
    // The gate must open before the first save is awaited, or that wait would have nothing to
    // finish it.
    gate.open();
    test::awaitTask(std::move(pending));
    EXPECT_FALSE(editor.state().isSavingModelConfiguration);
    EXPECT_EQ(model->services().credentialService->secret(LLMProvider{"deepseek"}.credentialKind()),
              "sk-newer");
}

TEST_F(ModelProfileDraftsTest, AChainThatCannotBeStoredAfterTheKeyWasSavedSaysSo) {
    auto model = loadedModel();
    const auto workflowID = selectedID(*model);
    const auto draft = draftOf(*model);
    // A copy from before the failure; the editor's chain must equal it afterwards, so a failed
    // store leaves no half-saved change in the editor.
    const auto before = model->modelEditor().state().llmProfiles;
    // The workflow disappears underneath the open sheet.
    model->services().database->workflows().deleteWorkflow(workflowID);

    const auto error = test::thrownAppError(
        [&] { test::awaitTask(model->modelProfileDrafts().saveModelDraft(draft, "sk-new")); });
    // rfind with position 0 looks for the prefix at the start alone. The size check after it
    // requires more text behind the prefix, so the cause of the failure isn't lost.
    EXPECT_EQ(std::string(error.what()).rfind("密钥已保存，但模型配置保存失败，请重试。", 0), 0u)
        << error.what();
    EXPECT_GT(std::string(error.what()).size(),
              std::string("密钥已保存，但模型配置保存失败，请重试。").size());
    // The flag has to be cleared on failure too; left set, it would make the next save be refused
    // as still running.
    EXPECT_FALSE(model->modelEditor().state().isSavingModelConfiguration);
    EXPECT_EQ(model->modelEditor().state().llmProfiles, before);
    // The key really was saved before the chain failed, so its kind stays configured and a retry
    // can leave the key blank.
    EXPECT_TRUE(model->modelEditor().state().configuredCredentialKinds.contains(
        LLMProvider{"deepseek"}.credentialKind()));

    // Without a key saved in the same call, the storage error comes unchanged.
    configureDeepSeek(*model);
    // The blank key passes validation thanks to the configured kind, so the failure comes from
    // storing the chain.
    const auto plain =
        test::thrownAppError([&] { test::awaitTask(model->modelProfileDrafts().saveModelDraft(draft, "")); });
    EXPECT_EQ(std::string(plain.what()).find("密钥已保存"), std::string::npos) << plain.what();
}

TEST_F(ModelProfileDraftsTest, DeletingAndReorderingStoreTheChainWithinItsLimits) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& drafts = model->modelProfileDrafts();
    auto& connections = model->modelConnectionTests();
    const auto workflowID = selectedID(*model);
    configureDeepSeek(*model);
    const auto first = draftOf(*model);

    EXPECT_EQ(test::thrownAppError([&] { test::awaitTask(drafts.deleteModelProfile(first)); }).what(),
              std::string("至少保留一个模型。"));
    // A refused delete must not leave the saving flag on, or the save that follows would be
    // refused.
    EXPECT_FALSE(editor.state().isSavingModelConfiguration);

    auto second = first;
    second.id = "second";
    second = test::awaitTask(drafts.saveModelDraft(second, ""));
    EXPECT_EQ(second.priority, 1);

    // Upwards from the top: nothing stored, no error.
    EXPECT_EQ(test::thrownAppError([&] { test::awaitTask(drafts.reorderModelProfile(first, -1)); }).what(),
              std::string("<nothing thrown>"));
    test::awaitTask(drafts.reorderModelProfile(first, 1));
    auto chain = stored(*model, workflowID).llmProfiles;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].id, "second");
    EXPECT_EQ(chain[1].id, first.id);

    // An empty error stands for a passed test. The entry is there so that deleting the profile can
    // be seen to remove its check too.
    connections.recordModelConnectionCheck("second",
                                           {connections.modelConnectionSignature(second), {}, std::nullopt});
    test::awaitTask(drafts.deleteModelProfile(second));
    EXPECT_EQ(stored(*model, workflowID).llmProfiles.size(), 1u);
    EXPECT_FALSE(editor.state().modelConnectionChecks.contains("second"));
    EXPECT_EQ(editor.state().selectedLLMProfileID, first.id) << "the deleted selection falls to the first";

    // One profile is left at this point, so two refusals could apply; the different workflow is
    // reported rather than the at-least-one rule.
    auto elsewhere = first;
    elsewhere.workflowID = "other";
    EXPECT_EQ(test::thrownAppError([&] { test::awaitTask(drafts.deleteModelProfile(elsewhere)); }).what(),
              std::string("工作流已切换。"));
}

TEST_F(ModelProfileDraftsTest, ARecordedTestAppliesOnlyWhileItsSignatureHolds) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& connections = model->modelConnectionTests();
    // Without a configured key, an untested profile would read as missing its key instead of
    // untested.
    configureDeepSeek(*model);
    auto profile = draftOf(*model);
    profile.temperature = 0.2;
    connections.recordModelConnectionCheck(profile.id,
                                           {connections.modelConnectionSignature(profile), {}, std::nullopt});
    EXPECT_EQ(connections.modelReadinessText(profile), "连接成功");

    // The temperature is part of the signature. The entry stays recorded under the id and merely
    // stops matching, which is why the unchanged profile finds it again.
    auto warmer = profile;
    warmer.temperature = 0.3;
    EXPECT_EQ(connections.currentConnectionCheck(warmer), std::nullopt);
    EXPECT_EQ(connections.modelReadinessText(warmer), "未测试");
    EXPECT_TRUE(connections.currentConnectionCheck(profile)) << "set back, the entry applies again";

    // Works by credential kind, so it reaches the profiles that use the changed key without naming
    // them.
    editor.invalidateModelConnections(LLMProvider{"deepseek"}.credentialKind());
    EXPECT_EQ(connections.modelReadinessText(profile), "未测试") << "a new key makes the test stale";
}

TEST_F(ModelProfileDraftsTest, ReadinessWordsFollowTheirOrder) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& connections = model->modelConnectionTests();
    const auto base = draftOf(*model);
    struct Row {
        const char* name;
        std::function<void(LLMProfile&)> edit;
        bool configured;
        // The outer optional says whether a check is recorded, the inner one carries its error
        // text. So std::nullopt records nothing, an empty optional string records a success, and
        // "401" records a failure.
        std::optional<std::optional<std::string>> check;
        const char* word;
    };
    // The first row is both disabled and successfully tested and must read as disabled; the second
    // lacks model and key and must report the model.
    const std::array rows{
        Row{"disabled, even when tested", [](LLMProfile& p) { p.enabled = false; }, true,
            std::optional<std::string>(), "已停用"},
        Row{"no model", [](LLMProfile& p) { p.model = " "; }, false, std::nullopt, "待配置"},
        Row{"subscription without token",
            [](LLMProfile& p) { p.provider = LLMProvider::chatGPTSubscription(); }, false, std::nullopt,
            "待登录"},
        Row{"key missing", [](LLMProfile&) {}, false, std::nullopt, "缺少密钥"},
        Row{"tested", [](LLMProfile&) {}, true, std::optional<std::string>(), "连接成功"},
        Row{"test failed", [](LLMProfile&) {}, true, std::optional<std::string>("401"), "连接失败"},
        Row{"cloud untested", [](LLMProfile& p) { p.provider = LLMProvider::mosswickCloud(); }, false,
            std::nullopt, "免配置"},
        Row{"untested", [](LLMProfile&) {}, true, std::nullopt, "未测试"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto profile = base;
        row.edit(profile);
        // Resets both records, then configures the kind of the provider as edited, so a row
        // doesn't inherit the checks or keys of the one before.
        editor.update([&](ModelEditorState& fields) {
            fields.modelConnectionChecks.clear();
            fields.configuredCredentialKinds.clear();
            if (row.configured) {
                fields.configuredCredentialKinds.insert(profile.provider.credentialKind());
            }
        });
        if (row.check) {
            connections.recordModelConnectionCheck(
                profile.id, {connections.modelConnectionSignature(profile), {}, *row.check});
        }
        EXPECT_EQ(connections.modelReadinessText(profile), row.word);
    }
}

TEST_F(ModelProfileDraftsTest, TheEditorsTestReachesTheProviderAndReportsInTheBanners) {
    auto model = servedModel();
    auto& editor = model->modelEditor();
    auto& connections = model->modelConnectionTests();

    // The editor's test doesn't throw here: its outcome, missing key included, is read from the
    // error banner.
    test::awaitTask(connections.testConnection());
    EXPECT_EQ(model->messages().currentErrorMessage(), "请先输入或保存 DeepSeek 的 API Key。");
    EXPECT_TRUE(m_server.requests().empty()) << "nothing is sent without a key";

    // The server accepts exactly "sk-good", so success also shows that the typed key is trimmed.
    // It clears the earlier error banner as well.
    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft = " sk-good "; });
    test::awaitTask(connections.testConnection());
    EXPECT_EQ(model->messages().currentStatusMessage(), "模型连接成功。");
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_NE(m_server.requests()[0].body.find("\"max_tokens\":200"), std::string::npos);
    EXPECT_FALSE(editor.state().isTestingConnection);

    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft = "sk-refused"; });
    test::awaitTask(connections.testConnection());
    EXPECT_TRUE(model->messages().currentErrorMessage());
    EXPECT_EQ(model->messages().currentStatusMessage(), "模型连接成功。")
        << "the status banner is left alone";
    EXPECT_TRUE(editor.state().modelConnectionChecks.empty()) << "the editor's test records nothing";

    // A key never goes to another host over plain http.
    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft = "sk-good"; });
    // The address field takes effect with custom settings on; without them the provider's own
    // address would be used and the request would go through.
    editor.setUseCustomModelSettings(true);
    editor.update([](ModelEditorState& fields) { fields.baseURL = "http://models.example.org/v1"; });
    const auto sent = m_server.requests().size();
    test::awaitTask(connections.testConnection());
    EXPECT_EQ(model->messages().currentErrorMessage(),
              "模型 Base URL 必须使用 HTTPS（仅本机地址可使用 HTTP），否则无法安全发送 API Key。");
    EXPECT_EQ(m_server.requests().size(), sent);
}

TEST_F(ModelProfileDraftsTest, ADraftsTestThrowsWhatTheProviderSays) {
    auto model = servedModel();
    auto& connections = model->modelConnectionTests();
    auto draft = draftOf(*model);
    // No address in the draft means the provider's default, which is the loopback one in this
    // model.
    draft.baseURL = std::nullopt;

    EXPECT_EQ(
        test::thrownAppError([&] { test::awaitTask(connections.testModelDraft(draft, "sk-good")); }).what(),
        std::string("<nothing thrown>"));

    const auto refused = test::thrownError<std::exception>(
        [&] { test::awaitTask(connections.testModelDraft(draft, "sk-refused")); });
    ASSERT_TRUE(refused);

    // Nothing listens on port 9 of this machine.
    auto unreachable = draft;
    unreachable.baseURL = "http://127.0.0.1:9/v1";
    const auto failed = test::thrownError<std::exception>(
        [&] { test::awaitTask(connections.testModelDraft(unreachable, "sk-good")); });
    ASSERT_TRUE(failed);

    // The stored key is used when none is typed; none stored, none sent.
    configureDeepSeek(*model);
    // The kind is configured but no secret is stored yet, so the lookup itself fails; with the
    // secret saved below, the same draft and blank key go through.
    EXPECT_EQ(test::thrownAppError([&] { test::awaitTask(connections.testModelDraft(draft, "")); }).what(),
              std::string("未找到可用凭证，请重新登录或填写 API Key。"));
    model->services().credentialService->saveSecret("sk-good", LLMProvider{"deepseek"}.credentialKind());
    EXPECT_EQ(test::thrownAppError([&] { test::awaitTask(connections.testModelDraft(draft, "")); }).what(),
              std::string("<nothing thrown>"));
}

} // namespace
} // namespace vellicor
