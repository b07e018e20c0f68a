/*
 * Builds the pages and sheets of the application window and keeps them in step with AppModel. Most
 * builders follow one pattern: create the widget with the operations it may call, then register a
 * followState callback that presents the current state and applies the result. Where a page has
 * values of its own, such as a tab or typed text, the callable followState returns is also
 * connected to the page's signal, because such a change does not touch the model. makePage and
 * makeSheetContent choose the builder, and liveSeams assembles the factory for the running
 * application.
 */
#include "Views/ViewsPageFactory.h"

#include "Shell/LetRun.h"
#include "Shell/LiveShellOperations.h"
#include "Shell/RootFrame.h"
#include "Shell/RootScreenPresenter.h"
#include "Shell/ViewText.h"
#include "State/AppModel.h"
#include "State/QtStateTimers.h"
#include "State/StateTimers.h"
#include "Views/Account/AccountPage.h"
#include "Views/Dashboard/DashboardPage.h"
#include "Views/Dashboard/DashboardPresenter.h"
#include "Views/Feedback/FeedbackSheet.h"
#include "Views/FollowState.h"
#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryPresenter.h"
#include "Views/Models/CloudModelQuotaCard.h"
#include "Views/Models/ModelProfileSheet.h"
#include "Views/Models/ModelSettingsPage.h"
#include "Views/Models/ModelSettingsPresenter.h"
#include "Views/Onboarding/OnboardingModelCard.h"
#include "Views/Onboarding/OnboardingModelStepPresenter.h"
#include "Views/Onboarding/OnboardingPage.h"
#include "Views/Onboarding/OnboardingSubscriptionsCard.h"
#include "Views/Outputs/NotionTargetPickerSheet.h"
#include "Views/Outputs/OutputsPage.h"
#include "Views/Outputs/ZoteroLibraryPickerSheet.h"
#include "Views/Papers/PapersPage.h"
#include "Views/Papers/PapersPresenter.h"
#include "Views/Research/ResearchProfileCard.h"
#include "Views/Settings/ApplicationSettingsPage.h"
#include "Views/Settings/DashboardScheduleSheet.h"
#include "Views/Settings/ReportCustomizationPage.h"
#include "Views/Sources/SourcesPage.h"
#include "Views/Sources/SourcesPresenter.h"
#include "Views/Sources/TopicTrackingPage.h"
#include "Views/Sources/TopicTrackingPresenter.h"
#include "Views/Sources/TrackingTopicSheet.h"

#include <QApplication>
#include <QPointer>
#include <QUuid>

#include <map>
#include <string>

