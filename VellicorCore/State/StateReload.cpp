/*
 * Reads the stored state on worker threads and publishes it on the main thread in stages: first
 * the settings and the selection, then the selected workflow's content, then the tracked topic
 * bindings. The results of those three reads pass through endsAfter, which stops a reload that
 * failed or that a newer one has overtaken. The editor fields, dashboard and lists are then
 * replaced in one stretch without suspension, so the screens never see half of them. What was
 * replaced is freed on a worker, and the selected report, the paper detail and the catalogue
 * browsers load last.
 */
#include "State/StateReload.h"

#include "Cloud/TopicTrackingStore.h"
#include "Domain/MarkdownOutputSettings.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Pipeline/CoreServices.h"
#include "Pipeline/SchedulerService.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/PrinterCatalog.h"
#include "Reports/RenderService.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/JournalCatalogBrowser.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileChain.h"
#include "State/NavigationConcern.h"
#include "State/OutputsConcern.h"
#include "State/PaperBrowser.h"
#include "State/PipelineStore.h"
#include "State/ReportHistory.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/ScheduleEditorValues.h"
#include "State/StateContext.h"
#include "State/ThemeDraftsConcern.h"
#include "State/ThemeSubscriptionEditing.h"
#include "State/TopicCatalogConcern.h"
#include "State/WorkflowStore.h"
#include "State/ZoteroConcern.h"
#include "Storage/AppDatabase.h"
#include "Storage/DashboardQueries.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/ReportRepository.h"
#include "Storage/SettingsRepository.h"
#include "Storage/SharedCredentialRepository.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Storage/ZoteroRepository.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QCollator>
#include <QLocale>
#include <QString>

namespace vellicor {

namespace {

// What the first read brings back. The settings are kept twice because resolving the selection may
// change the stored id: one copy is as found, the other as it now stands in the database.
struct ReloadSelection {
    AppSettings settings;
    std::vector<WorkflowRecord> workflows;
    std::optional<std::string> selected;
    // The settings as stored after the reload (the selection written back).
    AppSettings storedSettings;
};

std::set<std::string> reloadWorkflowIDs(const std::vector<WorkflowRecord>& workflows) {
    std::set<std::string> ids;
    for (const auto& workflow : workflows) {
        ids.insert(workflow.id);
    }
    return ids;
}

// Display title, case-insensitively and by the Chinese locale's collation,
// ties by the stable subscription key.
void reloadSortJournalSources(std::vector<JournalSource>& sources) {
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Titles that differ only in case, such as "Nature" and "nature", compare as 0 and fall to the
    // key, so their order does not depend on the order of the rows.
    std::stable_sort(sources.begin(), sources.end(), [&](const JournalSource& a, const JournalSource& b) {
        const int order = collator.compare(QString::fromStdString(a.displayTitle()),
                                           QString::fromStdString(b.displayTitle()));
        if (order != 0) {
            return order < 0;
        }
        return a.stableSubscriptionKey() < b.stableSubscriptionKey();
    });
}

template <class Settings>
std::string reloadDirectoryPath(const std::optional<OutputConfig>& config) {
    // A missing config and one whose JSON does not decode both give an empty path. A caller that
    // wants a default folder for a missing config has to test for that itself.
    if (!config) {
        return {};
    }
    const auto settings = decodeJSON<Settings>(config->configJSON);
    return settings ? settings->directoryPath : std::string();
}

// The selected id when the new rows still hold it, else the first row's id.
template <class Row>
std::optional<std::int64_t> reloadKeptOrFirst(std::optional<std::int64_t> selected,
                                              const std::vector<Row>& rows) {
    // With rows 9, 8 and 7, a selected 7 stays 7, while a selected 5 or no selection becomes 9.
    // Without rows the result is empty, so a selection never points at a row that is gone.
    if (selected &&
        std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.id == *selected; })) {
        return selected;
    }
    // The second branch names its optional type because the compiler needs a common type for it
    // and nullopt.
    return rows.empty() ? std::nullopt : std::optional<std::int64_t>(rows.front().id);
}

} // namespace

std::optional<std::string>
StateReload::resolvedSelectedWorkflowID(const std::optional<std::string>& current,
                                        const std::vector<WorkflowRecord>& workflows) {
    // Having no current id and having one that is no longer listed end the same way, at the first
    // row. With a and b listed, b stays b, while c becomes a.
    if (current) {
        const auto found =
            std::find_if(workflows.begin(), workflows.end(),
                         [&](const WorkflowRecord& workflow) { return workflow.id == *current; });
        if (found != workflows.end()) {
            return current;
        }
    }
    if (!workflows.empty()) {
        return workflows.front().id;
    }
    return std::nullopt;
}

