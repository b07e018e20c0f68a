/*
 * Carries out changes to the set of workflows (switch, create, rename, delete) and ends the
 * first-run guide. The operations pass database work to StateContext as closures holding their own
 * copies, and turn a thrown failure into an error message through attempt() and reportFailure().
 * Switching, creating and deleting save the new selection in the app settings first and then
 * reload, because the reload is what brings the stores to the other workflow; a rename normally
 * patches the stores in place. Switching and deleting flush the pending autosave before they
 * write, and deletion also waits for the workflow's background tasks.
 */
#include "State/WorkflowLifecycle.h"

#include "Domain/WorkflowDeletionPlan.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/BackgroundWork.h"
#include "State/ContentBootstrap.h"
#include "State/DerivedState.h"
#include "State/FolderActions.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/NavigationConcern.h"
#include "State/OutputsConcern.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/StateContext.h"
#include "State/StateReload.h"
#include "State/StoredCredentials.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vellicor {

// Asks the derived state whether deletion is possible and, on a refusal, has already shown the
// reason when it returns false, so callers just stop. Both the preview and the deletion ask, since
// conditions can change while the sheet is open.
bool WorkflowLifecycle::workflowDeletionAllowed() const {
    if (m_parts.derived.canDeleteSelectedWorkflow()) {
        return true;
    }
    m_parts.context.messages().setErrorBannerMessage(
        m_parts.derived.workflowDeletionUnavailableReason().value_or("当前工作流暂时无法删除。"));
    return false;
}

// Saves the complete settings record with only the selection replaced; null stores no selection.
// The loaded copy is updated after the database write, so a write that throws leaves memory as it
// was. WorkflowStore is not touched here: callers reload to make the selection take effect.
QCoro::Task<> WorkflowLifecycle::storeSelectedWorkflow(std::optional<std::string> selectedWorkflowID) {
    auto settings = m_parts.loadedData.state().loadedAppSettings;
    settings.selectedWorkflowID = std::move(selectedWorkflowID);
    auto store = [database = m_parts.context.services().database, settings](std::stop_token) {
        database->settings().saveAppSettings(settings);
    };
    co_await m_parts.context.run(std::move(store));
    m_parts.loadedData.update([&](LoadedDataState& fields) { fields.loadedAppSettings = settings; });
}

void WorkflowLifecycle::switchWorkflow(std::string workflowID) {
    if (m_parts.context.workflowStore().state().selectedWorkflowID == workflowID) {
        return;
    }
    // QCoro tasks start at once and go on after their handle is destroyed, so the switch outlives
    // this local. Nobody awaits it, which is why switchWorkflowNow() reports its own failure.
    auto switching = switchWorkflowNow(std::move(workflowID));
}

QCoro::Task<> WorkflowLifecycle::switchWorkflowNow(std::string workflowID) {
    if (m_parts.context.workflowStore().state().selectedWorkflowID == workflowID) {
        co_return;
    }
    // Must come before the selection changes: the autosave writes only while the editors hold the
    // selected workflow, and the reload below replaces what they hold.
    co_await m_parts.autosave.flushPendingWorkflowAutosave();
    const auto stored = co_await StateContext::attempt(storeSelectedWorkflow(workflowID));
    if (m_parts.context.reportFailure(stored)) {
        co_return;
    }
    // Another workflow: every concern's fields change.
    co_await m_parts.reload.reloadState();
}

// Throws on failure, which createWorkflow() catches with attempt(). The id to select exists only
// once the insert has returned, hence two steps in this order.
QCoro::Task<WorkflowRecord> WorkflowLifecycle::createAndSelect(std::string name) {
    auto create = [database = m_parts.context.services().database, name](std::stop_token) {
        return database->workflows().createWorkflow(name);
    };
    auto created = co_await m_parts.context.run(std::move(create));
    co_await storeSelectedWorkflow(created.id);
    co_return created;
}

