#pragma once

#include "Pipeline/CoreServices.h"
#include "State/AccountActions.h"
#include "State/AccountConcern.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/BackgroundPrefetch.h"
#include "State/BackgroundWork.h"
#include "State/ChatGPTAccounts.h"
#include "State/CloudModelPool.h"
#include "State/CloudPoolConcern.h"
#include "State/ContentBootstrap.h"
#include "State/DashboardProgress.h"
#include "State/DerivedState.h"
#include "State/FeedbackConcern.h"
#include "State/FolderActions.h"
#include "State/JournalCatalogBrowser.h"
#include "State/JournalSubscriptions.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/ModelProfileChain.h"
#include "State/ModelProfileDrafts.h"
#include "State/NavigationConcern.h"
#include "State/NotionTarget.h"
#include "State/OutputsConcern.h"
#include "State/PaperBrowser.h"
#include "State/PipelineStore.h"
#include "State/ReportHistory.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/RetryOperations.h"
#include "State/RunControl.h"
#include "State/RunFollowUpHooks.h"
#include "State/ScheduleEditorValues.h"
#include "State/SchedulerStart.h"
#include "State/ShellServices.h"
#include "State/StartupConcern.h"
#include "State/StateContext.h"
#include "State/StateEnvironment.h"
#include "State/StateObject.h"
#include "State/StateReload.h"
#include "State/StateWorkers.h"
#include "State/StoredCredentials.h"
#include "State/ThemeDraftsConcern.h"
#include "State/ThemeSubscriptionEditing.h"
#include "State/TopicCatalogConcern.h"
#include "State/TopicTrackingActions.h"
#include "State/TopicTrackingSync.h"
#include "State/TrackingCalls.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowLifecycle.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroLibraryChoice.h"
#include "State/ZoteroLibrarySync.h"
#include "State/ZoteroPaperSave.h"
#include "Storage/AppPaths.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {

class ChatGPTLoginBrowser;
class DesktopServices;
class SchedulerService;
class TopicTrackingStore;
struct ModelLibraryDocument;

// The application state's composition root and the one object the window
// receives: it owns the sub-stores, the concerns and the operation classes,
// wires each operation to the concerns it touches, and holds no behaviour of
// its own. The published state is grouped by concern and reached by name
// (`model.outputs()`): each concern holds one plain struct of fields, read
// through `state()` and changed through `update`; each operation class says
// in its own header what it does. Every change of a concern or a sub-store
// is announced again as this object's `changed()` one turn later, and never
// after release. Lives on the main thread for the life of the process;
// every member is called there.
class AppModel final : public StateObject {
public:
    // Holds the services and builds the state's own parts: the sub-stores
    // and concerns with their initial values (the model editor from the
    // library the registry holds now), the tracking store and the ChatGPT
    // sign-in browser. Then loads the cached model library ("model_catalog.json"
    // in the application folder) in place of `builtInModelLibrary` when it
    // qualifies (see startupModelLibrary) and makes it the process-wide
    // library. Sends no request and starts no task. Throws
    // std::invalid_argument when the environment lacks its desktop, timers
    // or worker pool.
    AppModel(CoreServices services, ShellServices shellServices, StateEnvironment environment,
             const ModelLibraryDocument& builtInModelLibrary, QObject* parent = nullptr);
    // Cancels the background work (tracking loop, tracking sync, every
    // prefetch, every Zotero sync, the pending autosave), asks every
    // operation to stop and waits for the workers to finish.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The application's state: its folders under `folders` (created), the
    // live services (the database opened, migrated and seeded) with this
    // build's companion cloud service address, the shell services, the live
    // environment over `desktop` and the shipped model library. Blocks; main
    // thread. Throws what failed (the folders, the database, a missing
    // shipped library); the caller shows constructionFailureMessage and exits.
    // `adjustEnvironment`, when given, changes the services' environment
    // before they are built (a whole-program test points the outside
    // services at loopback servers).
    static std::unique_ptr<AppModel>
    live(std::shared_ptr<DesktopServices> desktop,
         const AppPathsEnvironment& folders = AppPathsEnvironment::fromProcess(),
         const std::function<void(CoreEnvironment&)>& adjustEnvironment = {});

