/*
 * Drives the delayed autosave with timers and a clock moved by hand, then checks the database as
 * well as the state in memory. A test changes editable state, schedules a save with a 600 ms
 * delay, advances m_timers and calls settle, because firing a timer only starts work that finishes
 * on the pool and resumes on later turns. Reading stored before settle could miss the write. The
 * tests play the stored row against the name held by workflowStore, since a difference between the
 * two shows whether a save ran.
 */
#include "State/WorkflowAutosave.h"

#include "WorkflowEditingTestSupport.h"

#include "Platform/LaunchAtLoginService.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::WorkflowEditingTest;

class DelayedAutosaveTest : public WorkflowEditingTest {};

TEST_F(DelayedAutosaveTest, ABurstOfChangesSavesOnceAfterTheLastOne) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    const auto original = stored(*model, id).workflow.name;
    auto& autosave = model->workflowAutosave();

    // Names arrive at 0, 200 and 400 ms, and each schedule restarts the 600 ms delay. If the first
    // one kept its own deadline, it would fire at 600 ms, inside the last round.
    for (const char* name : {"一", "二", "三"}) {
        typeWorkflowName(*model, name);
        autosave.scheduleWorkflowAutosave(600ms);
        m_timers->advance(200ms);
        settle(*model);
    }
    // Rescheduling must replace the earlier timer, not add one beside it.
    EXPECT_EQ(m_timers->pendingCount(), 1u);
    // The last delay has already used 200 ms in the loop, so 399 more leaves it at 599 of 600.
    m_timers->advance(399ms);
    settle(*model);
    EXPECT_EQ(stored(*model, id).workflow.name, original) << "saved before the quiet moment";

    // Taken before the advance, as the clock moves with the timers: the save must be stamped with
    // the moment the delay ran out.
    const auto firedAt = m_clock.now() + 1ms;
    m_timers->advance(1ms);
    settle(*model);
    const auto saved = stored(*model, id).workflow;
    EXPECT_EQ(saved.name, "三");
    EXPECT_EQ(saved.updatedAt, firedAt);
    EXPECT_FALSE(model->workflowStore().state().isAutosaving);
    // The loaded configuration has to follow the save too, not only the database row.
    EXPECT_EQ(model->loadedData().state().loadedConfiguration->workflow.name, "三");
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
}

TEST_F(DelayedAutosaveTest, AFlushSavesAPendingChangeAtOnceAndNeverTwice) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    auto& autosave = model->workflowAutosave();

    typeWorkflowName(*model, "甲");
    autosave.scheduleWorkflowAutosave(600ms);
    // No timer is advanced before this, so only the flush can have written the name.
    test::awaitTask(autosave.flushPendingWorkflowAutosave());
    EXPECT_EQ(stored(*model, id).workflow.name, "甲");
    EXPECT_EQ(model->workflowStore().workflowAutosaveTask(), nullptr);

    // The cancelled delay must not save what was typed after the flush.
    typeWorkflowName(*model, "乙");
    // Two seconds is well past the 600 ms delay, so a timer that survived the flush would have
    // fired by now.
    m_timers->advance(2s);
    settle(*model);
    EXPECT_EQ(stored(*model, id).workflow.name, "甲");

    // Nothing pending: a flush writes nothing.
    test::awaitTask(autosave.flushPendingWorkflowAutosave());
    // The editor still holds "乙" here, so a needless write would show up as a changed row.
    EXPECT_EQ(stored(*model, id).workflow.name, "甲");

    // After the autosave ran, a flush does not save a second time.
    typeWorkflowName(*model, "丙");
    autosave.scheduleWorkflowAutosave(600ms);
    m_timers->advance(600ms);
    settle(*model);
    EXPECT_EQ(stored(*model, id).workflow.name, "丙");
    // Typed without scheduling: the flush has no pending save, and "丁" in the database would
    // reveal a second one.
    typeWorkflowName(*model, "丁");
    test::awaitTask(autosave.flushPendingWorkflowAutosave());
    EXPECT_EQ(stored(*model, id).workflow.name, "丙");
}