QCoro::Task<> WorkflowLifecycle::createWorkflow() {
    auto& store = m_parts.context.workflowStore();
    auto& messages = m_parts.context.messages();
    // raise() yields nothing while another creation holds the flag, so a second click ends here
    // instead of creating a second workflow.
    const auto creating = m_parts.context.raise(store, &WorkflowStoreState::isCreatingWorkflow);
    if (!creating) {
        co_return;
    }
    if (store.state().workflows.size() >= workflowLimit) {
        messages.setErrorBannerMessage(std::string(workflowLimitMessage));
        co_return;
    }
    // The trimmed text is both tested and stored, so a name made only of spaces is refused like an
    // empty one.
    const auto name = trimmed(store.state().createWorkflowName);
    if (name.empty()) {
        messages.setErrorBannerMessage(std::string("请先填写工作流名称。"));
        co_return;
    }
    const auto created = co_await StateContext::attempt(createAndSelect(name));
    if (m_parts.context.reportFailure(created)) {
        co_return;
    }
    // The form is closed and cleared only after success; after a failure the typed name is still
    // there for another try.
    store.update([](WorkflowStoreState& fields) {
        fields.createWorkflowPresented = false;
        fields.createWorkflowName.clear();
    });
    m_parts.navigation.update(
        [](NavigationState& fields) { fields.selectedSection = SidebarSection::journals; });
    // The message is given the new workflow's id explicitly, because the store still shows the
    // earlier selection until the reload below.
    messages.setStatusBannerMessage("已创建工作流：" + created.value->name, created.value->id);
    // The new workflow is selected: every concern's fields change.
    co_await m_parts.reload.reloadState();
    WorkflowPersist::restartScheduler(m_parts.hooks);
}

// Renames and lists in one piece of work, so the returned list already carries the new name and
// update time.
QCoro::Task<std::vector<WorkflowRecord>> WorkflowLifecycle::renameStored(std::string workflowID,
                                                                         std::string name) {
    auto rename = [database = m_parts.context.services().database, workflowID, name](std::stop_token) {
        database->workflows().renameWorkflow(workflowID, name);
        return database->workflows().listWorkflows();
    };
    co_return co_await m_parts.context.run(std::move(rename));
}

// Precondition: `workflows` contains `workflowID`, since the search result is used without a test.
// renameCurrentWorkflow() checks this before calling.
void WorkflowLifecycle::publishRenamed(const std::string& workflowID, std::vector<WorkflowRecord> workflows) {
    const auto renamed =
        std::find_if(workflows.begin(), workflows.end(),
                     [&](const WorkflowRecord& workflow) { return workflow.id == workflowID; });
    // Copied because the list is moved into the store next, while both updates still need the
    // record.
    const auto record = *renamed;
    m_parts.context.workflowStore().update([&](WorkflowStoreState& fields) {
        fields.workflows = std::move(workflows);
        // The selection may have changed while the rename was being written; the displayed name
        // then belongs to another workflow and must stay.
        if (fields.selectedWorkflowID == workflowID) {
            fields.workflowName = record.name;
        }
    });
    m_parts.loadedData.update([&](LoadedDataState& fields) {
        // Only the name and update time are replaced, so edits not yet saved in the rest of the
        // loaded configuration survive. A reload would read them anew.
        if (fields.loadedConfiguration && fields.loadedConfiguration->workflow.id == workflowID) {
            fields.loadedConfiguration->workflow.name = record.name;
            fields.loadedConfiguration->workflow.updatedAt = record.updatedAt;
        }
    });
}

