/*
 * Checks the model editor and the chain of profiles behind it. The editor fields are a working
 * copy of the selected profile: picking another profile or adding one folds them back into the
 * chain, while the derived state shows them at once. The fixture tests load a model, change fields
 * through update or the editor's methods, and then read the state, the displayed chain or the
 * stored workflow. Because a fold writes the fields into the selected profile, a test that
 * installs its own chain has to fill the fields to match.
 */
#include "State/ModelEditorConcern.h"

#include "WorkflowEditingTestSupport.h"

#include "Domain/ModelLibraryDocument.h"
#include "Domain/ProviderModelOption.h"
#include "State/DerivedState.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelProfileChain.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vellicor {
namespace {

using test::WorkflowEditingTest;

class ModelEditorTest : public WorkflowEditingTest {};

// The profile belongs to the workflow "elsewhere", so a rewritten id shows up after normalising.
// The key reference is the deepseek one even when another provider is passed.
LLMProfile editorTestProfile(const std::string& id, LLMProfilePurpose purpose, std::int64_t priority,
                             const std::string& provider = "deepseek") {
    LLMProfile profile;
    profile.id = id;
    profile.workflowID = "elsewhere";
    profile.priority = priority;
    profile.purpose = purpose;
    profile.provider = LLMProvider{provider};
    profile.model = "deepseek-chat";
    profile.apiKeyRef = "shared.deepseek_api_key";
    profile.maxTokens = 1600;
    return profile;
}

// Gives "id:priority" per profile in chain order, so one comparison covers membership, order and
// renumbering: {"a2:0", "a1:1"} means a2 now comes first and a1 second within their purpose.
std::vector<std::string> editorTestIDs(const std::vector<LLMProfile>& chain) {
    std::vector<std::string> ids;
    for (const auto& profile : chain) {
        ids.push_back(profile.id + ":" + std::to_string(profile.priority));
    }
    return ids;
}

// The test library with two more keyed providers to move between.
ModelLibraryDocument editorTestLibraryWithGeminiAndGroq() {
    auto document = test::stateTestLibrary(1);
    for (const auto& [id, name, modelID] : {std::tuple{"gemini", "Google Gemini", "gemini-2.5-pro"},
                                            std::tuple{"groq", "Groq", "llama-3.3-70b-versatile"}}) {
        // A copy of the first provider, so the new ones keep its key settings and differ in id,
        // name and models. It has to be a copy, as push_back may move the vector's elements.
        auto provider = document.providers.front();
        provider.id = id;
        provider.displayName = name;
        provider.models = {ProviderModelOption{modelID, modelID, std::nullopt, std::nullopt}};
        document.providers.push_back(provider);
    }
    return document;
}

// Puts the chain into the editor with `selected` open in it.
void editorTestUseChain(AppModel& model, std::vector<LLMProfile> chain, const std::string& selected) {
    auto& editor = model.modelEditor();
    auto& profileChain = model.modelProfileChain();
    const auto workflowID = model.workflowStore().state().selectedWorkflowID.value_or("");
    editor.update([&](ModelEditorState& fields) {
        // Chain and selection change in one update, before the lookup below, which needs both.
        fields.llmProfiles = profileChain.normalizedProfileChain(std::move(chain), workflowID);
        fields.selectedLLMProfileID = selected;
    });
    // Loads the selected profile into the editor fields. Without this they would still hold the
    // previous profile's values, and the next fold would write those into the selected one. The
    // lookup must yield a profile, as its result is dereferenced.
    profileChain.applyProfileToEditor(*profileChain.selectedEditableLLMProfile(editor.state().llmProfiles));
}

TEST_F(ModelEditorTest, SwitchingProviderFollowsTheNewProvidersModelsAddressAndKey) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft = "sk-typed"; });

    editor.selectProvider(LLMProvider{"deepseek"});
    EXPECT_EQ(editor.state().apiKeyDraft, "sk-typed") << "the same provider keeps the typed key";

    editor.update([](ModelEditorState& fields) { fields.modelTemperature = 0.9; });
    // A real change of provider drops the typed key, which belongs to the old provider, and takes
    // the new provider's model, address and recommended temperature; the 0.9 set just before makes
    // the reset to 0.2 visible.
    editor.selectProvider(LLMProvider::mosswickCloud());
    EXPECT_EQ(editor.state().apiKeyDraft, "");
    EXPECT_EQ(editor.state().selectedCatalogModelID, "mosswick-cloud-auto");
    EXPECT_FALSE(editor.state().useAdvancedModelSettings);
    EXPECT_EQ(editor.state().baseURL, m_server.baseURL() + "/cloud");
    EXPECT_EQ(editor.state().modelTemperature, 0.2);
    EXPECT_EQ(editor.effectiveModelName(), "mosswick-cloud-auto");
    editor.setUseCustomModelSettings(true);
    EXPECT_FALSE(editor.state().useAdvancedModelSettings) << "the cloud route has no custom settings";

    editor.selectProvider(LLMProvider::chatGPTSubscription());
    EXPECT_EQ(editor.state().selectedCatalogModelID, "") << "no subscription models are listed";
    EXPECT_FALSE(editor.state().useAdvancedModelSettings);

    // Custom settings keep what was typed; only the catalogue choice follows.
    editor.selectProvider(LLMProvider{"deepseek"});
    editor.setUseCustomModelSettings(true);
    editor.update([](ModelEditorState& fields) {
        fields.customModelName = " my-model ";
        fields.baseURL = "https://proxy.example.org/v1";
    });
    editor.selectProvider(LLMProvider::openAI());
    EXPECT_EQ(editor.state().selectedCatalogModelID, "") << "no library entry, no models";
    EXPECT_EQ(editor.state().customModelName, " my-model ");
    EXPECT_EQ(editor.effectiveModelName(), "my-model");
    EXPECT_EQ(editor.normalizedBaseURL(), "https://proxy.example.org/v1");
    editor.update([](ModelEditorState& fields) { fields.customModelName = "  "; });
    EXPECT_EQ(editor.effectiveModelName(), "") << "a blank custom name falls back to the (blank) choice";

    // Custom settings off with a blank choice: the provider's first model.
    editor.selectProvider(LLMProvider{"deepseek"});
    // Leaving custom mode makes the proxy address typed above irrelevant: the address is the
    // provider's own again, and a blank catalogue choice resolves to the first listed model.
    editor.setUseCustomModelSettings(false);
    editor.update([](ModelEditorState& fields) { fields.selectedCatalogModelID = " "; });
    EXPECT_EQ(editor.effectiveModelName(), "deepseek-chat");
    EXPECT_EQ(editor.normalizedBaseURL(), "https://api.deepseek.com");
}

