#include "State/WorkflowLifecycle.h"

#include "Domain/WorkflowDeletionPlan.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
#include "State/FolderActions.h"
#include "State/ResearchProfileEditing.h"
#include "State/StoredCredentials.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowPersist.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// Refuses with the reason of the moment (a save, a run or another deletion
// under way); true when the selected workflow may be deleted.
bool workflowDeletionAllowed(AppModel& model) {
    if (model.derived().canDeleteSelectedWorkflow()) {
        return true;
    }
    model.messages().setErrorBannerMessage(
        model.derived().workflowDeletionUnavailableReason().value_or("当前工作流暂时无法删除。"));
    return false;
}

QCoro::Task<> storeSelectedWorkflow(AppModel& model, AppSettings settings) {
    auto store = [database = model.services().database, settings](std::stop_token) {
        database->settings().saveAppSettings(settings);
    };
    co_await model.context().run(std::move(store));
    model.loadedData().update([&](LoadedDataState& fields) { fields.loadedAppSettings = settings; });
}

} // namespace

void WorkflowLifecycle::switchWorkflow(std::string workflowID) {
    if (m_model.workflowStore().state().selectedWorkflowID == workflowID) {
        return;
    }
    auto switching = switchWorkflowNow(std::move(workflowID));
}

QCoro::Task<> WorkflowLifecycle::switchWorkflowNow(std::string workflowID) {
    AppModel& model = m_model;
    if (model.workflowStore().state().selectedWorkflowID == workflowID) {
        co_return;
    }
    co_await m_autosave.flushPendingWorkflowAutosave();
    auto settings = model.loadedData().state().loadedAppSettings;
    settings.selectedWorkflowID = workflowID;
    std::optional<std::string> failure;
    try {
        co_await storeSelectedWorkflow(model, settings);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        model.messages().setErrorBannerMessage(failure);
        co_return;
    }
    co_await model.reloadState();
}

QCoro::Task<> WorkflowLifecycle::createWorkflow() {
    AppModel& model = m_model;
    if (model.workflowStore().state().workflows.size() >= workflowLimit) {
        model.messages().setErrorBannerMessage(std::string(workflowLimitMessage));
        co_return;
    }
    const auto name = trimmed(model.workflowStore().state().createWorkflowName);
    if (name.empty()) {
        model.messages().setErrorBannerMessage(std::string("请先填写工作流名称。"));
        co_return;
    }
    auto create = [database = model.services().database, name](std::stop_token) {
        return database->workflows().createWorkflow(name);
    };
    std::optional<WorkflowRecord> created;
    std::optional<std::string> failure;
    try {
        created = co_await model.context().run(std::move(create));
        auto settings = model.loadedData().state().loadedAppSettings;
        settings.selectedWorkflowID = created->id;
        co_await storeSelectedWorkflow(model, settings);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        model.messages().setErrorBannerMessage(failure);
        co_return;
    }
    model.workflowStore().update([](WorkflowStoreState& fields) {
        fields.createWorkflowPresented = false;
        fields.createWorkflowName.clear();
    });
    model.navigation().update(
        [](NavigationState& fields) { fields.selectedSection = SidebarSection::journals; });
    model.messages().setStatusBannerMessage("已创建工作流：" + created->name, created->id);
    co_await model.reloadState();
    WorkflowPersist::restartScheduler(model);
}

QCoro::Task<> WorkflowLifecycle::renameCurrentWorkflow() {
    AppModel& model = m_model;
    const auto workflowID = model.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    const auto name = trimmed(model.workflowStore().state().renameWorkflowName);
    if (name.empty()) {
        model.messages().setErrorBannerMessage(std::string("请填写新的工作流名称。"));
        co_return;
    }
    const auto owner = model.messages().owner();
    auto rename = [database = model.services().database, id = *workflowID, name](std::stop_token) {
        database->workflows().renameWorkflow(id, name);
    };
    std::optional<std::string> failure;
    try {
        co_await model.context().run(std::move(rename));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        model.messages().setErrorBannerMessage(failure, owner);
        co_return;
    }
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.renameWorkflowPresented = false; });
    model.messages().setStatusBannerMessage(std::string("工作流名称已更新。"), owner);
    co_await model.reloadState();
    WorkflowPersist::restartScheduler(model);
}

QCoro::Task<> WorkflowLifecycle::presentDeleteCurrentWorkflow() {
    AppModel& model = m_model;
    const auto workflowID = model.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    if (!workflowDeletionAllowed(model)) {
        co_return;
    }
    const auto owner = model.messages().owner();
    model.workflowStore().update([](WorkflowStoreState& fields) {
        fields.isLoadingWorkflowDeletionPreview = true;
        fields.workflowDeletionPreview = std::nullopt;
    });
    auto plan = [database = model.services().database, id = *workflowID](std::stop_token) {
        return database->workflows().workflowDeletionPlan(id);
    };
    std::optional<WorkflowDeletionPlan> loaded;
    std::optional<std::string> failure;
    try {
        loaded = co_await model.context().run(std::move(plan));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        model.messages().setErrorBannerMessage(failure, owner);
    } else if (model.workflowStore().state().selectedWorkflowID == workflowID) {
        model.workflowStore().update([&](WorkflowStoreState& fields) {
            fields.workflowDeletionPreview = loaded->preview;
            fields.deleteWorkflowPresented = true;
        });
    }
    model.workflowStore().update(
        [](WorkflowStoreState& fields) { fields.isLoadingWorkflowDeletionPreview = false; });
}