// Blocks the calling thread on the database. An empty id list returns before any query is made.
ReportDeliveries StateReload::readReportDeliveries(AppDatabase& database,
                                                   const std::vector<std::int64_t>& reportIDs) {
    if (reportIDs.empty()) {
        return {};
    }
    return database.reports().deliveries(reportIDs);
}

QCoro::Task<ReportDeliveries> StateReload::loadReportDeliveries(std::vector<std::int64_t> reportIDs) {
    // Answered here, so an empty request never takes up a worker.
    if (reportIDs.empty()) {
        co_return ReportDeliveries{};
    }
    // The closure holds a shared pointer to the database and owns the ids, so both outlive the
    // wait however long the read is queued.
    auto read = [database = m_parts.context.services().database.shared(), reportIDs = std::move(reportIDs)](
                    std::stop_token) { return readReportDeliveries(*database, reportIDs); };
    // Uses run, not attempt: a failure reaches the caller as an exception and no banner is raised
    // here.
    co_return co_await m_parts.context.run(std::move(read));
}

template <class Value>
bool StateReload::endsAfter(const Attempt<Value>& read, std::uint64_t generation) const {
    // A successful read ends the reload only when a newer one has started. After a false result
    // the caller may dereference the read's value, since false is returned only for a success.
    if (read.succeeded()) {
        return !isCurrent(generation);
    }
    // A failure ends the reload either way, but the banner appears only while this reload is the
    // newest. If reload 1 fails after reload 2 has started, nothing is reported for reload 1.
    if (isCurrent(generation)) {
        m_parts.context.reportFailure(read);
    }
    return true;
}

namespace {

// Settings, the list and the selection written back when it changed.
ReloadSelection reloadReadSelection(AppDatabase& database) {
    ReloadSelection read;
    read.settings = database.settings().loadAppSettings();
    read.workflows = database.workflows().listWorkflows();
    read.selected = StateReload::resolvedSelectedWorkflowID(read.settings.selectedWorkflowID, read.workflows);
    // Starts as a plain copy, so it is also right when nothing has to be written back.
    read.storedSettings = read.settings;
    // Writes only when the resolved id differs from the stored one. If the stored id is b and the
    // list now holds a and c, a is selected and saved. With no workflows nothing is selected and
    // the stored id stays untouched.
    if (read.selected && read.settings.selectedWorkflowID != read.selected) {
        read.storedSettings.selectedWorkflowID = read.selected;
        database.settings().saveAppSettings(read.storedSettings);
    }
    return read;
}

// The selected workflow's content, read in one stay on the workers. The
// history becomes the dashboard's newest reports with their deliveries; the
// history page loads its own pages again when shown.
ReloadSnapshot reloadReadContent(AppDatabase& database, const std::string& workflowID,
                                 const LocalCalendar& calendar, PaperBrowserSnapshot paperSnapshot) {
    // Two fields are not read here: the caller fills in the application settings, and whether the
    // paper list is still current can only be judged on the main thread after the read.
    ReloadSnapshot read;
    read.configuration = database.workflows().loadConfiguration(workflowID);
    read.dashboard = database.dashboard().dashboardSnapshot(workflowID, calendar);
    // Without recent reports the deliveries stay empty and no query is made.
    if (!read.dashboard.recentReports.empty()) {
        std::vector<std::int64_t> reportIDs;
        reportIDs.reserve(read.dashboard.recentReports.size());
        for (const auto& report : read.dashboard.recentReports) {
            reportIDs.push_back(report.id);
        }
        read.reportDeliveries = database.reports().deliveries(reportIDs);
    }
    read.sharedCredentials = database.sharedCredentials().listSharedCredentials();
    read.workflowPreferences = database.settings().loadWorkflowViewPreferences(workflowID);
    // The filter and search text arrive inside the snapshot that is then filled, so the result
    // carries the request it answers.
    paperSnapshot.papers = database.paperBrowser().queryPapers(
        workflowID, paperSnapshot.filter, paperSnapshot.searchText, StateReload::reloadPaperLimit);
    // Asked for by workflow id alone: neither the filter nor the paper limit is part of this
    // request.
    paperSnapshot.stats = database.paperBrowser().paperBrowserStats(workflowID);
    std::vector<std::int64_t> paperIDs;
    paperIDs.reserve(paperSnapshot.papers.size());
    for (const auto& paper : paperSnapshot.papers) {
        paperIDs.push_back(paper.id);
    }
    // Asks for save records of the listed papers only, so the request never holds more ids than
    // the list has rows. It must therefore follow the paper query.
    paperSnapshot.zoteroSaves = database.zotero().zoteroSaveRecords(workflowID, paperIDs);
    read.paperSnapshot = std::move(paperSnapshot);
    return read;
}

} // namespace