namespace vellicor {

namespace {

// What the subscription composer calls, wherever it is shown.
SubscriptionComposerCard::Actions sourcesActions(AppModel& model) {
    // Used by both the journals page and the guide's subscriptions step, so an operation added
    // here reaches both.
    return {.journals = model.journalSubscriptions(),
            .journalCatalog = model.journalCatalogBrowser(),
            .journalEditing = model.journalSubscriptionEditing(),
            .theme = {.topicCatalog = model.topicCatalog(),
                      .themeDrafts = model.themeDrafts(),
                      .themeEditing = model.themeSubscriptionEditing()}};
}

// What the journals page and the guide's composer read.
SourcesInputs sourcesInputs(AppModel& app) {
    // These values are matched by position, not by name, so their order has to follow
    // SourcesInputs.
    return {app.workflowStore().state(),
            app.journalSubscriptions().state(),
            app.themeDrafts().state(),
            app.topicCatalog().state(),
            app.derived().subscriptionRouteState(),
            app.derived().subscriptionRouteStatusText(),
            app.themeSubscriptionEditing().keywordPreviewSubscription()};
}

// What the tracking topic editor shows of the state.
TrackingTopicEditorContext trackingEditorContext(AppModel& model) {
    // Read when the sheet is opened and again on each pass of the tracking page's callback. With
    // no workflow selected the name stays unset, and the editor's subtitle falls back to its
    // general wording.
    TrackingTopicEditorContext context;
    const auto tracking = model.trackingCalls().trackingState();
    context.isPerformingAction = tracking.isPerformingAction;
    context.storeError = tracking.errorMessage;
    if (const auto workflow = model.workflowStore().state().selectedWorkflow()) {
        context.workflowName = viewText(workflow->name);
    }
    return context;
}

// The model page's view: the state's fields, each profile's readiness word
// and the page's own values.
ModelSettingsView presentModelSettings(AppModel& app, const ModelSettingsPageValues& values) {
    const auto& editor = app.modelEditor().state();
    // Keyed by profile ID, so the presenter can look a word up without calling the connection
    // tests itself. The map is rebuilt on each call, so a removed profile leaves no entry behind.
    std::map<std::string, std::string> readiness;
    for (const auto& profile : editor.llmProfiles) {
        readiness[profile.id] = app.modelConnectionTests().modelReadinessText(profile);
    }
    return ModelSettingsPresenter::present(
        {editor, app.workflowStore().state(), app.cloudPool().state(), app.modelLibrary().state()}, readiness,
        values);
}

// The guide's view of the step it asks for.
OnboardingView presentOnboarding(AppModel& app, OnboardingStep step) {
    // The step is passed in because it belongs to the guide page and not to the model's state.
    return OnboardingPresenter::present({app.workflowStore().state(), app.research().state(),
                                         app.applicationSettings().state(), app.messages().state()},
                                        step);
}

// The outputs page in either look, following the state.
QWidget* outputsPage(AppModel& appModel, OutputsPage::Style style, QWidget* parent) {
    // The sidebar page and the guide's step differ here in style and parent alone; both use the
    // same operations and the same presented state.
    auto* page = new OutputsPage(
        {appModel.outputs(), appModel.folderActions(), appModel.notionTarget(), appModel.storedCredentials()},
        style, parent);
    followState(appModel, page, [page](AppModel& app) {
        page->apply(OutputsPresenter::present({app.outputs().state(), app.modelEditor().state()}));
    });
    return page;
}

} // namespace

// The factory takes a share in the shell, desktop and timer objects but merely refers to the
// model, which therefore has to outlive it. Pages are handed references to the shell, desktop and
// timers, so those have to last as long as the pages do.
ViewsPageFactory::ViewsPageFactory(AppModel& model, std::shared_ptr<ShellOperations> shell,
                                   std::shared_ptr<DesktopServices> desktop,
                                   std::shared_ptr<StateTimers> timers, NowFunction now)
    : m_model(model)
    , m_shell(std::move(shell))
    , m_desktop(std::move(desktop))
    , m_timers(std::move(timers))
    , m_now(std::move(now)) {}

// The section names do not always match the page: research opens the report customization page and
// advanced opens the application settings. A new section needs a case here and a builder.
QWidget* ViewsPageFactory::makePage(SidebarSection section, RootFrame& frame, QWidget* parent) {
    // Every section has its page here; a new section without one is named
    // by the compiler (no default).
    switch (section) {
    case SidebarSection::dashboard:
        return makeDashboard(frame, parent);
    case SidebarSection::journals:
        return makeSources(parent);
    case SidebarSection::research:
        return makeReportCustomization(frame, parent);
    case SidebarSection::model:
        return makeModelSettings(parent);
    case SidebarSection::outputs:
        return outputsPage(m_model, OutputsPage::Style::page, parent);
    case SidebarSection::database:
        return makePapers(frame, parent);
    case SidebarSection::history:
        return makeHistory(parent);
    case SidebarSection::advanced:
        return makeApplicationSettings(parent);
    case SidebarSection::account:
        return makeAccount(parent);
    }
    // Only a value outside the enumeration comes here: an empty page.
    return new QWidget(parent);
}

QWidget* ViewsPageFactory::makeOnboarding(RootFrame& frame, QWidget* parent) {
    // The parameter is not needed for the guide; the cast keeps the compiler from warning about
    // it.
    static_cast<void>(frame);
    auto* page =
        new OnboardingPage({m_model.workflowLifecycle(), m_model.research(), m_model.researchProfileEditing(),
                            m_model.scheduleEditorValues(), m_model.applicationSettings()},
                           parent);
    // The step contents are registered before the page follows the state, so a step that is shown
    // has its factory in place.
    addOnboardingSteps(*page);
    auto refresh = followState(m_model, page,
                               [page](AppModel& app) { page->apply(presentOnboarding(app, page->step())); });
    // Moving to another step changes the page and not the model, so the state's callback would not
    // run by itself. The same refresh is run for it, and it reads the new step from the page.
    QObject::connect(page, &OnboardingPage::stepChanged, page, refresh);
    return page;
}

void ViewsPageFactory::addOnboardingSteps(OnboardingPage& page) {
    // The model and outputs steps go through this guarded pointer and can still return a widget
    // once the model is gone. The research and subscriptions steps hold a plain pointer, so the
    // model has to be alive whenever they are built.
    QPointer<AppModel> model(&m_model);
    // Each step's content is built when the step is shown; the steps'
    // operations live as long as the guide: its content factories hold them.
    page.setStepContent(OnboardingStep::research, [state = &m_model]() -> QWidget* {
        auto* editor = new ResearchProfileCard({.research = state->research(),
                                                .editing = state->researchProfileEditing(),
                                                .workflows = state->workflowStore()},
                                               false, 150);
        // The card follows the state on its own, apart from the guide page around it, and gets the
        // model availability worked out anew on each pass.
        followState(*state, editor, [editor](AppModel& app) {
            editor->apply({app.research().state(), app.applicationSettings().state(),
                           app.workflowStore().state(), ResearchModelAvailability::of(app.derived())});
        });
        return editor;
    });
    page.setStepContent(OnboardingStep::subscriptions, [state = &m_model]() -> QWidget* {
        auto* step = new OnboardingSubscriptionsCard(
            {.sources = sourcesActions(*state), .workflows = state->workflowStore()});
        followState(*state, step, [step](AppModel& app) {
            // The step takes the workflow's name besides the inputs that the journals page reads.
            step->apply(app.workflowStore().state().workflowName, sourcesInputs(app));
        });
        return step;
    });
    // The model step, over the same model editor fields as the models page.
    const OnboardingModelCard::Actions modelStep{.editor = m_model.modelEditor(),
                                                 .chain = m_model.modelProfileChain(),
                                                 .chatGPT = m_model.chatGPTAccounts(),
                                                 .credentials = m_model.storedCredentials(),
                                                 .connectionTests = m_model.modelConnectionTests(),
                                                 .cloud = m_model.cloudModelPool(),
                                                 .settings = m_model.applicationSettings(),
                                                 .persist = m_model.workflowPersist(),
                                                 .desktop = *m_model.context().environment().desktop};
    page.setStepContent(OnboardingStep::model, [model, modelStep]() -> QWidget* {
        auto* step = new OnboardingModelCard(modelStep);
        // Without a model the card is still returned, but nothing is ever applied to it.
        if (model) {
            followState(*model, step, [step](AppModel& app) {
                // The derived values are computed on each pass and handed over with the states, so
                // the presenter sees both from the same moment.
                const auto derived =
                    OnboardingModelDerived::of(app.derived(), app.modelEditor(), app.chatGPTAccounts());
                step->apply(OnboardingModelStepPresenter::present(
                    {app.modelEditor().state(), app.modelLibrary().state(), app.applicationSettings().state(),
                     app.workflowStore().state(), derived}));
            });
        }
        return step;
    });
    // The outputs step is the outputs page in the guide's flat look.
    page.setStepContent(OnboardingStep::outputs, [model]() -> QWidget* {
        return model ? outputsPage(*model, OutputsPage::Style::guide, nullptr) : new QWidget;
    });
}

DashboardScheduleSheet* makeRunPlanSheet(AppModel& model, const WorkflowRecord& workflow,
                                         std::function<QString()> timeZoneID, QWidget* parent) {
    // The workflow's ID is copied because the sheet calls this later, when the record passed in
    // may have been replaced. The progress object is held by reference and has to outlive the
    // sheet.
    auto save = [&progress = model.dashboardProgress(), workflowID = workflow.id](FetchSchedule fetch,
                                                                                  DailySchedule digest) {
        // The save is started and not waited for. Its progress and its error come back through the
        // workflow store, which the callback below reads.
        letRun(progress.saveDashboardSchedules(workflowID, std::move(fetch), std::move(digest)));
    };
    auto* sheet = new DashboardScheduleSheet(workflow, std::move(save), std::move(timeZoneID), parent);
    followState(model, sheet, [sheet](AppModel& app) {
        const auto& workflows = app.workflowStore().state();
        // The status starts empty on each pass, so an error that has left the store also
        // disappears from the sheet.
        ScheduleSaveStatus status;
        status.isSaving = workflows.isSavingRunPlan;
        if (workflows.runPlanSaveError) {
            status.error = viewText(*workflows.runPlanSaveError);
        }
        sheet->apply(status);
    });
    return sheet;
}

QWidget* ViewsPageFactory::makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) {
    // As with the pages, every sheet has its content here (no default).
    switch (kind) {
    case RootSheetKind::scheduleEditor:
        // The workflow comes from the frame's snapshot and not from the store. Without a selected
        // one the sheet shows its content for that case, as there is no schedule to edit.
        if (const auto* workflow = RootScreenPresenter::selectedWorkflow(frame.snapshot())) {
            return makeRunPlanSheet(m_model, *workflow, DashboardScheduleSheet::systemTimeZoneID(), parent);
        }
        return DashboardScheduleSheet::withoutWorkflow(parent);
    case RootSheetKind::feedback:
        return makeFeedbackSheet(parent);
    case RootSheetKind::notionTargetPicker:
        return makeNotionTargetPicker(parent);
    }
    // Only a value outside the enumeration comes here: an untitled empty sheet.
    return new QWidget(parent);
}

