/*
 * Checks how workflows are created, renamed, switched and deleted, comparing the store, the
 * messages and the database after each operation. Create and rename take their input from
 * workflowStore fields, not arguments, so a test fills those before the call. The calls are
 * coroutines that finish on later turns and must be awaited before their results are read. Rows
 * added directly through the repository bypass the store, which learns of them at a reload or a
 * switch. Switching also involves the pending autosave, and deletion the cached files and
 * background jobs.
 */
#include "State/WorkflowLifecycle.h"

#include "WorkflowEditingTestSupport.h"

#include "Storage/AppDatabase.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::WorkflowEditingTest;

// Adds a way to give a workflow papers with cached files, so that its deletion has something to
// clean up.
class WorkflowLifecycleTest : public WorkflowEditingTest {
protected:
    // Writes the row directly in SQL and stores the path exactly as given, without checking that
    // it exists or lies in the cache. That lets a test record paths outside the cache folder or
    // with ".." in them. The number makes the paper's id, so 1 gives "W1", and calls for one
    // workflow use different numbers.
    static void addCachedPaper(AppModel& model, const std::string& workflowID, int number,
                               const std::filesystem::path& cachedPath) {
        model.services().database->withConnection([&](SQLiteDatabase& database) {
            database.execute(
                "INSERT INTO papers (workflow_id, openalex_id, issn, title, abstract, url, first_seen_at, "
                "last_seen_at, state, created_at, updated_at, cached_pdf_path) VALUES (?, ?, '0028-0836', "
                "'t', "
                "'a', 'https://example.org', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
                "'delivered', "
                "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?);",
                {workflowID, "W" + std::to_string(number), cachedPath.string()});
        });
    }
};

TEST_F(WorkflowLifecycleTest, TheSeventhWorkflowIsCreatedAndAnEighthIsRefused) {
    const auto model = loadedModel();
    // Five more beside the seeded one make six, one short of the limit.
    for (int count = 2; count <= 6; ++count) {
        model->services().database->workflows().createWorkflow("工作流" + std::to_string(count));
    }
    // The rows were created behind the store's back, so it has to reload before its list shows
    // them.
    test::awaitTask(model->reload().reloadState());
    ASSERT_EQ(model->workflowStore().state().workflows.size(), 6u);

    model->workflowStore().update([](WorkflowStoreState& fields) {
        // The spaces and the line break around the name must be trimmed: what is stored is "第七".
        fields.createWorkflowName = "  第七 \n";
        fields.createWorkflowPresented = true;
    });
    test::awaitTask(model->workflowLifecycle().createWorkflow());
    const auto& workflows = model->workflowStore().state();
    ASSERT_EQ(workflows.workflows.size(), 7u);
    // Found by its trimmed name, not by position, so the test does not depend on how the list is
    // sorted. The record is copied, which keeps it apart from later changes of the store.
    const auto created =
        *std::find_if(workflows.workflows.begin(), workflows.workflows.end(),
                      [](const WorkflowRecord& workflow) { return workflow.name == "第七"; });
    EXPECT_EQ(created.name, "第七");
    EXPECT_EQ(workflows.selectedWorkflowID, created.id);
    EXPECT_FALSE(workflows.createWorkflowPresented);
    EXPECT_EQ(workflows.createWorkflowName, "");
    EXPECT_EQ(model->navigation().state().selectedSection, SidebarSection::journals);
    EXPECT_EQ(model->messages().currentStatusMessage(), "已创建工作流：第七");
    // The new selection must also be in the saved settings, not only in memory.
    EXPECT_EQ(model->services().database->settings().loadAppSettings().selectedWorkflowID, created.id);

    model->workflowStore().update([](WorkflowStoreState& fields) { fields.createWorkflowName = "第八"; });
    test::awaitTask(model->workflowLifecycle().createWorkflow());
    EXPECT_EQ(model->messages().currentErrorMessage(), "Attention is all your need");
    // Counted in the database, so a row written despite the refusal would be noticed.
    EXPECT_EQ(model->services().database->workflows().listWorkflows().size(), 7u);
}