// Runs on the main thread and gives it up at each co_await. Another reload can start during such a
// wait, which is why the generation is checked after the reads and before their results are
// published.
QCoro::Task<> StateReload::reloadState() {
    // The first reload takes 1. If a second starts while the first waits, the counter becomes 2,
    // and the first finds that 1 is no longer current at its next check.
    const auto generation = ++m_generation;
    StateContext& context = m_parts.context;
    context.workflowStore().cancelWorkflowAutosave();
    // Shared ownership, copied into the worker closures, keeps the database alive while a read
    // runs.
    const auto database = context.services().database.shared();

    auto readSelection = [database](std::stop_token) { return reloadReadSelection(*database); };
    auto selected = co_await context.attempt(std::move(readSelection));
    if (endsAfter(selected, generation)) {
        co_return;
    }
    auto& selection = *selected.value;
    // Reached only when the list is empty, because any workflow at all would have been selected.
    // The editors, the dashboard and the loaded settings are not touched on this path, so
    // onboarding is decided from the settings just read.
    if (!selection.selected) {
        context.workflowStore().update([&](WorkflowStoreState& state) {
            state.workflows = selection.workflows;
            state.selectedWorkflowID = std::nullopt;
        });
        context.messages().pruneBannerMessages({});
        m_parts.navigation.update([&](NavigationState& state) {
            state.onboardingPresented = !selection.settings.onboardingCompleted;
        });
        // The catalogues do not depend on a workflow, so they are loaded here too.
        co_await reloadCatalogBrowsers();
        co_return;
    }
    // Published before the content is read, so these settings stay in place even if that read
    // fails. The later onboarding check reads them from here.
    m_parts.loadedData.update(
        [&](LoadedDataState& state) { state.loadedAppSettings = selection.storedSettings; });

    // The filter, the search text and the paper generation are taken without a suspension between
    // them, so they belong together. If the user starts another paper browser reload during the
    // read, the generation no longer matches and this list is not shown.
    const auto& pipeline = context.pipelineStore().state();
    PaperBrowserSnapshot paperRequest;
    paperRequest.filter = pipeline.paperFilter;
    paperRequest.searchText = pipeline.paperSearchText;
    const auto paperGeneration = m_parts.paperBrowser.beginListReload();
    // Everything is captured by value, because the closure runs on a worker while the main thread
    // may change the stores.
    auto readContent = [database, workflowID = *selection.selected, calendar = context.environment().calendar,
                        paperRequest](std::stop_token) {
        return reloadReadContent(*database, workflowID, calendar, paperRequest);
    };
    auto content = co_await context.attempt(std::move(readContent));
    if (endsAfter(content, generation)) {
        co_return;
    }
    // The content read leaves this field at its default, and the application settings editor is
    // filled from it.
    content.value->appSettings = selection.storedSettings;
    co_await publishContent(std::move(*content.value), generation, paperGeneration,
                            std::move(selection.workflows), selection.selected);
}