    // The companion cloud service address this build was configured with
    // (VELLICOR_CLOUD_SERVICE_URL); absent when it was left empty.
    static std::optional<std::string> deploymentCloudServiceBaseURL();
    // "Failed to initialize app model: " and the failure's description.
    static std::string constructionFailureMessage(const std::exception& failure);

    // --- Sub-stores ------------------------------------------------------------------
    WorkflowStore& workflowStore() { return m_workflowStore; }
    PipelineStore& pipelineStore() { return m_pipelineStore; }
    TopicTrackingStore& topicTrackingStore() { return *m_topicTrackingStore; }

    // --- The published state, by concern ---------------------------------------------
    NavigationConcern& navigation() { return m_navigation; }
    JournalSubscriptionsConcern& journalSubscriptions() { return m_journalSubscriptions; }
    TopicCatalogConcern& topicCatalog() { return m_topicCatalog; }
    JournalCatalogBrowser& journalCatalogBrowser() { return m_journalCatalogBrowser; }
    JournalSubscriptions& journalSubscriptionEditing() { return m_journalSubscriptionEditing; }
    ThemeDraftsConcern& themeDrafts() { return m_themeDrafts; }
    ThemeSubscriptionEditing& themeSubscriptionEditing() { return m_themeSubscriptionEditing; }
    ResearchConcern& research() { return m_research; }
    ResearchProfileEditing& researchProfileEditing() { return m_researchProfileEditing; }
    ZoteroConcern& zotero() { return m_zotero; }
    ModelLibraryConcern& modelLibrary() { return m_modelLibrary; }
    ChatGPTAccounts& chatGPTAccounts() { return m_chatGPTAccounts; }
    ModelEditorConcern& modelEditor() { return m_modelEditor; }
    CloudPoolConcern& cloudPool() { return m_cloudPool; }
    CloudModelPool& cloudModelPool() { return m_cloudModelPool; }
    OutputsConcern& outputs() { return m_outputs; }
    ApplicationSettingsConcern& applicationSettings() { return m_applicationSettings; }
    AccountConcern& account() { return m_account; }
    AccountActions& accountActions() { return m_accountActions; }
    FeedbackConcern& feedback() { return m_feedback; }
    StartupConcern& startup() { return m_startup; }
    MessagesConcern& messages() { return m_messages; }
    LoadedDataConcern& loadedData() { return m_loadedData; }

    // --- Operations over several concerns ---------------------------------------------
    FolderActions& folderActions() { return m_folderActions; }
    QCoro::Task<> submitFeedback() { return m_feedback.submitFeedback(m_navigation.state().selectedSection); }
    WorkflowPersist& workflowPersist() { return m_workflowPersist; }
    WorkflowAutosave& workflowAutosave() { return m_workflowAutosave; }
    WorkflowLifecycle& workflowLifecycle() { return m_workflowLifecycle; }
    PaperBrowser& paperBrowser() { return m_paperBrowser; }
    ReportHistory& reportHistory() { return m_reportHistory; }
    DashboardProgress& dashboardProgress() { return m_dashboardProgress; }
    ModelProfileChain& modelProfileChain() { return m_modelProfileChain; }
    ModelProfileDrafts& modelProfileDrafts() { return m_modelProfileDrafts; }
    ModelConnectionTests& modelConnectionTests() { return m_modelConnectionTests; }
    StoredCredentials& storedCredentials() { return m_storedCredentials; }
    NotionTarget& notionTarget() { return m_notionTarget; }

    // --- Reload, launch and the values derived from the published state ------------
    StateReload& reload() { return m_reload; }
    ContentBootstrap& contentBootstrap() { return m_contentBootstrap; }
    const DerivedState& derived() const { return m_derived; }

    // --- Runs, the minute scheduler and the background prefetch -----------------------
    RunControl& runControl() { return m_runControl; }
    SchedulerStart& schedulerStart() { return m_schedulerStart; }
    BackgroundPrefetch& backgroundPrefetch() { return m_backgroundPrefetch; }
    RetryOperations& retryOperations() { return m_retryOperations; }
    RunFollowUpHooks& runFollowUps() { return m_runFollowUps; }
    void replaceRunEngine(const std::shared_ptr<RunEngine>& engine);

    // --- Schedule editor values and suggested times ----------------------------------
    ScheduleEditorValues& scheduleEditorValues() { return m_scheduleEditorValues; }