TEST_F(WorkflowLifecycleTest, BlankNamesAreRefusedAndTheSheetsStayOpen) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    const auto name = stored(*model, id).workflow.name;
    model->workflowStore().update([](WorkflowStoreState& fields) {
        // U+3000 is the full-width space. Trimming ASCII blanks alone would let this name through.
        fields.createWorkflowName = " \u3000";
        fields.createWorkflowPresented = true;
        fields.renameWorkflowName = "\n";
        fields.renameWorkflowPresented = true;
    });
    test::awaitTask(model->workflowLifecycle().createWorkflow());
    EXPECT_EQ(model->messages().currentErrorMessage(), "请先填写工作流名称。");
    // Both refusals report through the same current message, so each is checked before the next
    // call replaces it.
    test::awaitTask(model->workflowLifecycle().renameCurrentWorkflow());
    EXPECT_EQ(model->messages().currentErrorMessage(), "请填写新的工作流名称。");
    // A refused name leaves the sheet open, so the user can correct it there.
    EXPECT_TRUE(model->workflowStore().state().createWorkflowPresented);
    EXPECT_TRUE(model->workflowStore().state().renameWorkflowPresented);
    EXPECT_EQ(model->services().database->workflows().listWorkflows().size(), 1u);
    EXPECT_EQ(stored(*model, id).workflow.name, name);

    // The sheet is still open from the refused attempt; a valid name, trimmed to "新名字", now closes
    // it.
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.renameWorkflowName = " 新名字 "; });
    test::awaitTask(model->workflowLifecycle().renameCurrentWorkflow());
    EXPECT_EQ(stored(*model, id).workflow.name, "新名字");
    EXPECT_EQ(model->messages().currentStatusMessage(), "工作流名称已更新。");
    EXPECT_FALSE(model->workflowStore().state().renameWorkflowPresented);
    // The editor has to take the new name as well, because a later autosave writes what the editor
    // holds and would bring the old name back.
    EXPECT_EQ(model->workflowStore().state().workflowName, "新名字");
}

TEST_F(WorkflowLifecycleTest, ACreateOrRenameHoldsItsFlagAndDropsASecondRequestMeanwhile) {
    // Member pointers let one test body cover both operations: flag is the field that must be true
    // while action runs, and added is how many rows a single run leaves behind.
    struct Row {
        const char* name;
        bool WorkflowStoreState::*flag;
        QCoro::Task<> (WorkflowLifecycle::*action)();
        std::size_t added;
    };
    const std::vector<Row> rows{
        {"create", &WorkflowStoreState::isCreatingWorkflow, &WorkflowLifecycle::createWorkflow, 1},
        {"rename", &WorkflowStoreState::isRenamingWorkflow, &WorkflowLifecycle::renameCurrentWorkflow, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each round gets its own model, so flags and messages of one operation do not reach the
        // next.
        const auto model = loadedModel();
        model->workflowStore().update([](WorkflowStoreState& fields) {
            fields.createWorkflowName = "新课题";
            fields.renameWorkflowName = "改名";
        });
        auto& lifecycle = model->workflowLifecycle();
        // Read anew in each round, so the comparison does not depend on what an earlier round left
        // in the database.
        const auto before = model->services().database->workflows().listWorkflows().size();
        // A QCoro task starts when it is called and runs to its first suspension, so the flag can
        // be seen before anything is awaited.
        auto first = (lifecycle.*row.action)();
        EXPECT_TRUE(model->workflowStore().state().*row.flag);
        // The second request must return without work and without clearing the flag, which belongs
        // to the first.
        test::awaitTask((lifecycle.*row.action)());
        EXPECT_TRUE(model->workflowStore().state().*row.flag) << "the second request ends at once";
        test::awaitTask(std::move(first));
        EXPECT_FALSE(model->workflowStore().state().*row.flag);
        // For create the count rises by 1, not 2, although it was requested twice; for rename it
        // stays the same.
        EXPECT_EQ(model->services().database->workflows().listWorkflows().size(), before + row.added);
    }
}

TEST_F(WorkflowLifecycleTest, DeletingTheLastWorkflowLeavesADefaultOneSelected) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    // Kept now, because the row is gone by the time the status message is compared.
    const auto name = stored(*model, id).workflow.name;

    // This step only loads the preview and opens the sheet; nothing is deleted until
    // deleteCurrentWorkflow.
    test::awaitTask(model->workflowLifecycle().presentDeleteCurrentWorkflow());
    // Has to stop the test on failure, since the next line reads through the optional.
    ASSERT_TRUE(model->workflowStore().state().workflowDeletionPreview);
    EXPECT_EQ(model->workflowStore().state().workflowDeletionPreview->workflowID, id);
    EXPECT_TRUE(model->workflowStore().state().deleteWorkflowPresented);
    EXPECT_FALSE(model->workflowStore().state().isLoadingWorkflowDeletionPreview);

    test::awaitTask(model->workflowLifecycle().deleteCurrentWorkflow());
    const auto workflows = model->services().database->workflows().listWorkflows();
    ASSERT_EQ(workflows.size(), 1u);
    EXPECT_EQ(workflows[0].name, "默认工作流");
    // A different id shows that the old row was replaced by a new one, not emptied and renamed.
    EXPECT_NE(workflows[0].id, id);
    const auto& state = model->workflowStore().state();
    EXPECT_EQ(state.selectedWorkflowID, workflows[0].id);
    EXPECT_FALSE(state.deleteWorkflowPresented);
    EXPECT_EQ(state.workflowDeletionPreview, std::nullopt);
    EXPECT_FALSE(state.isDeletingWorkflow);
    EXPECT_EQ(model->navigation().state().selectedSection, SidebarSection::journals);
    EXPECT_EQ(model->messages().currentStatusMessage(), "已删除工作流：" + name);
    // The saved selection must move along, or the settings would still name the deleted workflow.
    EXPECT_EQ(model->services().database->settings().loadAppSettings().selectedWorkflowID, workflows[0].id);
}