QCoro::Task<> StateReload::publishContent(ReloadSnapshot snapshot, std::uint64_t generation,
                                          std::uint64_t paperGeneration,
                                          std::vector<WorkflowRecord> workflows,
                                          std::optional<std::string> selected) {
    StateContext& context = m_parts.context;
    // Collected before the list is moved into the store below, since the banner messages still
    // need the ids afterwards.
    const auto workflowIDs = reloadWorkflowIDs(workflows);
    context.workflowStore().update([&](WorkflowStoreState& state) {
        state.workflows = std::move(workflows);
        state.selectedWorkflowID = selected;
    });
    context.messages().pruneBannerMessages(workflowIDs);

    // The new list and selection are already visible during this wait, while the editors still
    // hold their previous values. If a newer reload takes over now, it is the one that fills them.
    auto readTracked = [database = context.services().database.shared()](std::stop_token) {
        return database->tracking().trackingWorkflowIDs();
    };
    auto tracked = co_await context.attempt(std::move(readTracked));
    if (endsAfter(tracked, generation)) {
        co_return;
    }
    // From here until finishReload there is no suspension, so a newer reload cannot slip in
    // between the following updates.
    m_parts.topicTracking.setBoundWorkflowIDs(std::move(*tracked.value));
    m_parts.loadedData.update([&](LoadedDataState& state) {
        state.loadedConfiguration = snapshot.configuration;
        state.loadedWorkflowViewPreferences = snapshot.workflowPreferences;
    });
    // Asked after the last wait before publishing. An earlier answer could be outdated by the time
    // the list is swapped in.
    snapshot.paperListIsCurrent = m_parts.paperBrowser.isCurrentListReload(paperGeneration);
    applyTaking(snapshot);
    m_parts.navigation.update([&](NavigationState& state) {
        state.onboardingPresented = !m_parts.loadedData.state().loadedAppSettings.onboardingCompleted;
    });
    // After applyTaking the snapshot holds the lists that were on screen before, and it is handed
    // on so that they can be freed away from the main thread.
    co_await finishReload(std::move(snapshot));
}

QCoro::Task<> StateReload::finishReload(ReloadSnapshot snapshot) {
    // A year of headings and deliveries takes the main thread a while to free.
    auto release = [replaced = std::make_shared<ReloadSnapshot>(std::move(snapshot))](std::stop_token) {
        *replaced = {};
    };
    // The worker empties the shared snapshot by assignment. Whichever thread drops the last
    // pointer afterwards has only an empty snapshot left to destroy.
    co_await m_parts.context.run(std::move(release));
    // The list holds headings; the chosen report is read whole on its own.
    co_await m_parts.reportHistory.openSelectedReport();
    // Publishing may have moved the selection to another paper, so the detail is read again after
    // it.
    co_await m_parts.paperBrowser.reloadSelectedPaperDetail();
    co_await reloadCatalogBrowsers();
}

QCoro::Task<> StateReload::reloadCatalogBrowsers() {
    // The catalogue browsers are global; they follow every reload.
    co_await m_parts.journalCatalog.reloadJournalCatalogBrowser();
    co_await m_parts.topicCatalog.reloadTopicCatalogBrowser();
}

void StateReload::apply(const ReloadSnapshot& snapshot) {
    // applyTaking swaps lists out of its argument, so the caller's const snapshot is protected by
    // a full copy. Use applyTaking where the snapshot is no longer needed.
    auto copy = snapshot;
    applyTaking(copy);
}

void StateReload::applyTaking(ReloadSnapshot& snapshot) {
    // One reading of the clock for the schedule editor and the next-run texts.
    const auto now = m_parts.context.environment().now();
    const auto& configuration = snapshot.configuration;
    // The order matters: the research topics and report structures must be in place before
    // applyModelProfiles, which ends by checking the structures against them.
    applyWorkflowEditors(configuration.workflow, now);
    m_parts.settings.update([&](ApplicationSettingsState& state) {
        state.launchAtLoginEnabled = snapshot.appSettings.launchAtLogin;
        state.unpaywallEmail = snapshot.appSettings.unpaywallEmail;
    });
    applySubscriptions(configuration);
    applyModelProfiles(configuration, snapshot.sharedCredentials);
    applyOutputs(configuration);
    applyPipeline(snapshot, now);
}

// Workflow, research profile and schedule editor values.
void StateReload::applyWorkflowEditors(const WorkflowRecord& workflow, Date now) {
    const auto& environment = m_parts.context.environment();
    m_parts.context.workflowStore().update([&](WorkflowStoreState& state) {
        state.workflowName = workflow.name;
        state.fetchScheduleEnabled = workflow.fetchSchedule.isEnabled;
        state.digestScheduleEnabled = workflow.digestSchedule.isEnabled;
        // The workflow stores an hour and a minute, but the editor works with a date value, so the
        // time is converted using the shared clock reading and the calendar.
        state.fetchTime = ScheduleEditorValues::pickerTime(
            workflow.fetchSchedule.hour, workflow.fetchSchedule.minute, now, environment.calendar);
        state.fetchIntervalDays = workflow.fetchSchedule.intervalDays;
        state.digestTime = ScheduleEditorValues::pickerTime(
            workflow.digestSchedule.hour, workflow.digestSchedule.minute, now, environment.calendar);
        // The braces hold a pair of iterators, not two weekdays: the editor's collection is
        // rebuilt from the whole stored range.
        state.digestWeekdays = {workflow.digestSchedule.weekdays.begin(),
                                workflow.digestSchedule.weekdays.end()};
        state.batchSize = workflow.batchSize;
    });
    m_parts.research.update([&](ResearchState& state) {
        state.researchProfile = workflow.researchProfile;
        state.researchTopics = workflow.researchTopics;
        // A half-typed topic and its error belong to the values being replaced, so they go too.
        state.researchTopicDraft.clear();
        state.researchTopicError = std::nullopt;
        state.reportStructure = workflow.reportStructure;
        state.fullTextAnalysisEnabled = workflow.fullTextAnalysisEnabled;
        state.fullTextReportStructure = workflow.fullTextReportStructure;
    });
}

