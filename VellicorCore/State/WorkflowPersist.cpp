#include "State/WorkflowPersist.h"

#include "Domain/MarkdownOutputSettings.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/WorkflowRules.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/RenderService.h"
#include "State/AppModel.h"
#include "State/FolderActions.h"
#include "State/ResearchProfileEditing.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vellicor {

namespace {

struct PersistedConfiguration {
    WorkflowConfiguration configuration;
    AppSettings settings;
};

// The output record of one kind as it will be stored: the loaded one with
// the editor's switch and settings, or a new one when none was loaded.
OutputConfig persistedOutput(AppModel& model, const WorkflowConfiguration& loaded, OutputKind kind,
                             const std::string& workflowID, Date now) {
    auto record = loaded.config(kind);
    if (!record) {
        OutputConfig created;
        created.id = model.context().environment().makeUUID();
        created.kind = kind;
        created.enabled = kind == OutputKind::pdf;
        created.configJSON =
            kind == OutputKind::notion ? encodeJSON(NotionOutputSettings{}) : std::string("{}");
        created.createdAt = now;
        record = std::move(created);
    }
    record->workflowID = workflowID;
    record->updatedAt = now;

    const auto& outputs = model.outputs().state();
    const auto& paths = model.services().paths;
    switch (kind) {
    case OutputKind::pdf: {
        const auto typed = trimmed(outputs.pdfDirectoryPath);
        record->enabled = outputs.pdfEnabled;
        record->configJSON = encodeJSON(PDFOutputSettings{
            typed.empty() ? FolderActions::defaultOutputDirectory(paths, OutputDirectoryTarget::pdf).string()
                          : typed});
        break;
    }
    case OutputKind::markdown: {
        const auto typed = trimmed(outputs.markdownDirectoryPath);
        record->enabled = outputs.markdownEnabled;
        record->configJSON = encodeJSON(MarkdownOutputSettings{
            typed.empty()
                ? FolderActions::defaultOutputDirectory(paths, OutputDirectoryTarget::markdown).string()
                : typed});
        break;
    }
    case OutputKind::printer:
        record->enabled = outputs.printerEnabled;
        record->configJSON = encodeJSON(PrinterOutputSettings{
            outputs.selectedPrinterName, RenderService::normalizedPaperName(outputs.selectedPaperName),
            outputs.duplexEnabled, outputs.copies});
        break;
    case OutputKind::notion: {
        const auto stored = record->decodeNotionSettings();
        const auto databaseID = trimmed(outputs.notionDatabaseID);
        // The name and address belong to the target picked from the list;
        // an id typed by hand has neither until it is picked.
        const bool confirmed =
            !outputs.selectedNotionTargetID.empty() && outputs.selectedNotionTargetID == databaseID;
        NotionOutputSettings settings;
        settings.integrationTokenRef = stored.integrationTokenRef.empty()
                                           ? model.context().environment().makeUUID()
                                           : stored.integrationTokenRef;
        settings.databaseID = databaseID;
        settings.targetType = NotionTargetKind::dataSource;
        settings.targetName = confirmed ? trimmed(outputs.notionTargetName) : std::string();
        settings.targetURL = confirmed ? trimmedOrNil(outputs.notionTargetURL) : std::nullopt;
        record->enabled = outputs.notionEnabled;
        record->configJSON = encodeJSON(settings);
        break;
    }
    }
    return *record;
}

} // namespace

WorkflowPersistOptions WorkflowPersist::explicitSaveOptions(bool markOnboardingCompleted) {
    return {markOnboardingCompleted, true, true, true, false};
}

WorkflowPersistOptions WorkflowPersist::autosaveOptions() {
    return {false, false, true, false, true};
}

WorkflowPersistOptions WorkflowPersist::beforeRunOptions() {
    return {false, false, false, false, true};
}

void WorkflowPersist::restartScheduler(AppModel& model) {
    if (const auto& start = model.launchHooks().startScheduler) {
        start(false, SchedulerService::ImmediateRunPolicy::allDue);
    }
}