TEST_F(WorkflowLifecycleTest, NothingIsDeletedWhileTheWorkflowIsBusy) {
    const auto model = loadedModel();
    model->services().database->workflows().createWorkflow("第二");
    test::awaitTask(model->reload().reloadState());
    const auto id = selectedID(*model);
    // Set by hand to stand for a save under way, so no real operation has to be held open.
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = true; });
    test::awaitTask(model->workflowLifecycle().presentDeleteCurrentWorkflow());
    EXPECT_FALSE(model->workflowStore().state().deleteWorkflowPresented);
    EXPECT_EQ(model->messages().currentErrorMessage(), "工作流保存中，请稍后再删除。");

    // The first reason is cleared before the second is set, so the next refusal can only come from
    // the sync.
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = false; });
    model->pipelineStore().update([](PipelineStoreState& fields) { fields.isSyncingZoteroLibrary = true; });
    // Called without the preview step: deletion checks for running work itself and does not rely
    // on the sheet having been refused.
    test::awaitTask(model->workflowLifecycle().deleteCurrentWorkflow());
    EXPECT_EQ(model->messages().currentErrorMessage(), "当前正在同步 Zotero，请稍后再删除。");
    // A refusal must not leave the flag set, as it would look like a deletion still running.
    EXPECT_FALSE(model->workflowStore().state().isDeletingWorkflow);
    EXPECT_EQ(model->services().database->workflows().listWorkflows().size(), 2u);
    EXPECT_EQ(selectedID(*model), id);
}