void StateReload::applySubscriptions(const WorkflowConfiguration& configuration) {
    m_parts.journalSubscriptions.update([&](JournalSubscriptionsState& state) {
        state.journalSources = configuration.journalSources;
        // Sorts the store's own copy. The configuration kept as loaded data retains the order in
        // which it was read.
        reloadSortJournalSources(state.journalSources);
        state.journalEntryError = std::nullopt;
    });
    m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
        state.topicEntryError = std::nullopt;
        state.keywordEntryError = std::nullopt;
    });
    // Must follow the journal update above, because the current theme source is looked up in the
    // state just published.
    m_parts.themeEditing.loadThemeDrafts(m_parts.journalSubscriptions.state().currentThemeSource());
}

// The normalised chain, the selection kept when it still exists, and the
// selected profile in the editor.
void StateReload::applyModelProfiles(const WorkflowConfiguration& configuration,
                                     const std::vector<SharedCredentialRecord>& sharedCredentials) {
    auto& editor = m_parts.modelEditor;
    auto& profileChain = m_parts.profileChain;
    auto chain = profileChain.normalizedProfileChain(configuration.llmProfiles, configuration.workflow.id);
    // Resolved against the new chain while the editor still holds the old selection, then
    // published together with the chain so that the two always match.
    const auto selectedProfileID =
        ModelProfileChain::resolvedSelectedLLMProfileID(chain, editor.state().selectedLLMProfileID);
    editor.update([&](ModelEditorState& state) {
        state.llmProfiles = chain;
        state.selectedLLMProfileID = selectedProfileID;
        state.apiKeyDraft.clear();
        // Emptied before refilling, so a credential that was deleted no longer counts as
        // configured. Only the kind of each record is copied into the state.
        state.configuredCredentialKinds.clear();
        for (const auto& record : sharedCredentials) {
            state.configuredCredentialKinds.insert(record.kind);
        }
    });
    // The call is given the chain but no selected id, so the update that publishes the id has to
    // come first. If no profile is returned, this step leaves the editor's profile fields alone.
    if (const auto profile = profileChain.selectedEditableLLMProfile(chain)) {
        profileChain.applyProfileToEditor(*profile);
    }
    // The stored structures meet the topics and models just loaded.
    m_parts.researchEditing.enforceReportModuleAvailabilityForCurrentProvider();
}

