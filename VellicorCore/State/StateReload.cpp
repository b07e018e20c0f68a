#include "State/StateReload.h"

#include "Cloud/TopicTrackingStore.h"
#include "Domain/MarkdownOutputSettings.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Pipeline/SchedulerService.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/PrinterCatalog.h"
#include "Reports/RenderService.h"
#include "State/AppModel.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/ScheduleEditorValues.h"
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
#include <exception>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QCollator>
#include <QLocale>
#include <QString>

namespace vellicor {

namespace {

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
    if (selected &&
        std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.id == *selected; })) {
        return selected;
    }
    return rows.empty() ? std::nullopt : std::optional<std::int64_t>(rows.front().id);
}

} // namespace

std::optional<std::string>
StateReload::resolvedSelectedWorkflowID(const std::optional<std::string>& current,
                                        const std::vector<WorkflowRecord>& workflows) {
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

ReportDeliveries StateReload::readReportDeliveries(AppDatabase& database,
                                                   const std::vector<std::int64_t>& reportIDs) {
    if (reportIDs.empty()) {
        return {};
    }
    return database.reports().deliveries(reportIDs);
}

QCoro::Task<ReportDeliveries> StateReload::loadReportDeliveries(std::vector<std::int64_t> reportIDs) {
    if (reportIDs.empty()) {
        co_return ReportDeliveries{};
    }
    auto read = [database = m_model.services().database.shared(), reportIDs = std::move(reportIDs)](
                    std::stop_token) { return readReportDeliveries(*database, reportIDs); };
    co_return co_await m_model.context().run(std::move(read));
}

QCoro::Task<> StateReload::reloadState() {
    const auto generation = ++m_generation;
    m_model.workflowStore().cancelWorkflowAutosave();
    auto& model = m_model;
    const auto database = model.services().database.shared();
    const auto reportError = [&model](const std::exception& failure) {
        model.setErrorBannerMessage(std::string(failure.what()));
    };

    // Settings, the list and the selection written back when it changed.
    ReloadSelection selection;
    try {
        auto readSelection = [database](std::stop_token) {
            ReloadSelection read;
            read.settings = database->settings().loadAppSettings();
            read.workflows = database->workflows().listWorkflows();
            read.selected = resolvedSelectedWorkflowID(read.settings.selectedWorkflowID, read.workflows);
            read.storedSettings = read.settings;
            if (read.selected && read.settings.selectedWorkflowID != read.selected) {
                read.storedSettings.selectedWorkflowID = read.selected;
                database->settings().saveAppSettings(read.storedSettings);
            }
            return read;
        };
        selection = co_await model.context().run(std::move(readSelection));
    } catch (const std::exception& failure) {
        if (isCurrent(generation)) {
            reportError(failure);
        }
        co_return;
    }
    if (!isCurrent(generation)) {
        co_return;
    }

    if (!selection.selected) {
        model.workflowStore().update([&](WorkflowStoreState& state) {
            state.workflows = selection.workflows;
            state.selectedWorkflowID = std::nullopt;
        });
        model.messages().pruneBannerMessages({});
        model.navigation().update([&](NavigationState& state) {
            state.onboardingPresented = !selection.settings.onboardingCompleted;
        });
        co_await reloadCatalogBrowsers();
        co_return;
    }
    model.loadedData().update(
        [&](LoadedDataState& state) { state.loadedAppSettings = selection.storedSettings; });

    // The selected workflow's content, read in one stay on the workers.
    const auto workflowID = *selection.selected;
    const auto& pipeline = model.pipelineStore().state();
    ReloadSnapshot snapshot;
    snapshot.paperSnapshot.filter = pipeline.paperFilter;
    snapshot.paperSnapshot.searchText = pipeline.paperSearchText;
    const auto paperGeneration = model.paperBrowser().beginListReload();
    try {
        // The history becomes the dashboard's newest reports with their
        // deliveries; the history page loads its own pages again when shown.
        auto readContent = [database, workflowID, calendar = model.context().environment().calendar,
                            paperSnapshot = snapshot.paperSnapshot](std::stop_token) mutable {
            ReloadSnapshot read;
            read.configuration = database->workflows().loadConfiguration(workflowID);
            read.dashboard = database->dashboard().dashboardSnapshot(workflowID, calendar);
            if (!read.dashboard.recentReports.empty()) {
                std::vector<std::int64_t> reportIDs;
                reportIDs.reserve(read.dashboard.recentReports.size());
                for (const auto& report : read.dashboard.recentReports) {
                    reportIDs.push_back(report.id);
                }
                read.reportDeliveries = database->reports().deliveries(reportIDs);
            }
            read.sharedCredentials = database->sharedCredentials().listSharedCredentials();
            read.workflowPreferences = database->settings().loadWorkflowViewPreferences(workflowID);
            paperSnapshot.papers = database->paperBrowser().queryPapers(
                workflowID, paperSnapshot.filter, paperSnapshot.searchText, reloadPaperLimit);
            paperSnapshot.stats = database->paperBrowser().paperBrowserStats(workflowID);
            std::vector<std::int64_t> paperIDs;
            paperIDs.reserve(paperSnapshot.papers.size());
            for (const auto& paper : paperSnapshot.papers) {
                paperIDs.push_back(paper.id);
            }
            paperSnapshot.zoteroSaves = database->zotero().zoteroSaveRecords(workflowID, paperIDs);
            read.paperSnapshot = std::move(paperSnapshot);
            return read;
        };
        auto content = co_await model.context().run(std::move(readContent));
        content.appSettings = selection.storedSettings;
        snapshot = std::move(content);
    } catch (const std::exception& failure) {
        if (isCurrent(generation)) {
            reportError(failure);
        }
        co_return;
    }
    if (!isCurrent(generation)) {
        co_return;
    }

    model.workflowStore().update([&](WorkflowStoreState& state) {
        state.workflows = selection.workflows;
        state.selectedWorkflowID = selection.selected;
    });
    model.messages().pruneBannerMessages(reloadWorkflowIDs(selection.workflows));

    std::set<std::string> trackedWorkflowIDs;
    try {
        auto readTracked = [database](std::stop_token) { return database->tracking().trackingWorkflowIDs(); };
        trackedWorkflowIDs = co_await model.context().run(std::move(readTracked));
    } catch (const std::exception& failure) {
        if (isCurrent(generation)) {
            reportError(failure);
        }
        co_return;
    }
    if (!isCurrent(generation)) {
        co_return;
    }

    model.topicTrackingStore().setBoundWorkflowIDs(std::move(trackedWorkflowIDs));
    model.loadedData().update([&](LoadedDataState& state) {
        state.loadedConfiguration = snapshot.configuration;
        state.loadedWorkflowViewPreferences = snapshot.workflowPreferences;
    });
    snapshot.paperListIsCurrent = model.paperBrowser().isCurrentListReload(paperGeneration);
    applyTaking(snapshot);
    model.navigation().update([&](NavigationState& state) {
        state.onboardingPresented = !model.loadedData().state().loadedAppSettings.onboardingCompleted;
    });
    // A year of headings and deliveries takes the main thread a while to free.
    auto release = [replaced = std::make_shared<ReloadSnapshot>(std::move(snapshot))](std::stop_token) {
        *replaced = {};
    };
    co_await model.context().run(std::move(release));
    // The list holds headings; the chosen report is read whole on its own.
    co_await model.reportHistory().openSelectedReport();
    co_await model.paperBrowser().reloadSelectedPaperDetail();
    co_await reloadCatalogBrowsers();
}

QCoro::Task<> StateReload::reloadCatalogBrowsers() {
    // The catalogue browsers are global; they follow every reload.
    co_await m_model.journalCatalogBrowser().reloadJournalCatalogBrowser();
    co_await m_model.topicCatalog().reloadTopicCatalogBrowser();
}

void StateReload::apply(const ReloadSnapshot& snapshot) {
    auto copy = snapshot;
    applyTaking(copy);
}

void StateReload::applyTaking(ReloadSnapshot& snapshot) {
    auto& model = m_model;
    const auto& environment = model.context().environment();
    const auto now = environment.now();
    const auto& configuration = snapshot.configuration;
    const auto& workflow = configuration.workflow;

    // Workflow, research profile and schedule editor values.
    model.workflowStore().update([&](WorkflowStoreState& state) {
        state.workflowName = workflow.name;
        state.fetchScheduleEnabled = workflow.fetchSchedule.isEnabled;
        state.digestScheduleEnabled = workflow.digestSchedule.isEnabled;
        state.fetchTime = ScheduleEditorValues::pickerTime(
            workflow.fetchSchedule.hour, workflow.fetchSchedule.minute, now, environment.calendar);
        state.fetchIntervalDays = workflow.fetchSchedule.intervalDays;
        state.digestTime = ScheduleEditorValues::pickerTime(
            workflow.digestSchedule.hour, workflow.digestSchedule.minute, now, environment.calendar);
        state.digestWeekdays = {workflow.digestSchedule.weekdays.begin(),
                                workflow.digestSchedule.weekdays.end()};
        state.batchSize = workflow.batchSize;
    });
    model.research().update([&](ResearchState& state) {
        state.researchProfile = workflow.researchProfile;
        state.researchTopics = workflow.researchTopics;
        state.researchTopicDraft.clear();
        state.researchTopicError = std::nullopt;
        state.reportStructure = workflow.reportStructure;
        state.fullTextAnalysisEnabled = workflow.fullTextAnalysisEnabled;
        state.fullTextReportStructure = workflow.fullTextReportStructure;
    });

    // Application settings.
    model.applicationSettings().update([&](ApplicationSettingsState& state) {
        state.launchAtLoginEnabled = snapshot.appSettings.launchAtLogin;
        state.unpaywallEmail = snapshot.appSettings.unpaywallEmail;
    });

    // Subscriptions.
    model.journalSubscriptions().update([&](JournalSubscriptionsState& state) {
        state.journalSources = configuration.journalSources;
        reloadSortJournalSources(state.journalSources);
        state.journalEntryError = std::nullopt;
    });
    model.themeDrafts().update([&](ThemeDraftsState& state) {
        state.topicEntryError = std::nullopt;
        state.keywordEntryError = std::nullopt;
    });
    model.themeSubscriptionEditing().loadThemeDrafts(model.derived().currentThemeSource());

    // Model profiles: the normalised chain, the selection kept when it still
    // exists, and the selected profile in the editor.
    auto& editor = model.modelEditor();
    auto& profileChain = model.modelProfileChain();
    auto chain = profileChain.normalizedProfileChain(configuration.llmProfiles, workflow.id);
    const auto selectedProfileID =
        ModelProfileChain::resolvedSelectedLLMProfileID(chain, editor.state().selectedLLMProfileID);
    editor.update([&](ModelEditorState& state) {
        state.llmProfiles = chain;
        state.selectedLLMProfileID = selectedProfileID;
        state.apiKeyDraft.clear();
        state.configuredCredentialKinds.clear();
        for (const auto& record : snapshot.sharedCredentials) {
            state.configuredCredentialKinds.insert(record.kind);
        }
    });
    if (const auto profile = profileChain.selectedEditableLLMProfile(chain)) {
        profileChain.applyProfileToEditor(*profile);
    }
    // The stored structures meet the topics and models just loaded.
    model.researchProfileEditing().enforceReportModuleAvailabilityForCurrentProvider();

    // Outputs: a kind the workflow lacks reads as its default output.
    const auto& paths = model.services().paths;
    const auto pdf = configuration.config(OutputKind::pdf);
    const auto markdown = configuration.config(OutputKind::markdown);
    const auto printer = configuration.config(OutputKind::printer);
    const auto notion = configuration.config(OutputKind::notion);
    auto printerSettings = printer ? decodeJSON<PrinterOutputSettings>(printer->configJSON) : std::nullopt;
    if (!printerSettings) {
        printerSettings = PrinterOutputSettings{"", "iso-a4", true, 1};
    }
    const auto notionSettings = notion ? notion->decodeNotionSettings() : NotionOutputSettings{};
    model.outputs().update([&](OutputsState& state) {
        state.pdfEnabled = pdf ? pdf->enabled : true;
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
        state.copies = std::max<std::int64_t>(printerSettings->copies, 1);
        state.notionEnabled = notion ? notion->enabled : false;
        state.notionDatabaseID = notionSettings.databaseID;
        state.notionTargetType = NotionTargetKind::dataSource;
        state.notionTargetName = notionSettings.targetName;
        state.notionTargetURL = notionSettings.targetURL;
        state.selectedNotionTargetID = notionSettings.databaseID;
        state.notionTokenDraft.clear();
        state.notionTargetSearchQuery.clear();
    });
    model.zotero().update([&](ZoteroState& state) {
        state.zoteroAPIKeyDraft.clear();
        state.zoteroSettings = configuration.zoteroSettings;
    });

    // Dashboard, history and paper browser: swapped in place, since a copy
    // of the whole store would hold the main thread up.
    auto& dashboard = snapshot.dashboard;
    const auto descriptions = SchedulerService::nextTriggerDescriptions(
        workflow, dashboard.metrics.latestFetchRunDate, now, environment.calendar);
    model.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        state.dashboardMetrics = dashboard.metrics;
        state.queuedCount = dashboard.queuedCount;
        state.analysisFailedCount = dashboard.analysisFailedCount;
        state.deliveryFailedCount = dashboard.deliveryFailedCount;
        std::swap(state.failedPapers, dashboard.failedPapers);
        std::swap(state.recentReports, dashboard.recentReports);
        std::swap(state.recentRuns, dashboard.recentRuns);
        std::swap(state.digestJobsByRunID, dashboard.digestJobsByRunID);
        std::swap(state.llmAttemptsByJobID, dashboard.llmAttemptsByJobID);
        std::swap(state.reportDeliveriesByReportID, snapshot.reportDeliveries);
        state.selectedReportID = reloadKeptOrFirst(state.selectedReportID, state.recentReports);
        if (snapshot.paperListIsCurrent) {
            state.paperBrowserStats = snapshot.paperSnapshot.stats;
            state.paperBrowserPapers = PaperList(std::move(snapshot.paperSnapshot.papers));
            state.zoteroSaveRecordsByPaperID.clear();
            for (const auto& save : snapshot.paperSnapshot.zoteroSaves) {
                state.zoteroSaveRecordsByPaperID[save.paperID] = save;
            }
            state.selectedPaperID =
                reloadKeptOrFirst(state.selectedPaperID, state.paperBrowserPapers.papers());
        }
        state.visiblePaperColumns = snapshot.workflowPreferences.visiblePaperColumns;
        state.nextFetchDescription = descriptions.fetch;
        state.nextDigestDescription = descriptions.digest;
        return true;
    });
}

} // namespace vellicor