    // --- Services held ---------------------------------------------------------------
    const CoreServices& services() const { return m_services; }
    const ShellServices& shellServices() const { return m_shellServices; }
    const std::optional<std::string>& cloudServiceBaseURL() const { return m_services.cloudServiceBaseURL; }
    SchedulerService* scheduler() const { return m_schedulerStart.scheduler(); }
    BackgroundWork& backgroundWork() { return m_backgroundWork; }
    StateContext& context() { return m_context; }

    // --- The cloud tracking agent ----------------------------------------------------
    TrackingCalls& trackingCalls() { return m_trackingCalls; }
    TopicTrackingSync& topicTrackingSync() { return m_topicTrackingSync; }
    TopicTrackingActions& topicTrackingActions() { return m_topicTrackingActions; }
    // --- Zotero ----------------------------------------------------------------------
    ZoteroLibrarySync& zoteroLibrarySync() { return m_zoteroLibrarySync; }
    ZoteroLibraryChoice& zoteroLibraryChoice() { return m_zoteroLibraryChoice; }
    ZoteroPaperSave& zoteroPaperSave() { return m_zoteroPaperSave; }

private:
    void bindStoreChanges();

    CoreServices m_services;
    ShellServices m_shellServices;
    StateEnvironment m_environment;
    StateWorkers m_workers;
    WorkflowStore m_workflowStore;
    PipelineStore m_pipelineStore;
    MessagesConcern m_messages;
    StateContext m_context;
    std::shared_ptr<TopicTrackingStore> m_topicTrackingStore;
    std::shared_ptr<ChatGPTLoginBrowser> m_chatGPTLoginBrowser;

    NavigationConcern m_navigation;
    JournalSubscriptionsConcern m_journalSubscriptions;
    TopicCatalogConcern m_topicCatalog;
    JournalCatalogBrowser m_journalCatalogBrowser;
    JournalSubscriptions m_journalSubscriptionEditing;
    ResearchProfileEditing m_researchProfileEditing;
    ThemeSubscriptionEditing m_themeSubscriptionEditing;
    ThemeDraftsConcern m_themeDrafts;
    ResearchConcern m_research;
    ZoteroConcern m_zotero;
    // The editor is built before the library: its defaults come from the
    // library the registry holds before the cached one is installed.
    ModelEditorConcern m_modelEditor;
    ModelLibraryConcern m_modelLibrary;
    CloudPoolConcern m_cloudPool;
    OutputsConcern m_outputs;
    ApplicationSettingsConcern m_applicationSettings;
    AccountConcern m_account;
    FeedbackConcern m_feedback;
    StartupConcern m_startup;
    LoadedDataConcern m_loadedData;
    ScheduleEditorValues m_scheduleEditorValues;
    StateReload m_reload;
    ContentBootstrap m_contentBootstrap;
    DerivedState m_derived;
    FolderActions m_folderActions;
    WorkflowPersist m_workflowPersist;
    WorkflowAutosave m_workflowAutosave;
    WorkflowLifecycle m_workflowLifecycle;
    PaperBrowser m_paperBrowser;
    ReportHistory m_reportHistory;
    DashboardProgress m_dashboardProgress;
    ModelProfileChain m_modelProfileChain;
    ModelProfileDrafts m_modelProfileDrafts;
    ModelConnectionTests m_modelConnectionTests;
    StoredCredentials m_storedCredentials;
    AccountActions m_accountActions;
    CloudModelPool m_cloudModelPool;
    ChatGPTAccounts m_chatGPTAccounts;
    NotionTarget m_notionTarget;

    RunFollowUpHooks m_runFollowUps;
    BackgroundPrefetch m_backgroundPrefetch;
    RunControl m_runControl;
    RetryOperations m_retryOperations;
    SchedulerStart m_schedulerStart;
    BackgroundWork m_backgroundWork;
    TrackingCalls m_trackingCalls;
    TopicTrackingSync m_topicTrackingSync;
    TopicTrackingActions m_topicTrackingActions;
    std::uint64_t m_topicTrackingObserver = 0;
    ZoteroLibrarySync m_zoteroLibrarySync;
    ZoteroLibraryChoice m_zoteroLibraryChoice;
    ZoteroPaperSave m_zoteroPaperSave;
};

} // namespace vellicor