QCoro::Task<> WorkflowLifecycle::renameCurrentWorkflow() {
    auto& store = m_parts.context.workflowStore();
    auto& messages = m_parts.context.messages();
    const auto renaming = m_parts.context.raise(store, &WorkflowStoreState::isRenamingWorkflow);
    if (!renaming) {
        co_return;
    }
    const auto workflowID = store.state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    const auto name = trimmed(store.state().renameWorkflowName);
    if (name.empty()) {
        messages.setErrorBannerMessage(std::string("请填写新的工作流名称。"));
        co_return;
    }
    // Taken before the wait, so the outcome is reported for the workflow that was renamed even if
    // the user has moved to another one by then.
    const auto owner = messages.owner();
    auto renamed = co_await StateContext::attempt(renameStored(*workflowID, name));
    if (m_parts.context.reportFailure(renamed, owner)) {
        co_return;
    }
    store.update([](WorkflowStoreState& fields) { fields.renameWorkflowPresented = false; });
    messages.setStatusBannerMessage(std::string("工作流名称已更新。"), owner);
    // A reference into the result, valid for the check below; publishRenamed() then takes the list
    // away, so it must not be read after that call.
    const auto& workflows = *renamed.value;
    if (std::any_of(workflows.begin(), workflows.end(),
                    [&](const WorkflowRecord& workflow) { return workflow.id == *workflowID; })) {
        // Only the name changed: the list and the editors take it.
        publishRenamed(*workflowID, std::move(*renamed.value));
    } else {
        // Deleted meanwhile by another road: read everything again.
        co_await m_parts.reload.reloadState();
    }
    WorkflowPersist::restartScheduler(m_parts.hooks);
}

QCoro::Task<> WorkflowLifecycle::presentDeleteCurrentWorkflow() {
    auto& store = m_parts.context.workflowStore();
    const auto workflowID = store.state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    if (!workflowDeletionAllowed()) {
        co_return;
    }
    const auto owner = m_parts.context.messages().owner();
    // The old preview is dropped together with raising the flag, so figures of an earlier workflow
    // cannot appear while the new plan loads.
    store.update([](WorkflowStoreState& fields) {
        fields.isLoadingWorkflowDeletionPreview = true;
        fields.workflowDeletionPreview = std::nullopt;
    });
    // Ties lowering the flag to this scope, so the early return on failure clears it as well as
    // the normal end.
    auto loading = m_parts.context.holding([&store] {
        store.update([](WorkflowStoreState& fields) { fields.isLoadingWorkflowDeletionPreview = false; });
    });
    auto plan = [database = m_parts.context.services().database, id = *workflowID](std::stop_token) {
        return database->workflows().workflowDeletionPlan(id);
    };
    const auto loaded = co_await m_parts.context.attempt(std::move(plan));
    if (m_parts.context.reportFailure(loaded, owner)) {
        co_return;
    }
    // The selection may have moved during the load. If A's plan arrives when B is selected, it is
    // discarded and the sheet stays closed, so A's figures are never offered for deleting B.
    if (store.state().selectedWorkflowID == workflowID) {
        store.update([&](WorkflowStoreState& fields) {
            fields.workflowDeletionPreview = loaded.value->preview;
            fields.deleteWorkflowPresented = true;
        });
    }
}

void WorkflowLifecycle::dismissDeleteWorkflowSheet() {
    m_parts.context.workflowStore().update([](WorkflowStoreState& fields) {
        fields.deleteWorkflowPresented = false;
        fields.workflowDeletionPreview = std::nullopt;
    });
}

// Takes the workflow's tasks out of the shared maps, cancels them and returns once they have
// ended. The entries and queued reruns are erased before the first wait, so other code running
// meanwhile finds nothing left for this workflow.
QCoro::Task<> WorkflowLifecycle::endBackgroundWork(std::string workflowID) {
    auto& work = m_parts.backgroundWork;
    std::vector<BackgroundTask> ending;
    for (auto* tasks : {&work.fullTextPrefetchTasksByWorkflowID, &work.zoteroLibrarySyncTasksByWorkflowID}) {
        if (auto found = tasks->find(workflowID); found != tasks->end()) {
            ending.push_back(std::move(found->second));
            tasks->erase(found);
        }
    }
    work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.erase(workflowID);
    work.pendingFullTextPrefetchBacklogWorkflowIDs.erase(workflowID);
    work.pendingZoteroLibrarySyncRerunWorkflowIDs.erase(workflowID);
    // Both are cancelled before either is awaited, so they wind down side by side rather than one
    // after the other.
    for (auto& task : ending) {
        task.cancel();
    }
    // Cleanup must not race a download still writing into the cache folder.
    for (auto& task : ending) {
        if (!task.isFinished()) {
            co_await task.task();
        }
    }
}