TEST_F(ModelEditorTest, AModelWithAFixedTemperatureAlwaysUsesIt) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    editor.selectCatalogModel("kimi-k2.5");
    EXPECT_EQ(editor.state().customModelName, "kimi-k2.5");
    EXPECT_EQ(editor.state().modelTemperature, 1.0);
    // Writing the field directly goes round the editor's own setters, so effectiveTemperature has
    // to put the fixed 1.0 over the 0.3 itself.
    editor.update([](ModelEditorState& fields) { fields.modelTemperature = 0.3; });
    EXPECT_EQ(editor.effectiveTemperature(), 1.0);
    editor.selectCatalogModel("deepseek-chat");
    EXPECT_EQ(editor.state().modelTemperature, 0.2) << "the recommended value of the next model";
}

TEST_F(ModelEditorTest, ATypedModelNameTakesOnlyAFixedTemperatureAndTheRecommendedOneComesBackOnRequest) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    editor.setUseCustomModelSettings(true);
    editor.update([](ModelEditorState& fields) { fields.modelTemperature = 0.5; });
    // Typing the name of a fixed-temperature model sets 1.0 at once. Typing a free model
    // afterwards leaves that 1.0 standing until the recommended value is asked for.
    editor.setCustomModelName("kimi-k2.5");
    EXPECT_EQ(editor.state().customModelName, "kimi-k2.5");
    EXPECT_EQ(editor.state().modelTemperature, 1.0);
    editor.setCustomModelName("deepseek-chat");
    EXPECT_EQ(editor.state().modelTemperature, 1.0) << "typing never resets a free temperature";
    editor.restoreRecommendedTemperature();
    EXPECT_EQ(editor.state().modelTemperature, 0.2);
}

