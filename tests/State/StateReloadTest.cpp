/*
 * Checks how a reload carries the database into the model's separate states. Tests prepare rows
 * through the repositories or raw SQL, run the reload to its end and read the states. They cover
 * an empty workflow list, stale or missing rows, reads that fail partway, two overlapping reloads
 * and a pending autosave. The last two tests skip the database round trip, giving the apply step a
 * hand-built snapshot and the selection rule plain lists.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Cloud/TopicTrackingStore.h"
#include "Domain/PrinterOutputSettings.h"
#include "Platform/Json.h"
#include "State/PendingWork.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vellicor {
namespace {

using test::AppModelTest;
using test::awaitTask;

class StateReloadTest : public AppModelTest {
protected:
    void SetUp() override { m_model = makeModel(); }

    AppDatabase& database() { return *m_model->services().database; }
    // Runs SQL past the repositories, so tests can create rows and gaps that the normal save calls
    // might not produce.
    void execute(const std::string& sql, const SQLiteBindings& bindings = {}) {
        database().withConnection([&](SQLiteDatabase& connection) { connection.execute(sql, bindings); });
    }
    std::string firstWorkflowID() { return database().workflows().listWorkflows().front().id; }

    std::unique_ptr<AppModel> m_model;
};

TEST_F(StateReloadTest, WithoutWorkflowsOnlyTheListSelectionBannersAndGuideChange) {
    m_model->messages().setStatusBannerMessage("全局消息");
    // This first reload fills the model, so the one after the delete has a list and a selection to
    // clear.
    awaitTask(m_model->reload().reloadState());
    // The id has to be read before the delete, because the helper takes the front of the list and
    // must not meet an empty one.
    const auto gone = firstWorkflowID();
    m_model->messages().setErrorBannerMessage("旧的错误", gone);
    // An unsaved edit serves as a marker: if the reload rewrote the research fields, this text
    // would be lost.
    m_model->research().update([](ResearchState& state) { state.researchProfile = "未保存的画像"; });
    execute("DELETE FROM workflows;");

    awaitTask(m_model->reload().reloadState());

    EXPECT_TRUE(m_model->workflowStore().state().workflows.empty());
    EXPECT_EQ(m_model->workflowStore().state().selectedWorkflowID, std::nullopt);
    // The error belonged to a workflow that no longer exists and goes with it, while the global
    // message belongs to none and stays.
    EXPECT_TRUE(m_model->messages().state().workflowErrorMessagesByID.empty());
    EXPECT_EQ(m_model->messages().state().globalStatusMessage, "全局消息");
    EXPECT_TRUE(m_model->navigation().state().onboardingPresented);
    EXPECT_EQ(m_model->research().state().researchProfile, "未保存的画像");
}

TEST_F(StateReloadTest, TheSelectionIsWrittenBackAndMissingPartsShowTheirDefaults) {
    const auto workflowID = firstWorkflowID();
    auto settings = database().settings().loadAppSettings();
    // This id matches no workflow, so the reload must choose the first one. The checks below
    // expect that choice in the store, in the saved settings and in the loaded copy of them.
    settings.selectedWorkflowID = "deleted-workflow";
    settings.onboardingCompleted = true;
    database().settings().saveAppSettings(settings);
    execute("DELETE FROM llm_profiles;");
    execute("DELETE FROM output_configs WHERE kind = 'markdown';");
    // Each printer value needs correcting on load: the name is trimmed to "Office Laser", "letter"
    // becomes "na-letter", and 0 copies become 1.
    execute("UPDATE output_configs SET config_json = ? WHERE kind = 'printer';",
            {encodeJSON(toJSON(PrinterOutputSettings{" Office Laser \n", "letter", false, 0}))});
    // The stored target type is "page", yet the editor is expected to show a data source.
    execute("UPDATE output_configs SET config_json = ? WHERE kind = 'notion';",
            {std::string(
                R"({"integrationTokenRef":"","databaseID":"p1","targetType":"page","targetName":"页面"})")});
    // No report has this id, so the reload must drop the selection instead of keeping it.
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.selectedReportID = 42; });

    awaitTask(m_model->reload().reloadState());

    EXPECT_EQ(m_model->workflowStore().state().selectedWorkflowID, workflowID);
    EXPECT_EQ(database().settings().loadAppSettings().selectedWorkflowID, workflowID);
    EXPECT_EQ(m_model->loadedData().state().loadedAppSettings.selectedWorkflowID, workflowID);
    EXPECT_FALSE(m_model->navigation().state().onboardingPresented);
    EXPECT_EQ(m_model->loadedData().state().loadedConfiguration->workflow.id, workflowID);

    const auto& editor = m_model->modelEditor().state();
    // The editor size is asserted, not just expected, because the lines below index the first
    // profile.
    ASSERT_EQ(editor.llmProfiles.size(), 1u);
    EXPECT_EQ(editor.llmProfiles[0].provider.id(), "deepseek");
    EXPECT_EQ(editor.llmProfiles[0].model, "deepseek-chat");
    EXPECT_EQ(editor.llmProfiles[0].maxTokens, 1600);
    EXPECT_EQ(editor.llmProfiles[0].apiKeyRef,
              "shared." + editor.llmProfiles[0].provider.credentialKind().rawValue);
    EXPECT_EQ(editor.selectedLLMProfileID, editor.llmProfiles[0].id);
    // The default profile exists in the editor only. The reload must not write it to the database.
    EXPECT_TRUE(database().workflows().loadLLMProfiles(workflowID).empty());

    const auto& outputs = m_model->outputs().state();
    EXPECT_FALSE(outputs.markdownEnabled);
    EXPECT_EQ(outputs.markdownDirectoryPath,
              (m_model->services().paths.reportsDirectory / "Markdown").string());
    EXPECT_EQ(outputs.selectedPrinterName, "Office Laser");
    EXPECT_EQ(outputs.selectedPaperName, "na-letter");
    EXPECT_FALSE(outputs.duplexEnabled);
    EXPECT_EQ(outputs.copies, 1);
    EXPECT_EQ(outputs.notionTargetType, NotionTargetKind::dataSource);

    const auto& pipeline = m_model->pipelineStore().state();
    EXPECT_EQ(pipeline.selectedReportID, std::nullopt);
    EXPECT_EQ(pipeline.selectedPaperID, std::nullopt);
    EXPECT_NE(pipeline.nextFetchDescription, "");
}

TEST_F(StateReloadTest, AFailingReadPublishesWhatLoadedBeforeItAndTheFailure) {
    struct Case {
        const char* name;
        const char* table;
        bool listPublished;
        bool settingsLoaded;
    };
    // The rows follow the order of reading. Losing the settings table leaves nothing loaded,
    // losing the credentials still leaves the settings, and losing the tracking table leaves the
    // workflow list too.
    const std::array cases{
        Case{"settings", "settings", false, false},
        Case{"credentials", "shared_credentials", false, true},
        Case{"tracked workflows", "workflow_tracking_topics", true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Dropping a table is permanent, so each row needs a model with its tables intact.
        const auto model = makeModel();
        model->research().update([](ResearchState& state) { state.researchProfile = "编辑中"; });
        model->services().database->withConnection([&](SQLiteDatabase& connection) {
            connection.execute(std::string("DROP TABLE ") + row.table + ";");
        });

        awaitTask(model->reload().reloadState());

        EXPECT_EQ(!model->workflowStore().state().workflows.empty(), row.listPublished);
        EXPECT_EQ(model->loadedData().state().loadedAppSettings.selectedWorkflowID.has_value(),
                  row.settingsLoaded);
        // In each of these cases the reload stops before the configuration, so the editors are not
        // refilled and the unsaved text survives.
        EXPECT_EQ(model->loadedData().state().loadedConfiguration, std::nullopt);
        EXPECT_EQ(model->research().state().researchProfile, "编辑中");
        ASSERT_TRUE(model->messages().currentErrorMessage().has_value());
        EXPECT_NE(model->messages().currentErrorMessage()->find("SQLite"), std::string::npos)
            << *model->messages().currentErrorMessage();
    }
}

TEST_F(StateReloadTest, AnOvertakenReloadPublishesNothingWhenItFinishesLast) {
    // Both reloads are started before either is awaited. The second one makes the first outdated,
    // whichever finishes last.
    auto older = m_model->reload().reloadState();
    auto newer = m_model->reload().reloadState();
    awaitTask(std::move(newer));
    ASSERT_TRUE(m_model->workflowStore().state().selectedWorkflowID.has_value());
    // Edited after the newer reload has finished, so any late publishing by the older one would
    // overwrite this name.
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.workflowName = "更新后的名字"; });
    // If the older reload still has to read this table, it now fails. An outdated reload must keep
    // its failure to itself, as it does its data.
    execute("DROP TABLE shared_credentials;");

    awaitTask(std::move(older));

    EXPECT_EQ(m_model->workflowStore().state().workflowName, "更新后的名字");
    EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    // The number went up once for each of the two reloads started here.
    EXPECT_EQ(m_model->reload().generation(), 2u);
}

TEST_F(StateReloadTest, AReloadDropsThePendingAutosave) {
    auto pending = std::make_unique<PendingWork>();
    auto* autosave = pending.get();
    // The token is taken before ownership moves to the store. It shares the stop state, so it can
    // still be asked after the work object is destroyed, when the raw pointer no longer can.
    const auto stop = autosave->stopToken();
    m_model->workflowStore().setWorkflowAutosaveTask(std::move(pending));

    awaitTask(m_model->reload().reloadState());

    EXPECT_TRUE(stop.stop_requested());
    EXPECT_EQ(m_model->workflowStore().workflowAutosaveTask(), nullptr);
}

TEST_F(StateReloadTest, ApplyKeepsAListedSelectionAndOtherwiseTakesTheFirst) {
    struct Case {
        std::optional<std::int64_t> selected;
        std::vector<std::int64_t> listed;
        std::optional<std::int64_t> expected;
    };
    // With 5 and 7 listed, a selected 7 stays, while 9 or no selection gives 5, the first entry.
    // An empty list clears even a selected 5.
    const std::array cases{
        Case{7, {5, 7}, 7},
        Case{9, {5, 7}, 5},
        Case{std::nullopt, {5, 7}, 5},
        Case{5, {}, std::nullopt},
    };
    // Loads a real configuration once, which the snapshots below copy. The optional is
    // dereferenced there, so this reload has to succeed.
    awaitTask(m_model->reload().reloadState());
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.selected.value_or(-1) << " among " << row.listed.size());
        ReloadSnapshot snapshot;
        snapshot.configuration = *m_model->loadedData().state().loadedConfiguration;
        for (const auto id : row.listed) {
            ReportHeading report;
            report.id = id;
            snapshot.dashboard.recentReports.push_back(report);
            PaperRecord paper;
            paper.id = id;
            snapshot.paperSnapshot.papers.push_back(paper);
            // The entry holds no deliveries but still counts as a key, so the map ends up with one
            // entry for each listed report.
            snapshot.reportDeliveries[id] = {};
        }
        // The selection is set anew for each row, so the result of the row before has no
        // influence.
        m_model->pipelineStore().update([&](PipelineStoreState& state) {
            state.selectedReportID = row.selected;
            state.selectedPaperID = row.selected;
        });

        m_model->reload().apply(snapshot);

        EXPECT_EQ(m_model->pipelineStore().state().selectedReportID, row.expected);
        EXPECT_EQ(m_model->pipelineStore().state().selectedPaperID, row.expected);
        // The map has to be replaced, not merged: the last row lists nothing and expects 0 after
        // earlier rows left 2 entries.
        EXPECT_EQ(m_model->pipelineStore().state().reportDeliveriesByReportID.size(), row.listed.size());
    }
}

TEST(StateReloadSelection, TheStoredSelectionStaysWhenListedElseTheOldestWorkflow) {
    WorkflowRecord a;
    a.id = "a";
    WorkflowRecord b;
    b.id = "b";
    EXPECT_EQ(StateReload::resolvedSelectedWorkflowID("b", {a, b}), "b");
    EXPECT_EQ(StateReload::resolvedSelectedWorkflowID("gone", {a, b}), "a");
    // Position in the list decides, not the id: with b in front, b is chosen.
    EXPECT_EQ(StateReload::resolvedSelectedWorkflowID(std::nullopt, {b, a}), "b");
    // A stored id alone is not enough. With nothing listed there is no selection.
    EXPECT_EQ(StateReload::resolvedSelectedWorkflowID("a", {}), std::nullopt);
}

} // namespace
} // namespace vellicor