QWidget* ViewsPageFactory::makeDashboard(RootFrame& frame, QWidget* parent) {
    auto* page = new DashboardPage({*m_shell, m_model.retryOperations(), m_model.paperBrowser(),
                                    m_model.reportHistory(), m_model.navigation(), frame, *m_desktop},
                                   *m_timers, m_now, parent);
    // Whether the failure queue is open is kept by the factory behind a shared handle. The copies
    // in both callbacks point to the same flag, so a dashboard built later by this factory starts
    // as the last one was left.
    auto expanded = m_failureQueueExpanded;
    // The clock and the time zone are read on each pass, so what depends on them is as recent as
    // the last refresh and not as old as the page.
    auto refresh = followState(m_model, page, [page, expanded, now = m_now](AppModel& app) {
        page->apply(DashboardPresenter::present({app.workflowStore().state(), app.pipelineStore().state(),
                                                 app.startup().state(), app.journalSubscriptions().state()},
                                                *expanded, QTimeZone::systemTimeZone(), now()));
    });
    // The flag is not part of the model, so flipping it reaches the page only through the explicit
    // refresh after it.
    QObject::connect(page, &DashboardPage::failureQueueToggled, page, [expanded, refresh] {
        *expanded = !*expanded;
        refresh();
    });
    return page;
}