TEST_F(ModelEditorTest, ProvidersWithoutKeysRunAndKeyedOnesOnceTheirKeyIsStored) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    EXPECT_TRUE(editor.providerIsRunnable(LLMProvider::ollama()));
    EXPECT_TRUE(editor.providerIsRunnable(LLMProvider::mosswickCloud()));
    EXPECT_FALSE(editor.providerIsRunnable(LLMProvider{"deepseek"}));
    // Marks the credential kind as configured in the editor state alone. No secret is saved, so
    // this shows that providerIsRunnable goes by that set.
    editor.update([](ModelEditorState& fields) {
        fields.configuredCredentialKinds.insert(LLMProvider{"deepseek"}.credentialKind());
    });
    EXPECT_TRUE(editor.providerIsRunnable(LLMProvider{"deepseek"}));
}

TEST_F(ModelEditorTest, TemperatureTextHasAtMostTwoDecimals) {
    struct Row {
        double value;
        const char* text;
    };
    // 0.125 is exact in binary, so it is a true tie between 0.12 and 0.13: ties go away from zero,
    // giving 0.13 and -0.13. Trailing zeros and a bare point are dropped, so 1.0 reads "1".
    const std::array rows{Row{1.0, "1"}, Row{0.2, "0.2"}, Row{0.25, "0.25"},   Row{0.125, "0.13"},
                          Row{0.0, "0"}, Row{1.5, "1.5"}, Row{-0.125, "-0.13"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ModelEditorConcern::formattedTemperature(row.value), row.text);
    }
}

TEST_F(ModelEditorTest, NormalisingOrdersByPurposeThenPriorityAndKeepsWhatTheUserChose) {
    auto model = loadedModel();
    const auto& profileChain = model->modelProfileChain();
    const auto& connections = model->modelConnectionTests();
    // Has priority 0 and is passed in first, yet ends last, because purpose is compared before
    // priority.
    auto fullText = editorTestProfile("f", LLMProfilePurpose::fullTextAnalysis, 0);
    auto second = editorTestProfile("b", LLMProfilePurpose::abstractAnalysis, 5);
    second.apiKeyRef = " \n";
    second.provider = LLMProvider::ollama();
    auto third = editorTestProfile("c", LLMProfilePurpose::abstractAnalysis, 5);
    third.enabled = false;
    third.apiKeyRef = "shared.other_kind";
    const auto chain = profileChain.normalizedProfileChain(
        {fullText, third, editorTestProfile("a", LLMProfilePurpose::abstractAnalysis, 0), second}, "wf");

    // c and b share priority 5 and keep their input order, c first, so the sort must be stable.
    // Priorities are then renumbered from 0 within a purpose: 0, 5, 5 becomes 0, 1, 2, and f
    // starts at 0 again.
    EXPECT_EQ(editorTestIDs(chain), (std::vector<std::string>{"a:0", "c:1", "b:2", "f:0"}));
    for (const auto& profile : chain) {
        EXPECT_EQ(profile.workflowID, "wf");
    }
    // b came in with a reference of nothing but whitespace, which counts as missing and is filled
    // in from its provider's credential kind.
    EXPECT_EQ(chain[2].apiKeyRef, "shared." + LLMProvider::ollama().credentialKind().rawValue);
    EXPECT_EQ(chain[1].apiKeyRef, "shared.other_kind") << "a named reference stays";
    EXPECT_FALSE(chain[1].enabled) << "a disabled profile stays disabled";
    EXPECT_EQ(connections.modelReadinessText(chain[1]), "已停用");

    // An empty input yields one default abstract-analysis profile rather than an empty chain, so
    // there is a first profile to fall back to.
    const auto empty = profileChain.normalizedProfileChain({}, "");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].provider.id(), "deepseek");
    EXPECT_EQ(empty[0].model, "deepseek-chat");
    EXPECT_EQ(empty[0].purpose, LLMProfilePurpose::abstractAnalysis);
}