TEST_F(WorkflowLifecycleTest, DeletionRemovesItsCachedFilesAndCountsThoseLeftBehind) {
    const auto model = loadedModel();
    const auto keep = selectedID(*model);
    const auto doomed = model->services().database->workflows().createWorkflow("将删除");
    const auto cache = model->services().paths.paperPDFCacheDirectory;
    const auto removable = cache / doomed.id / "a.pdf";
    const auto stuckOne = cache / doomed.id / "b.pdf";
    const auto stuckTwo = cache / doomed.id / "c.pdf";
    const auto outside = sandbox() / "论文" / "mine.pdf";
    // Belongs to the workflow that stays; the fifth paper below points at it by a detour.
    const auto otherWorkflow = cache / keep / "k.pdf";
    std::filesystem::create_directories(removable.parent_path());
    std::filesystem::create_directories(outside.parent_path());
    std::filesystem::create_directories(otherWorkflow.parent_path());
    for (const auto& file : {removable, outside, otherWorkflow}) {
        std::ofstream(file) << "%PDF-1.4";
    }
    // Folders where files should be: nothing can remove them as cached files.
    std::filesystem::create_directories(stuckOne / "x");
    // Each folder gets a child because an empty one could still be removed by a plain remove call.
    std::filesystem::create_directories(stuckTwo / "x");
    addCachedPaper(*model, doomed.id, 1, removable);
    addCachedPaper(*model, doomed.id, 2, stuckOne);
    addCachedPaper(*model, doomed.id, 3, stuckTwo);
    addCachedPaper(*model, doomed.id, 4, outside);
    // The path begins in the doomed workflow's folder, but ".." leads to the file of the kept one.
    // Comparing the text of the paths alone would take it for a file to delete.
    addCachedPaper(*model, doomed.id, 5, cache / doomed.id / ".." / keep / "k.pdf");

    // The store was not reloaded after the repository call, so the switch itself must find the new
    // workflow.
    test::awaitTask(model->workflowLifecycle().switchWorkflowNow(doomed.id));
    ASSERT_EQ(selectedID(*model), doomed.id);
    test::awaitTask(model->workflowLifecycle().deleteCurrentWorkflow());

    EXPECT_FALSE(std::filesystem::exists(removable));
    EXPECT_TRUE(std::filesystem::exists(outside)) << "a row pointing outside the cache folder is left alone";
    EXPECT_TRUE(std::filesystem::exists(otherWorkflow));
    EXPECT_EQ(selectedID(*model), keep);
    // The two are b.pdf and c.pdf. The outside file and the kept workflow's file are skipped on
    // purpose and do not count as failures.
    EXPECT_EQ(model->messages().currentStatusMessage(),
              "已删除工作流：将删除。有 2 个 PDF 缓存文件未能自动清理。");
    EXPECT_FALSE(model->workflowStore().state().isDeletingWorkflow);
}

// A background job of the workflow that runs until it is asked to stop.
QCoro::Task<> runUntilStopped(AppModel& model, std::stop_token stop, std::shared_ptr<bool> ended) {
    // Watches the token given by the test and ignores the one the context passes in, so the loop
    // ends only through the matching stop source.
    auto work = [stop](std::stop_token) {
        while (!stop.stop_requested()) {
            std::this_thread::yield();
        }
    };
    // The flag is set after the pool work has returned and the coroutine has resumed, so true
    // means that the whole job ended, not just that a stop was requested. It is shared, so the
    // test and the coroutine both keep it alive.
    co_await model.context().run(std::move(work));
    *ended = true;
}

TEST_F(WorkflowLifecycleTest, DeletionWaitsForTheWorkflowsBackgroundWorkToEnd) {
    const auto model = loadedModel();
    const auto keep = selectedID(*model);
    const auto doomed = model->services().database->workflows().createWorkflow("将删除");
    test::awaitTask(model->workflowLifecycle().switchWorkflowNow(doomed.id));

    auto& work = model->backgroundWork();
    const auto prefetchEnded = std::make_shared<bool>(false);
    const auto syncEnded = std::make_shared<bool>(false);
    const auto otherEnded = std::make_shared<bool>(false);
    // One source for each job, so that stopping one does not touch the others.
    std::stop_source prefetchStop;
    std::stop_source syncStop;
    std::stop_source otherStop;
    // The job is already running when it is stored: calling runUntilStopped starts its loop on the
    // pool.
    work.fullTextPrefetchTasksByWorkflowID.emplace(
        doomed.id,
        BackgroundTask(prefetchStop, runUntilStopped(*model, prefetchStop.get_token(), prefetchEnded)));
    work.zoteroLibrarySyncTasksByWorkflowID.emplace(
        doomed.id, BackgroundTask(syncStop, runUntilStopped(*model, syncStop.get_token(), syncEnded)));
    // Same map but another key: it shows that deletion picks jobs by workflow and does not stop
    // them all.
    work.zoteroLibrarySyncTasksByWorkflowID.emplace(
        keep, BackgroundTask(otherStop, runUntilStopped(*model, otherStop.get_token(), otherEnded)));
    // A rerun that is still queued has to go too, or it could start a sync for a workflow that no
    // longer exists.
    work.pendingZoteroLibrarySyncRerunWorkflowIDs.insert(doomed.id);

    test::awaitTask(model->workflowLifecycle().deleteCurrentWorkflow());
    // Requesting a stop without waiting could leave these flags false, so they prove that deletion
    // awaited both jobs.
    EXPECT_TRUE(*prefetchEnded);
    EXPECT_TRUE(*syncEnded);
    EXPECT_FALSE(*otherEnded) << "another workflow's work goes on";
    EXPECT_FALSE(work.fullTextPrefetchTasksByWorkflowID.contains(doomed.id));
    EXPECT_FALSE(work.zoteroLibrarySyncTasksByWorkflowID.contains(doomed.id));
    EXPECT_FALSE(work.pendingZoteroLibrarySyncRerunWorkflowIDs.contains(doomed.id));
    EXPECT_TRUE(work.zoteroLibrarySyncTasksByWorkflowID.contains(keep));
    // The kept workflow's loop is still spinning on a pool thread and ends only when it is asked
    // to.
    work.cancelAll();
}