QWidget* ViewsPageFactory::makeHistory(QWidget* parent) {
    auto* page = new HistoryPage({m_model.reportHistory(), *m_desktop}, parent);
    // The presented history is applied first, then the page is told which workflow it belongs to;
    // both come from the same pass over the state.
    followState(m_model, page, [page](AppModel& app) {
        page->apply(HistoryPresenter::present(app.pipelineStore().state(), QTimeZone::systemTimeZone()));
        page->setWorkflowKey(app.workflowStore().state().selectedWorkflowID);
    });
    return page;
}

QWidget* ViewsPageFactory::makePapers(RootFrame& frame, QWidget* parent) {
    // The library picker opens over the window the request came from (the Zotero sheet).
    auto presentLibraryPicker = [&model = m_model] {
        presentZoteroLibraryPicker({model.zoteroLibraryChoice(), model.zotero()},
                                   QApplication::activeWindow());
    };
    PapersZoteroSheet::Actions zoteroSheet{m_model.zoteroLibraryChoice(), m_model.zotero(),
                                           m_model.storedCredentials(), std::move(presentLibraryPicker)};
    auto* page = new PapersPage({m_model.paperBrowser(), m_model.folderActions(), m_model.retryOperations(),
                                 m_model.reportHistory(), m_model.zoteroPaperSave(), *m_desktop,
                                 std::move(zoteroSheet)},
                                parent);
    // The page may outlast the frame. The callback needs the frame's inline Zotero status, so once
    // the frame is gone it applies nothing and the page keeps what it last showed.
    QPointer<RootFrame> root(&frame);
    auto refresh = followState(m_model, page, [page, root](AppModel& app) {
        if (root) {
            page->apply(PapersPresenter::present({app.pipelineStore().state(), app.startup().state(),
                                                  app.zotero().state(), app.modelEditor().state()},
                                                 root->inlineZoteroStatus(), QTimeZone::systemTimeZone()));
        }
    });
    // The inline status lives in the frame, outside the model, so its change needs this
    // connection. The page is the receiver, which ends the connection when the page is destroyed.
    QObject::connect(&frame, &RootFrame::inlineZoteroStatusChanged, page, refresh);
    return page;
}

