#include "StateSupport/AppModelTestSupport.h"

#include "Cloud/TopicTrackingStore.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace vellicor {
namespace {

using test::AppModelTest;

class DerivedStateTest : public AppModelTest {
protected:
    void SetUp() override {
        m_model = makeModel();
        WorkflowRecord workflow;
        workflow.id = "w1";
        m_model->workflowStore().update([&](WorkflowStoreState& state) {
            state.workflows = {workflow};
            state.selectedWorkflowID = "w1";
        });
    }

    const DerivedState& derived() { return m_model->derived(); }

    std::unique_ptr<AppModel> m_model;
};

TEST_F(DerivedStateTest, DeletionReasonsFollowTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(WorkflowStoreState&, PipelineStoreState&)> change;
        std::optional<std::string> reason;
        bool busy;
    };
    const std::array cases{
        Case{"idle", [](auto&, auto&) {}, std::nullopt, false},
        Case{"selection matches nothing", [](auto& store, auto&) { store.selectedWorkflowID = "gone"; },
             "当前没有可删除的工作流。", false},
        Case{"preview loading", [](auto& store, auto&) { store.isLoadingWorkflowDeletionPreview = true; },
             "正在准备删除确认信息，请稍后。", false},
        Case{"deleting", [](auto& store, auto&) { store.isDeletingWorkflow = true; },
             "工作流删除中，请稍后。", false},
        Case{"saving and fetching",
             [](auto& store, auto& pipeline) {
                 store.isSaving = true;
                 pipeline.isFetching = true;
             },
             "工作流保存中，请稍后再删除。", true},
        Case{"retrying deliveries", [](auto&, auto& pipeline) { pipeline.isRetryingDeliveries = true; },
             "当前工作流正在运行任务，请等待任务结束后再删除。", true},
        Case{"zotero sync", [](auto&, auto& pipeline) { pipeline.isSyncingZoteroLibrary = true; },
             "当前正在同步 Zotero，请稍后再删除。", false},
        Case{"autosaving", [](auto& store, auto&) { store.isAutosaving = true; }, std::nullopt, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SetUp();
        auto store = m_model->workflowStore().state();
        auto pipeline = m_model->pipelineStore().state();
        row.change(store, pipeline);
        m_model->workflowStore().update([&](WorkflowStoreState& state) { state = store; });
        m_model->pipelineStore().update([&](PipelineStoreState& state) { state = pipeline; });

        EXPECT_EQ(derived().workflowDeletionUnavailableReason(), row.reason);
        EXPECT_EQ(derived().canDeleteSelectedWorkflow(), !row.reason.has_value());
        EXPECT_EQ(m_model->pipelineStore().state().isPipelineBusy(), row.busy);
    }
}

TEST_F(DerivedStateTest, ASavedModelMissingFromTheLibraryIsListedLastAsSaved) {
    struct Case {
        const char* provider;
        const char* saved;
        std::vector<std::string> names;
    };
    const std::array cases{
        Case{"deepseek", "deepseek-chat", {"DeepSeek Chat"}},
        Case{"deepseek", "deepseek-old", {"DeepSeek Chat", "deepseek-old（已保存）"}},
        Case{"deepseek", "", {"DeepSeek Chat"}},
        Case{"mosswick_cloud", "deepseek-old", {"自动选择"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.provider) + " " + row.saved);
        m_model->modelEditor().update([&](ModelEditorState& state) {
            state.selectedProvider = LLMProvider{row.provider};
            state.selectedCatalogModelID = row.saved;
        });
        std::vector<std::string> names;
        for (const auto& model : derived().availableModels()) {
            names.push_back(model.displayName);
        }
        EXPECT_EQ(names, row.names);
    }
}

TEST_F(DerivedStateTest, RouteTextsNameEveryRouteInOrder) {
    JournalSource journal;
    journal.issn = "1234-5678";
    journal.sourceKind = JournalSourceKind::catalog;
    JournalSource keywords;
    keywords.issn = "keywords";
    keywords.sourceKind = JournalSourceKind::keywordSearch;
    struct Case {
        const char* name;
        std::vector<JournalSource> sources;
        bool tracked;
        std::optional<std::string> text;
        std::string saveTitle;
    };
    const std::array cases{
        Case{"nothing", {}, false, std::nullopt, "保存主题订阅"},
        Case{"journals",
             {journal},
             false,
             "当前工作流已选择期刊，其余订阅方式已禁用。切换前请先移除现有订阅。",
             "保存主题订阅"},
        Case{"tracking",
             {},
             true,
             "当前工作流已选择问题主动追踪，其余订阅方式已禁用。切换前请先移除现有订阅。",
             "保存主题订阅"},
        Case{"all three",
             {journal, keywords},
             true,
             "当前工作流同时包含期刊 + 主题 + 问题主动追踪链路。请先删除到只剩一种链路后再继续编辑订阅。",
             "更新主题订阅"},
        Case{"two themes",
             {keywords, keywords},
             false,
             "当前工作流包含多条历史主题订阅，请先删除到只剩 1 条后再继续编辑。",
             "更新主题订阅"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_model->journalSubscriptions().update(
            [&](JournalSubscriptionsState& state) { state.journalSources = row.sources; });
        m_model->topicTrackingStore().setBoundWorkflowIDs(row.tracked ? std::set<std::string>{"w1"}
                                                                      : std::set<std::string>{});
        EXPECT_EQ(derived().subscriptionRouteStatusText(), row.text);
        EXPECT_EQ(m_model->journalSubscriptions().state().keywordSaveButtonTitle(), row.saveTitle);
        EXPECT_EQ(derived().hasTrackingSubscription(), row.tracked);
    }
}

TEST_F(DerivedStateTest, OnlyAnEnabledProfileWithAUsableKeyMakesAbstractModulesSelectable) {
    LLMProfile keyed;
    keyed.id = "a";
    keyed.provider = LLMProvider{"deepseek"};
    struct Case {
        const char* name;
        bool enabled;
        bool keyStored;
        bool runnable;
    };
    const std::array cases{
        Case{"no key", true, false, false},
        Case{"key stored", true, true, true},
        Case{"disabled with key", false, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_model->modelEditor().update([&](ModelEditorState& state) {
            auto profile = keyed;
            profile.enabled = row.enabled;
            state.llmProfiles = {profile};
            state.configuredCredentialKinds.clear();
            if (row.keyStored) {
                state.configuredCredentialKinds.insert(profile.provider.credentialKind());
            }
        });
        EXPECT_EQ(derived().hasRunnableAbstractAnalysisModel(), row.runnable);
        EXPECT_EQ(derived().isReportModuleSelectable(ReportModule::keyFindings), row.runnable);
        const auto& research = m_model->research().state();
        EXPECT_FALSE(research.isFullTextReportModuleSelectable(ReportModule::relevance));
        EXPECT_TRUE(research.isFullTextReportModuleSelectable(ReportModule::keyFindings));
    }
}

TEST_F(DerivedStateTest, EditorTextsReadTheSelectedProfileAndTheSavedAddress) {
    LLMProfile first;
    first.id = "a";
    LLMProfile second;
    second.id = "b";
    second.priority = 1;
    LLMProfile fullText;
    fullText.id = "f";
    fullText.purpose = LLMProfilePurpose::fullTextAnalysis;
    m_model->modelEditor().update([&](ModelEditorState& state) {
        state.llmProfiles = {first, second, fullText};
        state.selectedLLMProfileID = "b";
    });
    EXPECT_FALSE(derived().selectedLLMProfileIsFirst(LLMProfilePurpose::abstractAnalysis));
    EXPECT_TRUE(derived().selectedLLMProfileIsLast(LLMProfilePurpose::abstractAnalysis));
    EXPECT_TRUE(derived().selectedLLMProfileIsFirst(LLMProfilePurpose::fullTextAnalysis));
    EXPECT_TRUE(derived().selectedLLMProfileIsLast(LLMProfilePurpose::fullTextAnalysis));
    m_model->modelEditor().update([](ModelEditorState& state) { state.selectedLLMProfileID = "f"; });
    EXPECT_EQ(derived().selectedLLMProfileSettingsDescription(),
              "当前正在编辑“全文 PDF 分析模型链路”第1个模型，在上方点击相应模型进行编辑。");

    m_model->loadedData().update(
        [](LoadedDataState& state) { state.loadedAppSettings.unpaywallEmail = "a@b.org"; });
    m_model->applicationSettings().update(
        [](ApplicationSettingsState& state) { state.unpaywallEmail = " a@b.org\n"; });
    EXPECT_EQ(derived().unpaywallEmailSaveStatusText(), "已保存");
    m_model->applicationSettings().update(
        [](ApplicationSettingsState& state) { state.unpaywallEmail = "  "; });
    EXPECT_EQ(derived().unpaywallEmailSaveStatusText(), "未填写");
    EXPECT_TRUE(derived().canDeleteUnpaywallEmail());
    m_model->applicationSettings().update(
        [](ApplicationSettingsState& state) { state.unpaywallEmail = "A@b.org"; });
    EXPECT_EQ(derived().unpaywallEmailSaveStatusText(), "待保存");

    m_model->outputs().update([](OutputsState& state) {
        state.notionDatabaseID = " db1 ";
        state.selectedNotionTargetID = "db1";
        state.notionTargetName = "阅读";
    });
    EXPECT_EQ(m_model->outputs().state().notionTargetDisplayText(), "Data Source · 阅读");
    m_model->outputs().update([](OutputsState& state) { state.notionDatabaseID = "db2"; });
    EXPECT_EQ(m_model->outputs().state().notionTargetDisplayText(), "Data Source · db2");
}

} // namespace
} // namespace vellicor