// A kind the workflow lacks reads as its default output.
void StateReload::applyOutputs(const WorkflowConfiguration& configuration) {
    const auto& paths = m_parts.context.services().paths;
    const auto pdf = configuration.config(OutputKind::pdf);
    const auto markdown = configuration.config(OutputKind::markdown);
    const auto printer = configuration.config(OutputKind::printer);
    const auto notion = configuration.config(OutputKind::notion);
    auto printerSettings = printer ? decodeJSON<PrinterOutputSettings>(printer->configJSON) : std::nullopt;
    // Covers both a workflow without a printer output and one whose stored JSON does not decode.
    if (!printerSettings) {
        printerSettings = PrinterOutputSettings{"", "iso-a4", true, 1};
    }
    const auto notionSettings = notion ? notion->decodeNotionSettings() : NotionOutputSettings{};
    m_parts.outputs.update([&](OutputsState& state) {
        // Without a stored config, PDF starts enabled and the other three outputs disabled.
        state.pdfEnabled = pdf ? pdf->enabled : true;
        // The reports folder stands in only for a missing config. A config that exists but does
        // not decode gives an empty path instead. Markdown follows the same rule with its own
        // subfolder.
        state.pdfDirectoryPath =
            pdf ? reloadDirectoryPath<PDFOutputSettings>(pdf) : paths.reportsDirectory.string();
        state.markdownEnabled = markdown ? markdown->enabled : false;
        state.markdownDirectoryPath = markdown ? reloadDirectoryPath<MarkdownOutputSettings>(markdown)
                                               : (paths.reportsDirectory / "Markdown").string();
        state.printerEnabled = printer ? printer->enabled : false;
        // The printers listed at launch: the main thread never asks the
        // print system itself.
        state.selectedPrinterName =
            PrinterCatalog::resolveDestinationName(printerSettings->printerName, state.availablePrinters)
                .value_or(trimmed(printerSettings->printerName));
        state.selectedPaperName = RenderService::normalizedPaperName(printerSettings->paperName);
        state.duplexEnabled = printerSettings->duplex;
        // A stored count of 0 or below shows as 1, while 3 stays 3.
        state.copies = std::max<std::int64_t>(printerSettings->copies, 1);
        state.notionEnabled = notion ? notion->enabled : false;
        state.notionDatabaseID = notionSettings.databaseID;
        state.notionTargetType = NotionTargetKind::dataSource;
        state.notionTargetName = notionSettings.targetName;
        state.notionTargetURL = notionSettings.targetURL;
        // The same id as the database field, so the target picker and the stored setting agree
        // after a reload.
        state.selectedNotionTargetID = notionSettings.databaseID;
        state.notionTokenDraft.clear();
        state.notionTargetSearchQuery.clear();
    });
    m_parts.zotero.update([&](ZoteroState& state) {
        state.zoteroAPIKeyDraft.clear();
        state.zoteroSettings = configuration.zoteroSettings;
    });
}

// Dashboard, history and paper browser: swapped in place, since a copy of
// the whole store would hold the main thread up.
void StateReload::applyPipeline(ReloadSnapshot& snapshot, Date now) {
    const auto& environment = m_parts.context.environment();
    auto& dashboard = snapshot.dashboard;
    // Worked out before the store is touched, from the workflow and the latest fetch run in this
    // snapshot, so the texts match the schedule now in the editor.
    const auto descriptions = SchedulerService::nextTriggerDescriptions(
        snapshot.configuration.workflow, dashboard.metrics.latestFetchRunDate, now, environment.calendar);
    m_parts.context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        state.dashboardMetrics = dashboard.metrics;
        state.queuedCount = dashboard.queuedCount;
        state.analysisFailedCount = dashboard.analysisFailedCount;
        state.deliveryFailedCount = dashboard.deliveryFailedCount;
        // Each swap leaves the previous list in the snapshot, so nothing large is copied or freed
        // inside this update.
        std::swap(state.failedPapers, dashboard.failedPapers);
        std::swap(state.recentReports, dashboard.recentReports);
        std::swap(state.recentRuns, dashboard.recentRuns);
        std::swap(state.digestJobsByRunID, dashboard.digestJobsByRunID);
        std::swap(state.llmAttemptsByJobID, dashboard.llmAttemptsByJobID);
        std::swap(state.reportDeliveriesByReportID, snapshot.reportDeliveries);
        // Must follow the swap, since it searches the reports just put in place. A selected report
        // that is not among them gives way to the first one.
        state.selectedReportID = reloadKeptOrFirst(state.selectedReportID, state.recentReports);
        // When false, the list, counters, save records and selection all stay as they are, since
        // replacing only some of them would mix two different requests.
        if (snapshot.paperListIsCurrent) {
            state.paperBrowserStats = snapshot.paperSnapshot.stats;
            state.paperBrowserPapers = PaperList(std::move(snapshot.paperSnapshot.papers));
            // Cleared first, so that a paper without a save record does not keep one from the
            // previous list. If two records name the same paper, the later one wins.
            state.zoteroSaveRecordsByPaperID.clear();
            for (const auto& save : snapshot.paperSnapshot.zoteroSaves) {
                state.zoteroSaveRecordsByPaperID[save.paperID] = save;
            }
            state.selectedPaperID =
                reloadKeptOrFirst(state.selectedPaperID, state.paperBrowserPapers.papers());
        }
        // Outside the condition because the columns come from the workflow's preferences and not
        // from the paper request.
        state.visiblePaperColumns = snapshot.workflowPreferences.visiblePaperColumns;
        state.nextFetchDescription = descriptions.fetch;
        state.nextDigestDescription = descriptions.digest;
        return true;
    });
}

} // namespace vellicor