TEST_F(ModelEditorTest, RemovingAndMovingStopAtTheChainsLimits) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& profileChain = model->modelProfileChain();
    const auto only = editor.state().llmProfiles;
    ASSERT_EQ(only.size(), 1u);

    profileChain.removeSelectedLLMProfile();
    EXPECT_EQ(editor.state().llmProfiles.size(), 1u) << "the last profile stays";

    editorTestUseChain(*model,
                       {editorTestProfile("a1", LLMProfilePurpose::abstractAnalysis, 0),
                        editorTestProfile("a2", LLMProfilePurpose::abstractAnalysis, 1),
                        editorTestProfile("f1", LLMProfilePurpose::fullTextAnalysis, 0)},
                       "a1");
    profileChain.moveSelectedLLMProfile(-1);
    EXPECT_EQ(editorTestIDs(editor.state().llmProfiles), (std::vector<std::string>{"a1:0", "a2:1", "f1:0"}));
    profileChain.moveSelectedLLMProfile(1);
    EXPECT_EQ(editorTestIDs(editor.state().llmProfiles), (std::vector<std::string>{"a2:0", "a1:1", "f1:0"}));
    EXPECT_EQ(editor.state().selectedLLMProfileID, "a1");
    // a1 now ends the abstract group and the next entry is f1, so a step of 1 has nowhere to go.
    profileChain.moveSelectedLLMProfile(1);
    EXPECT_EQ(editorTestIDs(editor.state().llmProfiles), (std::vector<std::string>{"a2:0", "a1:1", "f1:0"}))
        << "never into the other purpose";

    profileChain.selectLLMProfile("f1");
    profileChain.moveSelectedLLMProfile(-1);
    EXPECT_EQ(editorTestIDs(editor.state().llmProfiles), (std::vector<std::string>{"a2:0", "a1:1", "f1:0"}));
    profileChain.removeSelectedLLMProfile();
    EXPECT_EQ(editorTestIDs(editor.state().llmProfiles), (std::vector<std::string>{"a2:0", "a1:1"}))
        << "the only full-text profile goes while abstract ones remain";
    EXPECT_EQ(editor.state().selectedLLMProfileID, "a2");
}

// movedProfileChain is static and works on a plain vector, so no model or fixture is needed.
TEST(ModelProfileChainMoveTest, AMovePastEitherEndStopsAtThatEnd) {
    const std::vector<LLMProfile> chain{editorTestProfile("A1", LLMProfilePurpose::abstractAnalysis, 0),
                                        editorTestProfile("A2", LLMProfilePurpose::abstractAnalysis, 1),
                                        editorTestProfile("A3", LLMProfilePurpose::abstractAnalysis, 2),
                                        editorTestProfile("F1", LLMProfilePurpose::fullTextAnalysis, 0)};
    struct Row {
        const char* id;
        int offset;
        std::vector<std::string> expected; // empty: nothing moves
    };
    // The target is clamped to the profile's own purpose group. A3 is at position 2, so -5 aims at
    // -3 and stops at 0, the same result as -2; A1 by 7 stops at 2. When the clamped target is
    // where the profile already stands, as for A1 by -3 or F1 by -5, the answer is nullopt, as it
    // is for an unknown id.
    const std::array rows{
        Row{"A3", -5, {"A3:0", "A1:1", "A2:2", "F1:0"}},
        Row{"A3", -2, {"A3:0", "A1:1", "A2:2", "F1:0"}},
        Row{"A1", 7, {"A2:0", "A3:1", "A1:2", "F1:0"}},
        Row{"A2", 1, {"A1:0", "A3:1", "A2:2", "F1:0"}},
        Row{"A1", -3, {}},
        Row{"A3", 4, {}},
        Row{"F1", -5, {}},
        Row{"A2", 0, {}},
        Row{"gone", -1, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.id << " by " << row.offset);
        const auto moved = ModelProfileChain::movedProfileChain(chain, row.id, row.offset);
        if (row.expected.empty()) {
            EXPECT_EQ(moved, std::nullopt);
        } else {
            ASSERT_TRUE(moved);
            EXPECT_EQ(editorTestIDs(*moved), row.expected);
        }
    }
}