QCoro::Task<WorkflowLifecycle::Deletion> WorkflowLifecycle::removeWorkflow(std::string workflowID) {
    auto remove = [database = m_parts.context.services().database, workflowID,
                   cacheRoot = m_parts.context.services().paths.paperPDFCacheDirectory](std::stop_token) {
        // The plan has to be read before the deletion, as it supplies the name and the cached file
        // paths used afterwards. Files are removed only after the database deletion succeeded, so
        // a failed deletion keeps the cache.
        const auto plan = database->workflows().workflowDeletionPlan(workflowID);
        database->workflows().deleteWorkflow(workflowID);
        Deletion deletion;
        deletion.name = plan.preview.workflowName;
        deletion.leftBehind =
            FolderActions::cleanupCachedPDFFiles(PDFCacheFolder(cacheRoot), plan.cachedPDFPaths, workflowID);
        deletion.workflows = database->workflows().listWorkflows();
        if (deletion.workflows.empty()) {
            // One workflow always exists.
            database->workflows().createWorkflow("默认工作流");
            deletion.workflows = database->workflows().listWorkflows();
        }
        return deletion;
    };
    auto deletion = co_await m_parts.context.run(std::move(remove));
    // A saved selection naming the deleted workflow is cleared before resolving. Deleting A while
    // A is saved passes null; if B is saved, B is passed on. The list is never empty here, because
    // a default workflow was created if needed.
    auto current = m_parts.loadedData.state().loadedAppSettings.selectedWorkflowID;
    if (current == workflowID) {
        current = std::nullopt;
    }
    deletion.nextSelection = StateReload::resolvedSelectedWorkflowID(current, deletion.workflows);
    co_await storeSelectedWorkflow(deletion.nextSelection);
    co_return deletion;
}

QCoro::Task<> WorkflowLifecycle::deleteCurrentWorkflow() {
    auto& store = m_parts.context.workflowStore();
    const auto selected = store.state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    // Kept as a copy, since the steps below span several waits and must all act on the workflow
    // chosen at the start.
    const std::string workflowID = *selected;
    if (!workflowDeletionAllowed()) {
        co_return;
    }
    const auto deleting = m_parts.context.mark(store, &WorkflowStoreState::isDeletingWorkflow);
    // Settles the pending save while the workflow still exists; otherwise its timer could fire
    // during or after the deletion.
    co_await m_parts.autosave.flushPendingWorkflowAutosave();
    co_await endBackgroundWork(workflowID);

    const auto deletion = co_await StateContext::attempt(removeWorkflow(workflowID));
    if (m_parts.context.reportFailure(deletion)) {
        co_return;
    }
    store.update([](WorkflowStoreState& fields) {
        fields.deleteWorkflowPresented = false;
        fields.workflowDeletionPreview = std::nullopt;
    });
    m_parts.navigation.update(
        [](NavigationState& fields) { fields.selectedSection = SidebarSection::journals; });
    // Files that could not be removed do not fail the deletion; their number is added to the
    // message. With two left, the text ends in "有 2 个 PDF 缓存文件未能自动清理。"
    std::string message = "已删除工作流：" + deletion.value->name;
    if (!deletion.value->leftBehind.empty()) {
        message +=
            "。有 " + std::to_string(deletion.value->leftBehind.size()) + " 个 PDF 缓存文件未能自动清理。";
    }
    m_parts.context.messages().setStatusBannerMessage(message, deletion.value->nextSelection);
    // Another workflow is selected: every concern's fields change.
    co_await m_parts.reload.reloadState();
    WorkflowPersist::restartScheduler(m_parts.hooks);
}