QWidget* ViewsPageFactory::makeApplicationSettings(QWidget* parent) {
    auto* page = new ApplicationSettingsPage({.settings = m_model.applicationSettings(),
                                              .autosave = m_model.workflowAutosave(),
                                              .updates = m_model.contentBootstrap(),
                                              .feedback = m_model.feedback(),
                                              .folders = m_model.folderActions(),
                                              .shell = *m_shell},
                                             parent);
    followState(m_model, page, [page](AppModel& app) {
        // The update service is dereferenced without a check, so the shell services have to hold
        // one before this page is built. Its feed address counts just as present or absent; the
        // text itself is not passed on.
        const auto& services = app.shellServices();
        page->apply(ApplicationSettingsPresenter::present(
            app.applicationSettings().state(),
            {.hasFeedURL = services.updateService->feedURL().has_value(),
             .configured = services.updateService->isConfigured(),
             .combinedVersion = services.appInfoProvider.combinedVersionString()}));
    });
    return page;
}

QWidget* ViewsPageFactory::makeReportCustomization(RootFrame& frame, QWidget* parent) {
    auto* page = new ReportCustomizationPage({.workflows = m_model.workflowStore(),
                                              .research = m_model.research(),
                                              .profile = m_model.researchProfileEditing(),
                                              .prefetch = m_model.backgroundPrefetch(),
                                              .autosave = m_model.workflowAutosave(),
                                              .navigation = m_model.navigation(),
                                              .frame = frame},
                                             parent);
    // The presenter takes the model's states together with the tab the page shows now, so one
    // callback serves changes of either.
    const auto refresh = followState(m_model, page, [page](AppModel& app) {
        page->apply(ReportCustomizationPresenter::present(
            {app.research().state(), app.workflowStore().state(), app.loadedData().state(),
             app.applicationSettings().state(), app.messages().state(),
             ResearchModelAvailability::of(app.derived())},
            page->contentTab()));
    });
    // The tab is the page's own: each change of it is presented again, as
    // is a save of the address at once.
    QObject::connect(page, &ReportCustomizationPage::contentTabChanged, page, refresh);
    QObject::connect(page, &ReportCustomizationPage::emailSaveStarted, page, refresh);
    return page;
}

QWidget* ViewsPageFactory::makeSources(QWidget* parent) {
    // The tracking page is not built here; the journals page gets a factory it can call when it
    // needs one. The factory holds a plain pointer, so the model has to outlive the page.
    auto tracking = [model = &m_model]() -> QWidget* { return makeTopicTrackingPage(*model); };
    auto* page = new SourcesPage(sourcesActions(m_model), tracking, parent);
    followState(m_model, page, [page](AppModel& app) { page->apply(sourcesInputs(app)); });
    return page;
}

