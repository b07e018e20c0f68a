/*
 * Checks how edits to research topics and to the two report structures change ResearchState. Each
 * test starts from a loaded model whose profiles use a provider that needs no stored credential,
 * with the topics and structures reset. Edits go through ResearchProfileEditing and results are
 * read back from the model's state, which tests also write directly to set up special cases. Steps
 * inside a test build on one another: topics accumulate, and the relevance module depends on
 * whether any topic is left.
 */
#include "WorkflowEditingTestSupport.h"

#include "Domain/LLMProfile.h"
#include "Domain/LLMProvider.h"
#include "State/ResearchProfileEditing.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

class ResearchProfileEditingTest : public test::WorkflowEditingTest {
protected:
    void SetUp() override {
        m_model = loadedModel();
        // A chain that can run without a stored credential, chosen in the editor.
        m_model->modelEditor().update([](ModelEditorState& state) {
            // Both the chain's profiles and selectedProvider are set, because setReportModule
            // reacts to either one being unable to run, as the last test shows.
            for (auto& profile : state.llmProfiles) {
                profile.provider = LLMProvider{"ollama"};
                profile.enabled = true;
            }
            state.selectedProvider = LLMProvider{"ollama"};
        });
        m_model->research().update([](ResearchState& state) {
            // Starting without topics keeps the expected lists independent of what the loaded
            // workflow contains.
            state.researchTopics.clear();
            state.reportStructure = ReportStructure::defaultStructure();
            state.fullTextReportStructure = ReportStructure::fullTextDefault();
        });
    }
    ResearchProfileEditing& editing() { return m_model->researchProfileEditing(); }
    const ResearchState& fields() { return m_model->research().state(); }
    // addResearchTopic takes no argument: it reads the draft from the state, so the draft has to
    // be written first.
    void addTopic(const std::string& draft) {
        m_model->research().update([&](ResearchState& state) { state.researchTopicDraft = draft; });
        editing().addResearchTopic();
    }
    // Every abstract profile needs a key that is not stored, while the
    // editor holds a full-text profile (the editor's values are those of
    // the profile it holds, so an abstract one would take its provider).
    void chainNeedsAKey() {
        m_model->modelEditor().update([](ModelEditorState& state) {
            for (auto& profile : state.llmProfiles) {
                profile.provider = LLMProvider{"deepseek"};
            }
            // This is a copy taken after the loop, so it carries the deepseek provider too, and
            // changing its id and purpose leaves the first profile alone. front() needs a chain
            // that is not empty.
            auto fullText = state.llmProfiles.front();
            fullText.id = "full-text-open";
            fullText.purpose = LLMProfilePurpose::fullTextAnalysis;
            fullText.priority = 0;
            state.llmProfiles.push_back(fullText);
            state.selectedLLMProfileID = fullText.id;
            // Without stored credentials the deepseek profiles cannot run. selectedProvider is
            // left untouched, so a caller decides separately whether the editor's own choice can
            // run.
            state.configuredCredentialKinds.clear();
        });
    }

    std::unique_ptr<AppModel> m_model;
};

// The rows run in order on one model, so each row's result depends on the topics accepted before
// it.
TEST_F(ResearchProfileEditingTest, TopicsAreNormalisedCountedAsSeenAndChecked) {
    struct Row {
        const char* draft;
        std::vector<std::string> topics;
        std::optional<std::string> error;
    };
    const std::string tooLong = "每个研究方向最多 10 个字，且不能只包含空白。";
    // Whitespace is trimmed at both ends, including U+3000 and U+00A0, and an inner run becomes
    // one space, so the first draft is stored as "AI 伦理". The limit is inclusive: ten characters
    // are accepted and eleven are refused. The combining-mark row holds twenty code points but
    // counts as ten, so counting code points or bytes would wrongly refuse it.
    const std::array rows{
        Row{"  AI \n\t 伦理  ", {"AI 伦理"}, {}},
        Row{"\u3000平台经济\u00a0", {"AI 伦理", "平台经济"}, {}},
        Row{"一二三四五六七八九十", {"AI 伦理", "平台经济", "一二三四五六七八九十"}, {}},
        Row{"一二三四五六七八九十一", {"AI 伦理", "平台经济", "一二三四五六七八九十"}, tooLong},
        // Ten user-perceived characters, each a letter with a combining mark.
        Row{"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
            {"AI 伦理", "平台经济", "一二三四五六七八九十",
             "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
            {}},
        Row{"\u3000 \n", {}, "请输入研究方向。"},
        Row{"AI  伦理", {}, "这个研究方向已经添加过了。"},
    };
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.draft);
        addTopic(row.draft);
        // An empty list in a row means the topics stay as the previous row left them, not that
        // they are gone.
        if (!row.topics.empty()) {
            expected = row.topics;
        }
        EXPECT_EQ(fields().researchTopics, expected);
        EXPECT_EQ(fields().researchTopicError, row.error);
    }
    // The duplicate check respects case: "ai 伦理" is accepted beside "AI 伦理". Success also clears
    // the duplicate error left by the last row and empties the draft.
    addTopic("ai 伦理");
    EXPECT_FALSE(fields().researchTopicError);
    EXPECT_EQ(fields().researchTopics.back(), "ai 伦理");
    EXPECT_EQ(fields().researchTopicDraft, "");
}