TEST_F(WorkflowLifecycleTest, SwitchingWritesPendingEditsToTheirOwnWorkflowFirst) {
    const auto model = loadedModel();
    const auto first = selectedID(*model);
    const auto second = model->services().database->workflows().createWorkflow("第二");
    test::awaitTask(model->reload().reloadState());

    // The same workflow: nothing happens, not even a flush.
    typeWorkflowName(*model, "改过的");
    model->workflowAutosave().scheduleWorkflowAutosave(600ms);
    // This variant is not awaited here, so settle gives it the turns it would need to do
    // something.
    model->workflowLifecycle().switchWorkflow(first);
    settle(*model);
    // The pending task is still there, which shows that the autosave was neither flushed nor
    // cancelled.
    EXPECT_NE(model->workflowStore().workflowAutosaveTask(), nullptr);
    EXPECT_NE(stored(*model, first).workflow.name, "改过的");

    // The timers are not advanced, so the edit can reach the first workflow only through a flush
    // made by the switch. That flush has to come before the selection changes, while the editors
    // and the selected id still agree.
    test::awaitTask(model->workflowLifecycle().switchWorkflowNow(second.id));
    EXPECT_EQ(stored(*model, first).workflow.name, "改过的");
    // The edited name must not land in the workflow being switched to.
    EXPECT_EQ(stored(*model, second.id).workflow.name, "第二");
    EXPECT_EQ(selectedID(*model), second.id);
    EXPECT_EQ(model->workflowStore().state().workflowName, "第二");
    EXPECT_EQ(model->services().database->settings().loadAppSettings().selectedWorkflowID, second.id);

    // An id that no longer exists selects the first workflow.
    test::awaitTask(model->workflowLifecycle().switchWorkflowNow("gone"));
    // Compared with the front of the store's list, so the test does not assume which workflow
    // comes first.
    EXPECT_EQ(selectedID(*model), model->workflowStore().state().workflows.front().id);
}

TEST_F(WorkflowLifecycleTest, ChangesOfTheListRestartTheSchedulerAndASwitchDoesNot) {
    const auto model = loadedModel();
    std::vector<std::pair<bool, SchedulerService::ImmediateRunPolicy>> starts;
    // Replaces the start of the scheduler with a recorder, so each restart is counted along with
    // its arguments. It has to be in place before the first operation.
    model->contentBootstrap().hooks().startScheduler = [&](bool runImmediately,
                                                           SchedulerService::ImmediateRunPolicy policy) {
        starts.emplace_back(runImmediately, policy);
    };
    const auto first = selectedID(*model);
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.createWorkflowName = "第二"; });
    test::awaitTask(model->workflowLifecycle().createWorkflow());
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.renameWorkflowName = "改名"; });
    test::awaitTask(model->workflowLifecycle().renameCurrentWorkflow());
    // One start for the create and one for the rename.
    EXPECT_EQ(starts.size(), 2u);
    test::awaitTask(model->workflowLifecycle().switchWorkflowNow(first));
    // A switch changes the selection but not the list, so the count stays at 2.
    EXPECT_EQ(starts.size(), 2u);
    test::awaitTask(model->workflowLifecycle().deleteCurrentWorkflow());
    // An explicit save restarts the scheduler as well: the deletion makes it 3 and this makes it
    // 4.
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    const std::pair noImmediateRun{false, SchedulerService::ImmediateRunPolicy::allDue};
    // Comparing with four equal pairs checks the count and the arguments together: no restart asks
    // for an immediate run. The outer parentheses keep the commas of the template arguments from
    // splitting the macro's own arguments.
    EXPECT_EQ(starts,
              (std::vector<std::pair<bool, SchedulerService::ImmediateRunPolicy>>(4, noImmediateRun)));
}

} // namespace
} // namespace vellicor
