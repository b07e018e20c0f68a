/*
 * Builds the application's state, ties its parts together and takes them down again. The
 * constructor creates the concerns and action objects over one shared context, then binds hooks
 * through which they call one another. The objects refer to each other in circles, so some receive
 * references to members not yet constructed and may only store them at that point. Changes of the
 * concerns and of the tracking store are passed on as this object's own, and the destructor stops
 * producers of work before it waits for the workers. `live` assembles the real services for all
 * this.
 */
#include "State/AppModel.h"

#include "ChatGPT/ChatGPTAuthService.h"
#include "ChatGPT/ChatGPTLoginBrowser.h"
#include "Cloud/TopicTrackingStore.h"
#include "Domain/ModelLibraryDocument.h"
#include "Domain/ModelLibraryRegistry.h"
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/SchedulerService.h"
#include "Platform/UnicodeText.h"
#include "State/DesktopServices.h"
#include "State/RunEngine.h"
#include "State/StartupModelLibrary.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <QMetaObject>
#include <QString>
#include <QUrl>

namespace vellicor {

namespace {

StateEnvironment checkedEnvironment(StateEnvironment environment) {
    // Checks the five required entries once, at construction, so that a missing one fails here and
    // not at some later first use, such as opening an address. The initialiser of `m_environment`
    // calls this, so the exception leaves the constructor before the environment is used.
    if (!environment.desktop || !environment.timers || !environment.workers || !environment.now ||
        !environment.makeUUID) {
        throw std::invalid_argument("the state's environment is incomplete");
    }
    return environment;
}

ModelLibraryState initialModelLibraryState(ModelLibraryDocument library) {
    ModelLibraryState state;
    state.modelLibrary = std::move(library);
    return state;
}

// The time is the caller's `m_environment.now()`, not the system clock, so a substituted clock
// governs this value too.
ApplicationSettingsState initialApplicationSettingsState(Date constructedAt) {
    ApplicationSettingsState state;
    state.localExecutionStartedAt = constructedAt;
    return state;
}

// The running program, which the login item starts; empty when the system
// does not say (enabling the login item then fails with its message).
std::filesystem::path runningProgramPath() {
    // The overload with an error code reports failure without throwing. The kernel's link gives
    // the program's full path however it was started, which a command-line argument would not.
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace

// C++ initialises members in the order the class declares them, whatever the order of this list.
// Members whose values are used at once, such as the services, the environment and the workers,
// must therefore be declared before those that use them. References in a circle are unavoidable:
// the two Zotero library objects each take the other, so one of them always receives a reference
// to an unconstructed object and must not call it from its constructor. The named fields in braces
// must follow the field order of their struct, as C++20 demands.
AppModel::AppModel(CoreServices services, ShellServices shellServices, StateEnvironment environment,
                   const ModelLibraryDocument& builtInModelLibrary, QObject* parent)
    : StateObject(parent)
    , m_services(std::move(services))
    , m_shellServices(std::move(shellServices))
    , m_environment(checkedEnvironment(std::move(environment)))
    , m_workers(m_environment.workers)
    , m_messages(m_workflowStore)
    , m_context(m_services, m_shellServices, m_environment, m_workers, m_workflowStore, m_pipelineStore,
                m_messages)
    , m_topicTrackingStore(std::make_shared<TopicTrackingStore>())
    // The sign-in browser asks from a worker; the address is opened on the
    // main thread. The state outlives every worker (release waits for them).
    , m_chatGPTLoginBrowser(std::make_shared<ChatGPTLoginBrowser>(
          [this](const std::string& url) {
              // Runs on the worker that asked. Strict parsing rejects a malformed address instead
              // of repairing it, and a scheme other than https is turned down, so an http address
              // returns false and nothing is opened.
              const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
              if (!address.isValid() || address.scheme() != QStringLiteral("https")) {
                  return false;
              }
              // Queued, so the worker does not wait and the desktop is used on this object's
              // thread. The address is captured by copy because the caller's text may be gone by
              // then. The true that follows means the request was queued, not that a browser has
              // opened.
              QMetaObject::invokeMethod(
                  this, [this, address] { m_environment.desktop->openURL(address); }, Qt::QueuedConnection);
              return true;
          },
          m_services.chatGPTAuth->endpoints()))
    , m_navigation(m_context)
    , m_journalSubscriptions(m_context)
    , m_topicCatalog(m_context)
    , m_journalCatalogBrowser(m_context, m_journalSubscriptions)
    , m_journalSubscriptionEditing(m_context, m_journalSubscriptions, m_derived, m_workflowPersist)
    , m_researchProfileEditing(m_research, m_modelEditor, m_derived)
    , m_themeSubscriptionEditing({.context = m_context,
                                  .themeDrafts = m_themeDrafts,
                                  .journals = m_journalSubscriptions,
                                  .journalEditing = m_journalSubscriptionEditing,
                                  .persist = m_workflowPersist})
    , m_themeDrafts(m_context)
    , m_research(m_context)
    , m_zotero(m_context)
    , m_modelEditor(m_context, m_modelLibrary)
    , m_modelLibrary(m_context, m_chatGPTLoginBrowser,
                     initialModelLibraryState(
                         startupModelLibrary(builtInModelLibrary, m_services.paths.modelCatalogPath())))
    , m_cloudPool(m_context)
    , m_outputs(m_context)
    , m_applicationSettings(m_context, initialApplicationSettingsState(m_environment.now()))
    , m_account(m_context)
    , m_feedback(m_context)
    , m_startup(m_context)
    , m_loadedData(m_context)
    , m_scheduleEditorValues(m_context)
    , m_reload({.context = m_context,
                .navigation = m_navigation,
                .loadedData = m_loadedData,
                .settings = m_applicationSettings,
                .research = m_research,
                .journalSubscriptions = m_journalSubscriptions,
                .themeDrafts = m_themeDrafts,
                .modelEditor = m_modelEditor,
                .outputs = m_outputs,
                .zotero = m_zotero,
                .topicTracking = *m_topicTrackingStore,
                .themeEditing = m_themeSubscriptionEditing,
                .profileChain = m_modelProfileChain,
                .researchEditing = m_researchProfileEditing,
                .paperBrowser = m_paperBrowser,
                .reportHistory = m_reportHistory,
                .journalCatalog = m_journalCatalogBrowser,
                .topicCatalog = m_topicCatalog})
    , m_contentBootstrap(m_context, m_startup, m_applicationSettings, m_outputs, m_reload)
    , m_derived({.workflows = m_workflowStore,
                 .pipeline = m_pipelineStore,
                 .applicationSettings = m_applicationSettings,
                 .journalSubscriptions = m_journalSubscriptions,
                 .loadedData = m_loadedData,
                 .modelEditor = m_modelEditor,
                 .modelLibrary = m_modelLibrary,
                 .modelProfileChain = m_modelProfileChain,
                 .research = m_research,
                 .topicTracking = *m_topicTrackingStore})
    , m_folderActions(m_context, m_outputs, m_loadedData)
    , m_workflowPersist({.context = m_context,
                         .loadedData = m_loadedData,
                         .research = m_research,
                         .modelEditor = m_modelEditor,
                         .navigation = m_navigation,
                         .journals = m_journalSubscriptions,
                         .outputs = m_outputs,
                         .zotero = m_zotero,
                         .applicationSettings = m_applicationSettings,
                         .researchEditing = m_researchProfileEditing,
                         .derived = m_derived,
                         .profileChain = m_modelProfileChain,
                         .schedules = m_scheduleEditorValues,
                         .reload = m_reload,
                         .hooks = m_contentBootstrap.hooks()})
    , m_workflowAutosave(m_context, m_loadedData, m_workflowPersist)
    , m_workflowLifecycle({.context = m_context,
                           .loadedData = m_loadedData,
                           .navigation = m_navigation,
                           .research = m_research,
                           .modelEditor = m_modelEditor,
                           .outputs = m_outputs,
                           .derived = m_derived,
                           .backgroundWork = m_backgroundWork,
                           .researchEditing = m_researchProfileEditing,
                           .credentials = m_storedCredentials,
                           .persist = m_workflowPersist,
                           .autosave = m_workflowAutosave,
                           .reload = m_reload,
                           .hooks = m_contentBootstrap.hooks()})
    , m_paperBrowser(m_context, m_navigation)
    , m_reportHistory(m_context, m_navigation)
    , m_dashboardProgress(m_context, m_workflowAutosave, m_reload, m_contentBootstrap.hooks())
    , m_modelProfileChain(m_context, m_modelEditor)
    , m_modelProfileDrafts(m_context, m_modelEditor, m_modelProfileChain, m_loadedData, m_workflowAutosave)
    , m_modelConnectionTests(m_context, m_modelEditor, m_modelProfileChain, m_modelProfileDrafts,
                             m_modelLibrary)
    , m_storedCredentials({.context = m_context,
                           .editor = m_modelEditor,
                           .library = m_modelLibrary,
                           .outputs = m_outputs,
                           .zotero = m_zotero,
                           .research = m_researchProfileEditing})
    , m_accountActions({.context = m_context,
                        .account = m_account,
                        .pool = m_cloudPool,
                        .trackingStore = *m_topicTrackingStore,
                        .work = m_backgroundWork,
                        .launch = m_contentBootstrap.hooks(),
                        .followUps = m_runFollowUps})
    , m_cloudModelPool(m_context, m_cloudPool, m_modelLibrary)
    , m_chatGPTAccounts(m_context, m_modelLibrary, m_modelEditor)
    , m_notionTarget(m_context, m_outputs)
    , m_backgroundPrefetch({.context = m_context,
                            .work = m_backgroundWork,
                            .settings = m_applicationSettings,
                            .loadedData = m_loadedData,
                            .autosave = m_workflowAutosave,
                            .followUps = m_runFollowUps},
                           RunEngine::overPipeline(m_services.pipeline.shared()))
    , m_runControl({.context = m_context,
                    .startup = m_startup,
                    .persist = m_workflowPersist,
                    .bootstrap = m_contentBootstrap,
                    .reload = m_reload,
                    .scheduler = m_schedulerStart,
                    .prefetch = m_backgroundPrefetch,
                    .followUps = m_runFollowUps},
                   RunEngine::overPipeline(m_services.pipeline.shared()))
    , m_retryOperations(m_context, m_navigation, m_runControl, m_reload, m_paperBrowser,
                        RunEngine::overPipeline(m_services.pipeline.shared()))
    , m_schedulerStart(m_context, m_applicationSettings, m_startup, m_contentBootstrap, m_runControl)
    , m_trackingCalls(m_context, *m_topicTrackingStore, m_workflowAutosave)
    , m_topicTrackingSync({.context = m_context,
                           .store = *m_topicTrackingStore,
                           .work = m_backgroundWork,
                           .calls = m_trackingCalls,
                           .prefetch = m_backgroundPrefetch,
                           .paperBrowser = m_paperBrowser,
                           .dashboard = m_dashboardProgress,
                           .followUps = m_runFollowUps})
    , m_topicTrackingActions(m_context, m_trackingCalls, m_topicTrackingSync)
    , m_zoteroLibrarySync(m_context, m_navigation, m_backgroundWork, m_zoteroLibraryChoice)
    , m_zoteroLibraryChoice(m_context, m_zotero, m_loadedData, m_backgroundWork, m_zoteroLibrarySync)
    , m_zoteroPaperSave(m_context) {
    // Read back from the concern, not from the constructor's argument: the startup library was
    // chosen with the catalog path in hand and may differ from the built-in one.
    ModelLibraryRegistry::replace(m_modelLibrary.state().modelLibrary);
    bindStoreChanges();
    // This must be a reference. Objects in the initialiser list were already given these same
    // hooks, and they see the functions assigned below only because they refer to this one object;
    // filling a copy would leave theirs empty. Until these lines have run the hooks are unset, so
    // no constructor above may rely on them.
    auto& hooks = m_contentBootstrap.hooks();
    hooks.startScheduler = [this](bool runImmediately, SchedulerService::ImmediateRunPolicy policy) {
        m_schedulerStart.startScheduler(runImmediately, policy);
    };
    hooks.scheduleBackgroundFullTextPrefetch = [this](const std::string& workflowID,
                                                      const std::vector<std::string>& openAlexIDs) {
        m_backgroundPrefetch.scheduleBackgroundFullTextPrefetch(workflowID, openAlexIDs);
    };
    // Supplied through a setter because the credentials object is not given the ChatGPT accounts
    // when it is constructed.
    m_storedCredentials.setSubscriptionModelsRefresh(
        [this](bool updateEditor) { return m_chatGPTAccounts.refreshSubscriptionModels(updateEditor); });
    m_runFollowUps.reloadPaperBrowser = [this] { return m_paperBrowser.reloadPaperBrowser(); };
    // This hook and the next are what an accepted account record sets off: `AccountActions` calls
    // this one at once and `refreshTopicTracking` on a later turn of the event loop.
    hooks.startTopicTrackingSync = [this] { m_topicTrackingSync.startTopicTrackingSync(); };
    // The task is returned to the caller and not awaited here, so each caller decides whether to
    // wait for it; `AccountActions` lets it run on unattended.
    m_runFollowUps.refreshTopicTracking = [this] { return m_topicTrackingSync.refreshTopicTracking(); };
    m_runFollowUps.scheduleZoteroLibrarySync = [this](const std::string& workflowID, bool userInitiated) {
        m_zoteroLibrarySync.scheduleZoteroLibrarySync(workflowID, userInitiated);
    };
    // The research editing already refers to the model editor, so the way back goes through a
    // callback. A change of provider can then bring the report modules into line without the
    // editor knowing who does it.
    m_modelEditor.setProviderChangeFollowUp(
        [this] { m_researchProfileEditing.enforceReportModuleAvailabilityForCurrentProvider(); });
}

AppModel::~AppModel() {
    // The scheduler first: its thread must not hand a run to a state that
    // is going away. Then every wait on the prefetch ends.
    m_schedulerStart.release();
    // The members are all still alive while this body runs, so work that is winding down can still
    // reach them; the order of these calls matters for that reason and should not be left to
    // member destruction.
    m_backgroundPrefetch.release();
    m_topicTrackingSync.release();
    m_zoteroLibrarySync.release();
    // The remaining background work is told to stop only after the objects that start it have been
    // released, so they cannot add to it afterwards.
    m_backgroundWork.cancelAll();
    m_workflowStore.cancelWorkflowAutosave();
    // This waits for the workers, so it comes after the cancellations above; placed earlier, it
    // would wait for work that nobody had yet asked to stop.
    m_workers.release();
    // The store is held by shared pointer and may outlive this object, while the observer captures
    // `this`; left registered, it would call into a destroyed state.
    m_topicTrackingStore->removeObserver(m_topicTrackingObserver);
}

std::unique_ptr<AppModel> AppModel::live(std::shared_ptr<DesktopServices> desktop,
                                         const AppPathsEnvironment& folders,
                                         const std::function<void(CoreEnvironment&)>& adjustEnvironment) {
    auto paths = AppPaths::live(folders);
    auto environment = CoreEnvironment::live(paths, deploymentCloudServiceBaseURL());
    // Runs before the services are built, because they are built from this environment: a change
    // made here reaches them, a later one would not. An empty function is allowed and leaves the
    // live values.
    if (adjustEnvironment) {
        adjustEnvironment(environment);
    }
    // Built before the model, which takes the services over by move; nothing else here keeps them.
    auto services = CoreServices::build(environment);
    // The values are matched to the struct's fields by position, so their order must follow its
    // declaration. The login item receives the program's own path, which may be empty.
    ShellServices shellServices{
        std::make_shared<const LaunchAtLoginService>(
            LaunchAtLoginService::autostartDirectory(folders.home, folders.configHome), runningProgramPath()),
        std::make_shared<UpdateService>(UpdateService::live()), AppInfoProvider::live()};
    return std::make_unique<AppModel>(std::move(services), std::move(shellServices),
                                      StateEnvironment::live(std::move(desktop)),
                                      ModelLibraryDocument::bundled());
}

std::optional<std::string> AppModel::deploymentCloudServiceBaseURL() {
    // The macro is fixed when the program is built, so another default address needs a new build;
    // `adjustEnvironment` in `live` can still alter the environment made from it.
    return trimmedOrNil(VELLICOR_CLOUD_SERVICE_URL);
}

std::string AppModel::constructionFailureMessage(const std::exception& failure) {
    // Works without an AppModel, since it is needed when none could be made. An incomplete
    // environment, for example, gives "Failed to initialize app model: the state's environment is
    // incomplete".
    return std::string("Failed to initialize app model: ") + failure.what();
}

// The constructor gave each of these three its own engine over the same shared pipeline. They must
// be replaced together: if one were missed, a prefetch, a run and its retry could go through
// different engines. Another object that holds an engine has to be added here as well.
void AppModel::replaceRunEngine(const std::shared_ptr<RunEngine>& engine) {
    m_backgroundPrefetch.replaceEngine(engine);
    m_runControl.replaceEngine(engine);
    m_retryOperations.replaceEngine(engine);
}

void AppModel::bindStoreChanges() {
    // A concern announces on the turn after its change; the state announces
    // on the turn after that, never inside the concern's own announcement.
    // Connections and queued announcements end with this object.
    const StateObject* published[] = {
        &m_workflowStore,
        &m_pipelineStore,
        &m_navigation,
        &m_journalSubscriptions,
        &m_topicCatalog,
        &m_themeDrafts,
        &m_research,
        &m_zotero,
        &m_modelLibrary,
        &m_modelEditor,
        &m_cloudPool,
        &m_outputs,
        &m_applicationSettings,
        &m_account,
        &m_feedback,
        &m_startup,
        &m_messages,
        &m_loadedData,
    };
    // The array is needed only for this loop; the connections stay. The order of the entries has
    // no effect, but a concern missing from the list would change without any word to those who
    // listen to this object alone, so a new one whose changes the views should see must be entered
    // here.
    for (const auto* object : published) {
        connect(object, &StateObject::changed, this, &AppModel::announceChange);
    }
    // The tracking store is written on the main thread only; its changes
    // reach the views as the state's own.
    m_topicTrackingObserver = m_topicTrackingStore->addObserver([this] { announceChange(); });
}

} // namespace vellicor