QCoro::Task<> WorkflowPersist::persistCurrentWorkflow(WorkflowPersistOptions options) {
    AppModel& model = m_model;
    const auto workflowID = model.workflowStore().state().selectedWorkflowID;
    const auto loaded = model.loadedData().state().loadedConfiguration;
    // The editors hold the loaded workflow: while a reload has selected
    // another one and not yet loaded it, saving would store one workflow's
    // values under another's id.
    if (!workflowID || !loaded || loaded->workflow.id != *workflowID) {
        throw AppError::configuration("当前没有可保存的工作流。");
    }
    if (!options.allowPendingResearchTopicDraft && !isBlank(model.research().state().researchTopicDraft)) {
        throw AppError::configuration("请先把当前输入的研究方向添加到列表，或清空输入框后再保存。");
    }

    const auto firstTopics = ResearchTopicRules::normalizeTopics(model.research().state().researchTopics);
    const auto firstSummary =
        ResearchTopicRules::summary(firstTopics, model.research().state().researchProfile);
    // The structures as they will be stored: without a topic no relevance
    // module, the full-text one within the full-text set, and without a
    // model that can analyse abstracts only the abstracts. The editor shows
    // what is stored, even when a later step fails.
    {
        const auto& editing = model.researchProfileEditing();
        auto abstractStructure =
            editing.normalizedStructureForResearchTopics(model.research().state().reportStructure);
        if (!model.derived().hasRunnableAbstractAnalysisModel()) {
            abstractStructure = ReportStructure::originalAbstractOnly();
        }
        auto fullTextStructure =
            editing.normalizedFullTextReportStructure(model.research().state().fullTextReportStructure);
        model.research().update([&](ResearchState& fields) {
            fields.reportStructure = std::move(abstractStructure);
            fields.fullTextReportStructure = std::move(fullTextStructure);
        });
    }

    // The chain with the editor's unsaved changes; the selection is checked
    // again after the schedule below has been read.
    auto profiles = co_await model.modelProfileChain().buildLLMProfilesForSave(*workflowID);

    auto& schedules = model.scheduleEditorValues();
    const auto fetchSchedule = schedules.makeFetchSchedule(model.workflowStore().state().fetchTime,
                                                           model.workflowStore().state().fetchIntervalDays);
    const auto digest = co_await schedules.normalizedDigestSchedule(
        model.workflowStore().state().digestTime, model.workflowStore().state().digestWeekdays, *workflowID);
    // A reload may have brought another workflow onto the editors meanwhile.
    if (model.workflowStore().state().selectedWorkflowID != workflowID ||
        !model.loadedData().state().loadedConfiguration ||
        model.loadedData().state().loadedConfiguration->workflow.id != *workflowID) {
        throw AppError::configuration("当前没有可保存的工作流。");
    }

    const Date now = model.context().now();
    const auto& editor = model.workflowStore().state();
    const auto& research = model.research().state();
    WorkflowRecord workflow;
    workflow.id = *workflowID;
    const auto typedName = trimmed(editor.workflowName);
    workflow.name = typedName.empty() ? loaded->workflow.name : typedName;
    const auto storedTopics = ResearchTopicRules::normalizeTopics(
        firstTopics.empty() ? ResearchTopicRules::topics(firstSummary) : firstTopics);
    workflow.researchTopics = storedTopics;
    workflow.researchProfile = ResearchTopicRules::summary(storedTopics, firstSummary);
    workflow.reportStructure = research.reportStructure;
    workflow.fullTextAnalysisEnabled = research.fullTextAnalysisEnabled;
    workflow.fullTextReportStructure = research.fullTextReportStructure;
    workflow.fetchSchedule = fetchSchedule;
    workflow.digestSchedule = digest.schedule;
    workflow.batchSize = std::max<std::int64_t>(editor.batchSize, 1);
    workflow.createdAt = loaded->workflow.createdAt;
    workflow.updatedAt = now;

    auto sources = model.journalSubscriptions().state().journalSources;
    for (auto& source : sources) {
        source.workflowID = *workflowID;
        source.updatedAt = now;
    }
    WorkflowRules::validateSubscriptionConfiguration(sources, loaded->journalSources);

    std::vector<OutputConfig> outputs;
    for (const auto kind : {OutputKind::pdf, OutputKind::markdown, OutputKind::printer, OutputKind::notion}) {
        outputs.push_back(persistedOutput(model, *loaded, kind, *workflowID, now));
    }

    auto zotero = model.zotero().state().zoteroSettings;
    zotero.enabled = zotero.enabled && !isBlank(zotero.targetTreeViewID);
    zotero.syncEnabled =
        zotero.syncEnabled && zotero.syncLibraryID.has_value() && zotero.syncLibraryType.has_value();
    zotero.updatedAt = now;

    WorkflowConfiguration saved{workflow, sources, profiles, outputs, zotero};
    auto write = [database = model.services().database, saved](std::stop_token) {
        database->workflows().saveConfiguration(saved.workflow, saved.journalSources, saved.llmProfiles,
                                                saved.outputConfigs, saved.zoteroSettings);
    };
    co_await model.context().run(std::move(write));

    model.modelEditor().update([&](ModelEditorState& fields) {
        fields.llmProfiles = saved.llmProfiles;
        const bool kept =
            fields.selectedLLMProfileID &&
            std::any_of(saved.llmProfiles.begin(), saved.llmProfiles.end(), [&](const LLMProfile& profile) {
                return profile.id == *fields.selectedLLMProfileID;
            });
        if (!kept) {
            fields.selectedLLMProfileID = saved.llmProfiles.empty()
                                              ? std::nullopt
                                              : std::optional<std::string>(saved.llmProfiles.front().id);
        }
    });

    const auto& applicationSettings = model.applicationSettings().state();
    AppSettings settings;
    settings.launchAtLogin = applicationSettings.launchAtLoginEnabled;
    settings.onboardingCompleted =
        options.markOnboardingCompleted || model.loadedData().state().loadedAppSettings.onboardingCompleted;
    settings.selectedWorkflowID = *workflowID;
    settings.unpaywallEmail = trimmed(applicationSettings.unpaywallEmail);
    auto storeSettings = [database = model.services().database, settings,
                          launchAtLogin = model.shellServices().launchAtLoginService](
                             std::stop_token) -> std::optional<std::string> {
        database->settings().saveAppSettings(settings);
        // The stored setting keeps the user's choice even when the login
        // item cannot be changed; the failure is reported once the rest of
        // the save is done.
        try {
            launchAtLogin->setEnabled(settings.launchAtLogin);
        } catch (const std::exception& failure) {
            return std::string(failure.what());
        }
        return std::nullopt;
    };
    const auto loginItemFailure = co_await model.context().run(std::move(storeSettings));
    model.loadedData().update([&](LoadedDataState& fields) { fields.loadedAppSettings = settings; });

    if (options.reloadAfterSave) {
        co_await model.reloadState();
    } else {
        model.loadedData().update([&](LoadedDataState& fields) { fields.loadedConfiguration = saved; });
    }
    if (options.restartScheduler) {
        restartScheduler(model);
    }
    if (loginItemFailure) {
        throw AppError::configuration(*loginItemFailure);
    }
    if (options.showSavedMessage) {
        model.messages().setErrorBannerMessage(std::nullopt);
        model.messages().setStatusBannerMessage(digest.adjustmentMessage ? *digest.adjustmentMessage
                                                                         : std::string("设置已保存。"));
    }
    if (options.markOnboardingCompleted) {
        model.navigation().update([](NavigationState& fields) { fields.onboardingPresented = false; });
    }
}

QCoro::Task<> WorkflowPersist::saveCurrentWorkflow(bool markOnboardingCompleted) {
    AppModel& model = m_model;
    // This save writes the pending edits itself.
    model.workflowStore().cancelWorkflowAutosave();
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = true; });
    std::optional<std::string> failure;
    try {
        co_await persistCurrentWorkflow(explicitSaveOptions(markOnboardingCompleted));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        model.messages().setErrorBannerMessage(failure);
    }
    model.workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = false; });
}

} // namespace vellicor