QWidget* makeTopicTrackingPage(AppModel& model, QWidget* parent) {
    // The page is built only while the state exists, and the state outlives the window.
    auto editors = [&model](const std::optional<TrackingTopic>& topic, QWidget* owner) -> QDialog* {
        return new TrackingTopicSheet({.topics = model.topicTrackingActions()}, topic,
                                      trackingEditorContext(model), owner);
    };
    auto* page = new TopicTrackingPage({.sync = model.topicTrackingSync(),
                                        .topics = model.topicTrackingActions(),
                                        .navigation = model.navigation()},
                                       editors, parent);
    followState(model, page, [page](AppModel& app) {
        // The tracking store hands out a copy of its fields.
        const auto tracking = app.trackingCalls().trackingState();
        // The local copy of the tracking fields serves this one call; the next pass fetches a
        // fresh one.
        page->apply(TopicTrackingPresenter::present({tracking, app.workflowStore().state(),
                                                     app.journalSubscriptions().state(),
                                                     app.derived().subscriptionRouteState()}));
        // An open editor gets the new busy flag, error and workflow name here; this is how the
        // sheet learns that the save it started is running or has failed. The cast gives null when
        // no sheet is open or when it is of another type, and then there is nothing to update.
        if (auto* sheet = qobject_cast<TrackingTopicSheet*>(page->sheet())) {
            sheet->setContext(trackingEditorContext(app));
        }
    });
    return page;
}

QWidget* ViewsPageFactory::makeModelSettings(QWidget* parent) {
    // Profile IDs are UUIDs in upper case without braces: 36 characters, four of them hyphens.
    auto newID = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); };
    auto* page = new ModelSettingsPage({.drafts = m_model.modelProfileDrafts(),
                                        .editor = m_model.modelEditor(),
                                        .cloud = m_model.cloudModelPool()},
                                       newID, m_now, parent);
    // A constant set copied into the request handler, so each sheet opened later gets the same
    // operations.
    const ModelProfileSheet::Actions sheetActions{.editor = m_model.modelEditor(),
                                                  .library = m_model.modelLibrary(),
                                                  .drafts = m_model.modelProfileDrafts(),
                                                  .connectionTests = m_model.modelConnectionTests(),
                                                  .credentials = m_model.storedCredentials(),
                                                  .chatGPT = m_model.chatGPTAccounts(),
                                                  .desktop = *m_model.context().environment().desktop};
    auto now = m_now;
    QObject::connect(page, &ModelSettingsPage::editorRequested, page,
                     [page, sheetActions, now](const LLMProfile& profile, bool isNew) {
                         // One profile sheet at a time: a request made while a sheet is still a
                         // child of the page is ignored.
                         if (page->findChild<ModelProfileSheet*>()) {
                             return;
                         }
                         // The save callback may run after the page is gone, so it holds the page
                         // through a guarded pointer. isNew travels with it, to tell the page
                         // whether a profile was added or changed.
                         QPointer<ModelSettingsPage> target(page);
                         auto onSave = [target, isNew](const LLMProfile& saved) {
                             if (target) {
                                 target->editorSaved(saved, isNew);
                             }
                         };
                         auto* sheet = new ModelProfileSheet(sheetActions, profile, isNew, onSave, now, page);
                         // Needed for the check above as well: a closed sheet that stayed a child
                         // of the page would still be found, and no further editor could be
                         // opened.
                         sheet->setAttribute(Qt::WA_DeleteOnClose);
                         sheet->setWindowModality(Qt::WindowModal);
                         // open returns at once, so this handler does not wait for the user; the
                         // result arrives through onSave. Window modality blocks the page's window
                         // meanwhile.
                         sheet->open();
                     });
    const auto refresh = followState(m_model, page, [page](AppModel& app) {
        // The page's own values are read at the time of each pass, so a refresh caused by the
        // model keeps the tab and the outcome texts. An open profile sheet is brought up to date
        // in the same pass, as it does not follow the state on its own here.
        page->apply(presentModelSettings(app, page->values()));
        if (auto* sheet = page->findChild<ModelProfileSheet*>()) {
            sheet->refreshFromState();
        }
    });
    // The page's own values (tab, outcome texts, tinted row) are presented
    // again on each change.
    QObject::connect(page, &ModelSettingsPage::valuesChanged, page, refresh);
    return page;
}