TEST_F(ModelEditorTest, MovingTheSelectedProfileFarUpPutsItFirst) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    editorTestUseChain(*model,
                       {editorTestProfile("a1", LLMProfilePurpose::abstractAnalysis, 0),
                        editorTestProfile("a2", LLMProfilePurpose::abstractAnalysis, 1),
                        editorTestProfile("a3", LLMProfilePurpose::abstractAnalysis, 2),
                        editorTestProfile("f1", LLMProfilePurpose::fullTextAnalysis, 0)},
                       "a3");
    // The same clamp through the model: a3 at position 2 goes to 0, and the selection follows the
    // id, not the position.
    model->modelProfileChain().moveSelectedLLMProfile(-5);
    EXPECT_EQ(editorTestIDs(editor.state().llmProfiles),
              (std::vector<std::string>{"a3:0", "a1:1", "a2:2", "f1:0"}));
    EXPECT_EQ(editor.state().selectedLLMProfileID, "a3");
}

TEST_F(ModelEditorTest, SelectingAndAddingKeepTheEditsOfTheProfileLeft) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& profileChain = model->modelProfileChain();
    // Copied, because adding a profile moves the selection to the new one and this id is needed to
    // come back.
    const auto first = *editor.state().selectedLLMProfileID;
    editor.update([](ModelEditorState& fields) { fields.modelTemperature = 0.7; });

    // Adding folds the open fields into the first profile before the new one is opened, which is
    // how 0.7 reaches chain[0] without a save.
    profileChain.addLLMProfile(LLMProfilePurpose::fullTextAnalysis);
    const auto& chain = editor.state().llmProfiles;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].temperature, 0.7);
    EXPECT_EQ(chain[1].purpose, LLMProfilePurpose::fullTextAnalysis);
    // Priorities count within a purpose, so the first full-text profile gets 0 although it is
    // second in the chain.
    EXPECT_EQ(chain[1].priority, 0);
    EXPECT_EQ(editor.state().selectedLLMProfileID, chain[1].id);
    EXPECT_EQ(editor.state().selectedCatalogModelID, "deepseek-chat");
    EXPECT_EQ(editor.state().modelTemperature, 0.2);

    // The flag is set in the chain while this profile is open. Selecting another folds the fields
    // over it, and the fold must not switch it on again.
    editor.update([&](ModelEditorState& fields) { fields.llmProfiles[1].enabled = false; });
    profileChain.selectLLMProfile(first);
    EXPECT_EQ(editor.state().modelTemperature, 0.7);
    EXPECT_FALSE(editor.state().llmProfiles[1].enabled) << "folding the editor in keeps a profile disabled";
    profileChain.selectLLMProfile("gone");
    EXPECT_EQ(editor.state().modelTemperature, 0.7) << "an unknown id falls back to the first profile";
}