// Returns true when the guide may finish: the draft is blank, or it was added as a topic just now.
// Otherwise an error message gives the reason and the draft is left to the user.
bool WorkflowLifecycle::preparePendingResearchTopicForOnboardingCompletion() {
    const auto& research = m_parts.research;
    if (isBlank(research.state().researchTopicDraft)) {
        return true;
    }
    const auto topicsBefore = research.state().researchTopics.size();
    m_parts.researchEditing.addResearchTopic();
    const auto& after = research.state();
    auto& messages = m_parts.context.messages();
    // addResearchTopic() returns no result used here, so success is read from its effects: the
    // draft is blank and the list has grown, say from 2 topics to 3. If either sign is missing,
    // the guide stays open.
    if (isBlank(after.researchTopicDraft) && after.researchTopics.size() > topicsBefore) {
        messages.setErrorBannerMessage(std::nullopt);
        return true;
    }
    const bool hasReason = after.researchTopicError && !isBlank(*after.researchTopicError);
    messages.setErrorBannerMessage(
        "还不能完成引导：" + (hasReason ? *after.researchTopicError
                                        : std::string("请先回到“报告定制”页处理研究方向输入框中的内容。")));
    return false;
}

QCoro::Task<> WorkflowLifecycle::finishGuide() {
    // The order matters: while a save is running, the second test is not evaluated, so the draft
    // is not turned into a topic.
    if (m_parts.context.workflowStore().state().isSaving ||
        !preparePendingResearchTopicForOnboardingCompletion()) {
        co_return;
    }
    co_await finishOnboarding(false);
}

QCoro::Task<> WorkflowLifecycle::skipGuide() {
    if (m_parts.context.workflowStore().state().isSaving) {
        co_return;
    }
    // Skipping does not try to add the draft as a topic; true tells the save that leftover text is
    // allowed.
    co_await finishOnboarding(true);
}

QCoro::Task<> WorkflowLifecycle::finishOnboarding(bool allowPendingResearchTopicDraft) {
    auto& messages = m_parts.context.messages();
    // Typed secrets go to the keyring first; a refusal keeps the guide open
    // with nothing saved, so the user can correct what was typed.
    if (!isBlank(m_parts.modelEditor.state().apiKeyDraft)) {
        co_await m_parts.credentials.updateProviderCredential();
        // The credential update reports a refusal through the error message, so that is what
        // decides whether to go on. Returning here also leaves a pending autosave in force, as it
        // is cancelled only further down.
        if (messages.currentErrorMessage()) {
            co_return;
        }
    }
    if (!isBlank(m_parts.outputs.state().notionTokenDraft)) {
        co_await m_parts.credentials.updateNotionCredential();
        if (messages.currentErrorMessage()) {
            co_return;
        }
    }
    auto& store = m_parts.context.workflowStore();
    // The save below writes everything a pending autosave would.
    store.cancelWorkflowAutosave();
    const auto saving = m_parts.context.mark(store, &WorkflowStoreState::isSaving);
    // Reloading and restarting the scheduler are requested through the options, so unlike the
    // other operations this one does not call them itself.
    WorkflowPersistOptions options;
    options.markOnboardingCompleted = true;
    options.reloadAfterSave = true;
    options.restartScheduler = true;
    options.showSavedMessage = false;
    options.allowPendingResearchTopicDraft = allowPendingResearchTopicDraft;
    const auto saved = co_await StateContext::attempt(m_parts.persist.persistCurrentWorkflow(options));
    // A success clears an earlier refusal of the guide.
    messages.setErrorBannerMessage(saved.failureText());
}

} // namespace vellicor