TEST_F(ResearchProfileEditingTest, TheProfileFollowsTheTopicsAndRelevanceLeavesWithTheLast) {
    addTopic("A");
    addTopic("B");
    // The profile text is the topics in the order they were added, joined with "、".
    EXPECT_EQ(fields().researchProfile, "A、B");
    editing().setReportModule(ReportModule::relevance, true);
    editing().setFullTextReportModule(ReportModule::relevance, true);
    ASSERT_TRUE(fields().reportStructure.isEnabled(ReportModule::relevance));
    ASSERT_TRUE(fields().fullTextReportStructure.isEnabled(ReportModule::relevance));

    // One topic remains after this removal, so relevance has to survive it; removing the last one
    // switches it off in both structures.
    editing().removeResearchTopic("A");
    EXPECT_EQ(fields().researchProfile, "B");
    EXPECT_TRUE(fields().reportStructure.isEnabled(ReportModule::relevance));
    editing().removeResearchTopic("B");
    EXPECT_EQ(fields().researchProfile, "");
    EXPECT_FALSE(fields().reportStructure.isEnabled(ReportModule::relevance));
    EXPECT_FALSE(fields().fullTextReportStructure.isEnabled(ReportModule::relevance));

    // Without a topic, switching relevance on changes nothing; a topic added
    // later does not bring it back.
    const auto before = fields();
    // The snapshot taken above is a copy, since auto drops the reference that fields() returns. A
    // reference would follow the edits, and the comparisons below could not fail.
    editing().setReportModule(ReportModule::relevance, true);
    editing().setFullTextReportModule(ReportModule::relevance, true);
    EXPECT_EQ(fields().reportStructure, before.reportStructure);
    EXPECT_EQ(fields().fullTextReportStructure, before.fullTextReportStructure);
    addTopic("C");
    EXPECT_FALSE(fields().reportStructure.isEnabled(ReportModule::relevance));
}

TEST_F(ResearchProfileEditingTest, TheFullTextStructureHoldsOnlyItsOwnModules) {
    struct Row {
        ReportModule module;
        bool inFullTextSet;
    };
    const std::array rows{
        Row{ReportModule::originalAbstract, false}, Row{ReportModule::shortHook, true},
        Row{ReportModule::apaCitation, true},       Row{ReportModule::abstractTranslation, false},
        Row{ReportModule::plainExplanation, false}, Row{ReportModule::researchQuestion, true},
        Row{ReportModule::methodAndEvidence, true}, Row{ReportModule::keyFindings, true},
        Row{ReportModule::contribution, true},      Row{ReportModule::detailedArgument, true},
        Row{ReportModule::limitations, true},       Row{ReportModule::relevance, true},
    };
    // The relevance row expects the module to be switched on, which needs at least one topic.
    addTopic("A");
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.module));
        EXPECT_EQ(ResearchProfileEditing::isFullTextModule(row.module), row.inFullTextSet);
        m_model->research().update([](ResearchState& state) {
            state.fullTextReportStructure = ReportStructure(std::vector<ReportModule>{});
        });
        editing().setFullTextReportModule(row.module, true);
        // Switching the same module on twice must still leave it in the list once.
        editing().setFullTextReportModule(row.module, true);
        const auto expected =
            row.inFullTextSet ? std::vector<ReportModule>{row.module} : std::vector<ReportModule>{};
        EXPECT_EQ(fields().fullTextReportStructure.enabledModules, expected);
    }
    m_model->research().update([](ResearchState& state) {
        state.fullTextReportStructure.enabledModules = {ReportModule::plainExplanation,
                                                        ReportModule::keyFindings, ReportModule::keyFindings};
    });
    // The list was written directly to hold a module outside the full-text set and a duplicate.
    // Enforcement drops plainExplanation and the second keyFindings, which leaves a single entry.
    editing().enforceReportModuleAvailabilityForCurrentProvider();
    EXPECT_EQ(fields().fullTextReportStructure.enabledModules,
              std::vector<ReportModule>{ReportModule::keyFindings});
}

TEST_F(ResearchProfileEditingTest, WithoutARunnableModelOnlyTheAbstractIsReported) {
    // The provider chosen in the editor cannot run: every switch gives the
    // abstract alone, whatever the chain holds.
    m_model->modelEditor().update([](ModelEditorState& state) {
        // The chain's profiles still use ollama here, so the reduced structure comes from the
        // editor's provider alone.
        state.selectedProvider = LLMProvider{"deepseek"};
        state.configuredCredentialKinds.clear();
    });
    editing().setReportModule(ReportModule::keyFindings, true);
    EXPECT_EQ(fields().reportStructure, ReportStructure::originalAbstractOnly());

    // No profile of the chain can run: off gives the abstract alone, on
    // changes nothing; the full-text structure stays editable.
    m_model->modelEditor().update(
        [](ModelEditorState& state) { state.selectedProvider = LLMProvider{"ollama"}; });
    // The first half left the abstract alone in this structure. It is restored so that "changes
    // nothing" and "abstract alone" give different results below.
    m_model->research().update(
        [](ResearchState& state) { state.reportStructure = ReportStructure::defaultStructure(); });
    chainNeedsAKey();
    editing().setReportModule(ReportModule::shortHook, true);
    EXPECT_EQ(fields().reportStructure, ReportStructure::defaultStructure());
    editing().setReportModule(ReportModule::shortHook, false);
    EXPECT_EQ(fields().reportStructure, ReportStructure::originalAbstractOnly());
    editing().setFullTextReportModule(ReportModule::limitations, false);
    EXPECT_FALSE(fields().fullTextReportStructure.isEnabled(ReportModule::limitations));
}

} // namespace
} // namespace vellicor