void WorkflowLifecycle::dismissDeleteWorkflowSheet() {
    m_model.workflowStore().update([](WorkflowStoreState& fields) {
        fields.deleteWorkflowPresented = false;
        fields.workflowDeletionPreview = std::nullopt;
    });
}

QCoro::Task<> WorkflowLifecycle::endBackgroundWork(std::string workflowID) {
    auto& work = m_model.backgroundWork();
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

QCoro::Task<> WorkflowLifecycle::deleteCurrentWorkflow() {
    AppModel& model = m_model;
    const auto selected = model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    if (!workflowDeletionAllowed(model)) {
        co_return;
    }
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.isDeletingWorkflow = true; });
    co_await m_autosave.flushPendingWorkflowAutosave();
    co_await endBackgroundWork(workflowID);

    struct Deletion {
        std::string name;
        std::vector<std::string> leftBehind;
        std::vector<WorkflowRecord> workflows;
    };
    auto remove = [database = model.services().database, workflowID,
                   cacheRoot = model.services().paths.paperPDFCacheDirectory](std::stop_token) {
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
    std::optional<Deletion> deletion;
    std::optional<std::string> failure;
    std::optional<std::string> nextSelection;
    try {
        deletion = co_await model.context().run(std::move(remove));
        auto current = model.loadedData().state().loadedAppSettings.selectedWorkflowID;
        if (current == workflowID) {
            current = std::nullopt;
        }
        nextSelection = AppModel::resolvedSelectedWorkflowID(current, deletion->workflows);
        auto settings = model.loadedData().state().loadedAppSettings;
        settings.selectedWorkflowID = nextSelection;
        co_await storeSelectedWorkflow(model, settings);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        model.messages().setErrorBannerMessage(failure);
        model.workflowStore().update([](WorkflowStoreState& fields) { fields.isDeletingWorkflow = false; });
        co_return;
    }
    model.workflowStore().update([](WorkflowStoreState& fields) {
        fields.deleteWorkflowPresented = false;
        fields.workflowDeletionPreview = std::nullopt;
    });
    model.navigation().update(
        [](NavigationState& fields) { fields.selectedSection = SidebarSection::journals; });
    std::string message = "已删除工作流：" + deletion->name;
    if (!deletion->leftBehind.empty()) {
        message += "。有 " + std::to_string(deletion->leftBehind.size()) + " 个 PDF 缓存文件未能自动清理。";
    }
    model.messages().setStatusBannerMessage(message, nextSelection);
    co_await model.reloadState();
    WorkflowPersist::restartScheduler(model);
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.isDeletingWorkflow = false; });
}

bool WorkflowLifecycle::preparePendingResearchTopicForOnboardingCompletion() {
    const auto& research = m_model.research();
    if (isBlank(research.state().researchTopicDraft)) {
        return true;
    }
    const auto topicsBefore = research.state().researchTopics.size();
    m_model.researchProfileEditing().addResearchTopic();
    const auto& after = research.state();
    if (isBlank(after.researchTopicDraft) && after.researchTopics.size() > topicsBefore) {
        m_model.setErrorBannerMessage(std::nullopt);
        return true;
    }
    const bool hasReason = after.researchTopicError && !isBlank(*after.researchTopicError);
    m_model.setErrorBannerMessage(
        "还不能完成引导：" + (hasReason ? *after.researchTopicError
                                        : std::string("请先回到“报告定制”页处理研究方向输入框中的内容。")));
    return false;
}

QCoro::Task<> WorkflowLifecycle::finishOnboarding(bool allowPendingResearchTopicDraft) {
    // Typed secrets go to the keyring first; a refusal keeps the guide open
    // with nothing saved, so the user can correct what was typed.
    if (!isBlank(m_model.modelEditor().state().apiKeyDraft)) {
        co_await m_model.storedCredentials().updateProviderCredential();
        if (m_model.currentErrorMessage()) {
            co_return;
        }
    }
    if (!isBlank(m_model.outputs().state().notionTokenDraft)) {
        co_await m_model.storedCredentials().updateNotionCredential();
        if (m_model.currentErrorMessage()) {
            co_return;
        }
    }
    // The save below writes everything a pending autosave would.
    m_model.workflowStore().cancelWorkflowAutosave();
    m_model.workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = true; });
    WorkflowPersistOptions options;
    options.markOnboardingCompleted = true;
    options.reloadAfterSave = true;
    options.restartScheduler = true;
    options.showSavedMessage = false;
    options.allowPendingResearchTopicDraft = allowPendingResearchTopicDraft;
    std::optional<std::string> failure;
    try {
        co_await m_model.workflowPersist().persistCurrentWorkflow(options);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    m_model.setErrorBannerMessage(failure);
    m_model.workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = false; });
}

} // namespace vellicor