QWidget* ViewsPageFactory::makeAccount(QWidget* parent) {
    // The quota card is the model page's own, built when the account is first shown signed in.
    QPointer<AppModel> live(&m_model);
    // Gives null once the model is gone, so the page has to accept a missing card. The card
    // follows the cloud pool by itself and needs no help from the account page's callback.
    auto quotaCard = [live]() -> QWidget* {
        if (!live) {
            return nullptr;
        }
        auto* card = new CloudModelQuotaCard;
        card->setObjectName(QStringLiteral("accountQuotaCard"));
        followState(*live, card, [card](AppModel& app) { card->apply(app.cloudPool().state()); });
        // The pool is held by reference, which is valid as long as the model lives. The refresh is
        // started and left to run; its result reaches the card through the pool's state.
        QObject::connect(card, &CloudModelQuotaCard::refreshRequested, card,
                         [&cloud = live->cloudModelPool()] { letRun(cloud.refreshCloudPool()); });
        return card;
    };
    auto* page = new AccountPage({m_model.accountActions(), m_model.navigation()}, quotaCard, parent);
    // The typed form is read from the page on each pass and presented along with the account, so a
    // change in the model does not lose what the user has entered.
    const auto refresh = followState(m_model, page, [page](AppModel& app) {
        page->apply(AccountPresenter::present(app.account().state(), page->form()));
    });
    // What is typed is the page's own: each change of it is presented again.
    QObject::connect(page, &AccountPage::formChanged, page, refresh);
    return page;
}

QWidget* ViewsPageFactory::makeFeedbackSheet(QWidget* parent) {
    auto* sheet =
        new FeedbackSheet({m_model.feedback(), m_model.navigation(), m_model.folderActions()}, parent);
    // The payload is built again on each pass, so the preview follows edits to the feedback as
    // well as a change of the selected section.
    followState(m_model, sheet, [sheet](AppModel& app) {
        // The preview is the payload itself, secrets already cleared by the
        // state, with the page shown now in the diagnostics.
        sheet->apply(FeedbackSheetPresenter::present(
            app.feedback().state(),
            app.feedback().feedbackSubmissionPayload(app.navigation().state().selectedSection)));
    });
    return sheet;
}

QWidget* ViewsPageFactory::makeNotionTargetPicker(QWidget* parent) {
    auto* sheet = new NotionTargetPickerSheet({m_model.outputs(), m_model.notionTarget()}, parent);
    followState(m_model, sheet, [sheet](AppModel& app) {
        sheet->apply(OutputsPresenter::presentPicker(app.outputs().state()));
    });
    // The picker may need a search at once; startsSearch decides that from the outputs state. The
    // search starts after the sheet follows the state, so its progress and results are picked up
    // from the beginning.
    if (NotionTargetPickerSheet::startsSearch(m_model.outputs().state())) {
        letRun(m_model.notionTarget().searchNotionTargets());
    }
    return sheet;
}

RootScreenSeams ViewsPageFactory::liveSeams(AppModel& model, std::shared_ptr<DesktopServices> desktop) {
    // Declared as the base type, since this one object is shared by the factory and by the seams
    // returned below.
    std::shared_ptr<StateTimers> timers = std::make_shared<QtStateTimers>();
    auto pages = std::make_shared<ViewsPageFactory>(model, std::make_shared<LiveShellOperations>(model),
                                                    desktop, timers);
    // The factory already holds its own shares of the desktop services and the timers, so the
    // local ones can be moved out here. Moving them before the factory is made would leave it with
    // null pointers.
    return RootScreenSeams::live(std::move(desktop), std::move(timers), std::move(pages));
}

} // namespace vellicor