TEST_F(ModelEditorTest, AProfileMovedToAnotherProviderNeverKeepsTheOldKeyReference) {
    auto model = loadedModel();
    auto& editor = model->modelEditor();
    auto& profileChain = model->modelProfileChain();
    const auto workflowID = selectedID(*model);
    const auto moved = *editor.state().selectedLLMProfileID;
    // Changes the open fields; the profile in the chain still carries its deepseek key reference
    // until the next fold.
    editor.selectProvider(LLMProvider::ollama());
    // Another profile is open when the workflow is saved.
    profileChain.addLLMProfile(LLMProfilePurpose::abstractAnalysis);
    // Gives the second profile a different provider, so the two references must come from their
    // own providers and not from the one open in the editor.
    editor.selectProvider(LLMProvider{"deepseek"});

    const auto chain = test::awaitTask(profileChain.buildLLMProfilesForSave(workflowID));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].id, moved);
    EXPECT_EQ(chain[0].provider, LLMProvider::ollama());
    EXPECT_EQ(chain[0].apiKeyRef, "shared." + LLMProvider::ollama().credentialKind().rawValue);
    EXPECT_EQ(chain[1].apiKeyRef, "shared.deepseek_api_key");

    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    settle(*model);
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    const auto saved = stored(*model, workflowID).llmProfiles;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].provider, LLMProvider::ollama());
    EXPECT_EQ(saved[0].apiKeyRef, "shared." + LLMProvider::ollama().credentialKind().rawValue);
}

TEST_F(ModelEditorTest, TheChainShownAndItsReadinessFollowTheEditorAtOnce) {
    auto model = makeModel(editorTestLibraryWithGeminiAndGroq());
    test::awaitTask(model->reload().reloadState());
    test::drainEvents();
    auto& editor = model->modelEditor();
    const auto& derived = model->derived();
    // The reload has to finish first: this reads the selected profile of the loaded workflow.
    const auto edited = *editor.state().selectedLLMProfileID;
    // The second row's lambda captures this by reference, so it must outlive the loop over the
    // rows.
    const auto keyOf = [](const char* provider) { return LLMProvider{provider}.credentialKind(); };
    struct Row {
        const char* step;
        std::function<void(ModelEditorConcern&)> edit;
        const char* provider;
        const char* model;
        bool runnable;
    };
    // The rows build on each other. Gemini's stored key doesn't make groq runnable, and the custom
    // name typed in the fourth row is still the model in the fifth, because custom settings stay
    // on when the provider changes here.
    const std::array rows{
        Row{"another provider", [](ModelEditorConcern& e) { e.selectProvider(LLMProvider{"gemini"}); },
            "gemini", "gemini-2.5-pro", false},
        Row{"its key stored",
            [&](ModelEditorConcern& e) {
                e.update([&](ModelEditorState& fields) {
                    fields.configuredCredentialKinds.insert(keyOf("gemini"));
                });
            },
            "gemini", "gemini-2.5-pro", true},
        Row{"a third provider without a key",
            [](ModelEditorConcern& e) { e.selectProvider(LLMProvider{"groq"}); }, "groq",
            "llama-3.3-70b-versatile", false},
        Row{"a custom model id",
            [](ModelEditorConcern& e) {
                e.setUseCustomModelSettings(true);
                e.update([](ModelEditorState& fields) { fields.customModelName = " my-model "; });
            },
            "groq", "my-model", false},
        Row{"a provider that needs no key",
            [](ModelEditorConcern& e) { e.selectProvider(LLMProvider::ollama()); }, "ollama", "my-model",
            true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        row.edit(editor);
        // Read straight after the edit, with no save or event draining in between, so the derived
        // values must take the editor's fields over the chain.
        const auto shown = derived.abstractLLMProfilesForDisplay();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, edited) << "the profile open in the editor";
        EXPECT_EQ(shown[0].provider.id(), row.provider);
        EXPECT_EQ(shown[0].model, row.model);
        EXPECT_EQ(derived.llmProfilesForDisplay().size(), 1u);
        EXPECT_EQ(derived.hasRunnableAbstractAnalysisModel(), row.runnable);
        EXPECT_EQ(derived.isReportModuleSelectable(ReportModule::shortHook), row.runnable);
    }
    EXPECT_EQ(editor.state().llmProfiles[0].provider.id(), "deepseek") << "nothing is stored before a save";
}

} // namespace
} // namespace vellicor