TEST_F(DelayedAutosaveTest, AFlushWaitsForTheSaveAlreadyRunning) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    auto& autosave = model->workflowAutosave();

    typeWorkflowName(*model, "戊");
    autosave.scheduleWorkflowAutosave(600ms);
    // The save is held until the flush has come; left free it may end first.
    test::WorkerGate gate(*model);
    // Not followed by settle, which waits for the pool and so could not return while the gate is
    // closed.
    m_timers->advance(600ms);
    ASSERT_TRUE(model->workflowStore().state().isAutosaving) << "the save is under way";

    // Called while the gate is closed but awaited only after it opens. Awaiting it first would
    // hang, since the flush waits for a save that cannot end.
    auto flush = autosave.flushPendingWorkflowAutosave();
    gate.open();
    test::awaitTask(std::move(flush));
    EXPECT_FALSE(model->workflowStore().state().isAutosaving);
    EXPECT_EQ(stored(*model, id).workflow.name, "戊");
}

TEST_F(DelayedAutosaveTest, AReloadDropsThePendingSave) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    const auto original = stored(*model, id).workflow.name;

    typeWorkflowName(*model, "己");
    model->workflowAutosave().scheduleWorkflowAutosave(600ms);
    test::awaitTask(model->reload().reloadState());
    // Runs past the old deadline, so a save that outlived the reload would have its chance to
    // write.
    m_timers->advance(2s);
    settle(*model);
    EXPECT_EQ(stored(*model, id).workflow.name, original);
    EXPECT_EQ(model->workflowStore().state().workflowName, original);
}

TEST_F(DelayedAutosaveTest, EditorsOfAnotherWorkflowAreNeverSavedUnderTheSelection) {
    const auto model = loadedModel();
    const auto loadedID = selectedID(*model);
    const auto other = model->services().database->workflows().createWorkflow("第二");
    typeWorkflowName(*model, "混淆");
    // As during a reload: the selection names the next workflow while the
    // editors still hold the loaded one.
    model->workflowStore().update([&](WorkflowStoreState& fields) { fields.selectedWorkflowID = other.id; });

    // The autosave finds the selected id and the loaded workflow at odds and writes neither row.
    model->workflowAutosave().scheduleWorkflowAutosave(600ms);
    m_timers->advance(600ms);
    settle(*model);
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt) << "the autosave skips quietly";

    // An explicit save meets the same mismatch, but reports it instead of staying silent.
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    EXPECT_EQ(model->messages().currentErrorMessage(), "当前没有可保存的工作流。");
    EXPECT_FALSE(model->workflowStore().state().isSaving);
    EXPECT_EQ(stored(*model, other.id).workflow.name, "第二");
    EXPECT_NE(stored(*model, loadedID).workflow.name, "混淆");
    EXPECT_EQ(model->workflowStore().state().workflowName, "混淆") << "nothing typed is lost";
}

TEST_F(DelayedAutosaveTest, ALoginItemThatCannotBeChangedIsReportedAndTheChoiceKept) {
    const auto model = loadedModel();
    // A file where the autostart folder belongs: the entry cannot be written.
    std::filesystem::create_directories(sandbox() / "config");
    { std::ofstream(sandbox() / "config" / "autostart") << "not a folder"; }
    model->applicationSettings().update(
        [](ApplicationSettingsState& fields) { fields.launchAtLoginEnabled = true; });

    // The workflow autosave also carries the application settings, including the login item.
    model->workflowAutosave().scheduleWorkflowAutosave(600ms);
    m_timers->advance(600ms);
    settle(*model);
    const auto error = model->messages().currentErrorMessage();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with(LaunchAtLoginService::failurePrefix)) << *error;
    // The choice is stored even though applying it failed, which lets a later save try again.
    EXPECT_TRUE(model->services().database->settings().loadAppSettings().launchAtLogin);
    EXPECT_FALSE(model->workflowStore().state().isAutosaving);

    // Once the folder can be made, the next save applies it and clears the message.
    std::filesystem::remove(sandbox() / "config" / "autostart");
    // No field is changed in between; scheduling alone is enough to retry the login item.
    model->workflowAutosave().scheduleWorkflowAutosave(600ms);
    m_timers->advance(600ms);
    settle(*model);
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(model->shellServices().launchAtLoginService->entryPath()));
}

} // namespace
} // namespace vellicor
