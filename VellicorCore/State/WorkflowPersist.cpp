/*
 * Saves the editors of the selected workflow as one configuration row set plus the settings row. A
 * save runs in a fixed order: take a starting copy, correct the report structures in the editors,
 * wait for the model chain and the digest schedule, check the selection again, compose, write,
 * then publish what was written back into the shared state. The editor state can change during
 * each wait, so what must stay fixed travels in `Start` and the rest is read from the live state
 * when the configuration is composed. Refusals are thrown as errors, and saveCurrentWorkflow turns
 * them into a banner.
 */
#include "State/WorkflowPersist.h"

#include "Domain/MarkdownOutputSettings.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Domain/ResearchTopicRules.h"
#include "Domain/WorkflowRules.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/RenderService.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/ContentBootstrap.h"
#include "State/DerivedState.h"
#include "State/FolderActions.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileChain.h"
#include "State/NavigationConcern.h"
#include "State/OutputsConcern.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/ScheduleEditorValues.h"
#include "State/ShellServices.h"
#include "State/StateContext.h"
#include "State/StateReload.h"
#include "State/WorkflowStore.h"
#include "State/ZoteroConcern.h"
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
OutputConfig persistedOutput(const StateContext& context, const OutputsState& outputs,
                             const WorkflowConfiguration& loaded, OutputKind kind,
                             const std::string& workflowID, Date now) {
    // This is a copy of the loaded record, so the edits below leave the loaded configuration
    // untouched. An existing record keeps its id and createdAt; a new UUID is made when this kind
    // has no record yet.
    auto record = loaded.config(kind);
    if (!record) {
        OutputConfig created;
        created.id = context.environment().makeUUID();
        created.kind = kind;
        created.enabled = kind == OutputKind::pdf;
        // The seed matters for Notion, whose case below decodes configJSON before replacing it.
        // For the other kinds it is overwritten without being read.
        created.configJSON =
            kind == OutputKind::notion ? encodeJSON(NotionOutputSettings{}) : std::string("{}");
        created.createdAt = now;
        record = std::move(created);
    }
    // Set on loaded and new records alike, so the record is always stored under the workflow being
    // saved.
    record->workflowID = workflowID;
    record->updatedAt = now;

    const auto& paths = context.services().paths;
    switch (kind) {
    case OutputKind::pdf: {
        // A path of spaces counts as empty, so the default PDF folder is stored in its place and
        // the stored path is not blank because of an emptied field.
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
        // The paper name is normalised before it is stored; the printer name, duplex switch and
        // copies go in exactly as the editor holds them.
        record->configJSON = encodeJSON(PrinterOutputSettings{
            outputs.selectedPrinterName, RenderService::normalizedPaperName(outputs.selectedPaperName),
            outputs.duplexEnabled, outputs.copies});
        break;
    case OutputKind::notion: {
        // Read before configJSON is replaced at the end of this case, because the token reference
        // exists nowhere else in this function.
        const auto stored = record->decodeNotionSettings();
        const auto databaseID = trimmed(outputs.notionDatabaseID);
        // The name and address belong to the target picked from the list;
        // an id typed by hand has neither until it is picked.
        const bool confirmed =
            !outputs.selectedNotionTargetID.empty() && outputs.selectedNotionTargetID == databaseID;
        NotionOutputSettings settings;
        // An existing reference is carried over so that repeated saves keep pointing at the same
        // token entry. A fresh UUID is made when none was stored; the token itself is not written
        // here.
        settings.integrationTokenRef = stored.integrationTokenRef.empty() ? context.environment().makeUUID()
                                                                          : stored.integrationTokenRef;
        settings.databaseID = databaseID;
        settings.targetType = NotionTargetKind::dataSource;
        // With target "abc" picked, the field " abc " trims to the same id and keeps name and
        // address. Editing it to "abd" stores an empty name and no address.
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

// The values are positional, in the order of the struct's fields: onboarding, reload, scheduler,
// message, pending draft. All are bools, so reordering the fields would still compile and silently
// change what each caller gets. An explicit save is the one that refuses a topic typed but not
// added.
WorkflowPersistOptions WorkflowPersist::explicitSaveOptions(bool markOnboardingCompleted) {
    return {markOnboardingCompleted, true, true, true, false};
}

// Runs without reload or message, so the editors are not replaced while the user types, and a
// half-typed topic does not stop it. The scheduler is still restarted, since the schedule may have
// changed.
WorkflowPersistOptions WorkflowPersist::autosaveOptions() {
    return {false, false, true, false, true};
}

// Writes the configuration and the settings and leaves the scheduler alone; a pending topic is
// tolerated as in the autosave.
WorkflowPersistOptions WorkflowPersist::beforeRunOptions() {
    return {false, false, false, false, true};
}

void WorkflowPersist::restartScheduler(const LaunchHooks& hooks) {
    // An empty hook makes this a no-op, so a save works before the scheduler start has been
    // installed.
    if (const auto& start = hooks.startScheduler) {
        start(false, SchedulerService::ImmediateRunPolicy::allDue);
    }
}

// Throws before anything has been changed or written, which is why persistCurrentWorkflow calls it
// first.
WorkflowPersist::Start WorkflowPersist::startingPoint(const WorkflowPersistOptions& options) const {
    const auto workflowID = m_parts.context.workflowStore().state().selectedWorkflowID;
    const auto& loaded = m_parts.loadedData.state().loadedConfiguration;
    // The editors hold the loaded workflow: while a reload has selected
    // another one and not yet loaded it, saving would store one workflow's
    // values under another's id.
    if (!workflowID || !loaded || loaded->workflow.id != *workflowID) {
        throw AppError::configuration("当前没有可保存的工作流。");
    }
    const auto& research = m_parts.research.state();
    // A draft of nothing but spaces counts as empty and does not block the save.
    if (!options.allowPendingResearchTopicDraft && !isBlank(research.researchTopicDraft)) {
        throw AppError::configuration("请先把当前输入的研究方向添加到列表，或清空输入框后再保存。");
    }
    auto topics = ResearchTopicRules::normalizeTopics(research.researchTopics);
    auto summary = ResearchTopicRules::summary(topics, research.researchProfile);
    // The loaded configuration is copied, not referenced: a reload during a later wait may replace
    // the one in the shared state.
    return Start{*loaded, std::move(topics), std::move(summary)};
}

// Repeats the selection test of startingPoint against the id the save began with. An empty
// selection compares unequal to any id, so it is refused without a test of its own.
void WorkflowPersist::checkStillSelected(const std::string& workflowID) const {
    const auto& loaded = m_parts.loadedData.state().loadedConfiguration;
    if (m_parts.context.workflowStore().state().selectedWorkflowID != workflowID || !loaded ||
        loaded->workflow.id != workflowID) {
        throw AppError::configuration("当前没有可保存的工作流。");
    }
}

// Must run before composeWorkflow, which reads both structures back from the research state.
// Skipping it would store them uncorrected.
void WorkflowPersist::publishStoredStructures() {
    // Without a topic no relevance module, the full-text one within the
    // full-text set, and without a model that can analyse abstracts only
    // the abstracts. The editor shows what is stored, even when a later
    // step fails.
    const auto& editing = m_parts.researchEditing;
    const auto& research = m_parts.research.state();
    // Both results are computed before the update below, so they derive from the structures as the
    // editor held them.
    auto abstractStructure = editing.normalizedStructureForResearchTopics(research.reportStructure);
    if (!m_parts.derived.hasRunnableAbstractAnalysisModel()) {
        abstractStructure = ReportStructure::originalAbstractOnly();
    }
    auto fullTextStructure = editing.normalizedFullTextReportStructure(research.fullTextReportStructure);
    m_parts.research.update([&](ResearchState& fields) {
        fields.reportStructure = std::move(abstractStructure);
        fields.fullTextReportStructure = std::move(fullTextStructure);
    });
}

// Topics and summary come from `Start`, as they were when the save began. Name, structures, the
// full-text switch and batch size are read from the editors now, after the waits.
WorkflowRecord WorkflowPersist::composeWorkflow(const Start& start, const FetchSchedule& fetchSchedule,
                                                const DigestScheduleNormalization& digest, Date now) const {
    const auto& editor = m_parts.context.workflowStore().state();
    const auto& research = m_parts.research.state();
    const auto& loaded = start.loaded.workflow;
    WorkflowRecord workflow;
    workflow.id = loaded.id;
    // A blank name keeps the loaded one, so clearing the field cannot store a nameless workflow on
    // that account.
    const auto typedName = trimmed(editor.workflowName);
    workflow.name = typedName.empty() ? loaded.name : typedName;
    // With no listed topics, they are derived from the summary instead. The summary is then
    // rebuilt from the final list, which keeps the two stored fields in step.
    const auto storedTopics = ResearchTopicRules::normalizeTopics(
        start.topics.empty() ? ResearchTopicRules::topics(start.summary) : start.topics);
    workflow.researchTopics = storedTopics;
    workflow.researchProfile = ResearchTopicRules::summary(storedTopics, start.summary);
    workflow.reportStructure = research.reportStructure;
    workflow.fullTextAnalysisEnabled = research.fullTextAnalysisEnabled;
    workflow.fullTextReportStructure = research.fullTextReportStructure;
    workflow.fetchSchedule = fetchSchedule;
    workflow.digestSchedule = digest.schedule;
    // The lower bound is 1: 0 or -3 is stored as 1, while 5 stays 5. No upper bound is applied
    // here.
    workflow.batchSize = std::max<std::int64_t>(editor.batchSize, 1);
    workflow.createdAt = loaded.createdAt;
    workflow.updatedAt = now;
    return workflow;
}

// Contains no wait, so all editor values used here belong to the same moment, the one
// checkStillSelected has just approved.
WorkflowConfiguration WorkflowPersist::composeConfiguration(const Start& start,
                                                            std::vector<LLMProfile> profiles,
                                                            const FetchSchedule& fetchSchedule,
                                                            const DigestScheduleNormalization& digest,
                                                            Date now) const {
    const auto& workflowID = start.loaded.workflow.id;
    auto workflow = composeWorkflow(start, fetchSchedule, digest, now);
    // A copy, so stamping the workflow id and time below does not alter the list in the
    // subscription editor.
    auto sources = m_parts.journals.state().journalSources;
    for (auto& source : sources) {
        source.workflowID = workflowID;
        source.updatedAt = now;
    }
    // Compares the edited sources with the loaded ones. A violation throws here, before the
    // database is touched.
    WorkflowRules::validateSubscriptionConfiguration(sources, start.loaded.journalSources);

    std::vector<OutputConfig> outputs;
    // One record per kind is produced even when the kind is switched off, so its settings survive
    // and later saves find a record to continue.
    for (const auto kind : {OutputKind::pdf, OutputKind::markdown, OutputKind::printer, OutputKind::notion}) {
        outputs.push_back(
            persistedOutput(m_parts.context, m_parts.outputs.state(), start.loaded, kind, workflowID, now));
    }

    auto zotero = m_parts.zotero.state().zoteroSettings;
    // The switch needs a target: on with a blank target is stored as off. Sync likewise needs both
    // the library id and its type. These corrections apply to the copy being stored, not to the
    // editor's state.
    zotero.enabled = zotero.enabled && !isBlank(zotero.targetTreeViewID);
    zotero.syncEnabled =
        zotero.syncEnabled && zotero.syncLibraryID.has_value() && zotero.syncLibraryType.has_value();
    zotero.updatedAt = now;
    return WorkflowConfiguration{std::move(workflow), std::move(sources), std::move(profiles),
                                 std::move(outputs), std::move(zotero)};
}

// Called after the write has succeeded, so a failed save leaves the model editor's list as it was.
// If the chain is now a, b and c was selected, the selection moves to a; with an empty chain it
// becomes none.
void WorkflowPersist::publishSavedProfiles(const WorkflowConfiguration& saved) {
    m_parts.modelEditor.update([&](ModelEditorState& fields) {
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
}

// Starts from a default AppSettings, so a field added to that type must be filled in here too, or
// each save would write its default over the stored value.
AppSettings WorkflowPersist::composeSettings(const std::string& workflowID,
                                             bool markOnboardingCompleted) const {
    const auto& applicationSettings = m_parts.applicationSettings.state();
    AppSettings settings;
    settings.launchAtLogin = applicationSettings.launchAtLoginEnabled;
    // Completion never reverts here: once the loaded settings say completed, a save with the flag
    // false keeps it.
    settings.onboardingCompleted =
        markOnboardingCompleted || m_parts.loadedData.state().loadedAppSettings.onboardingCompleted;
    settings.selectedWorkflowID = workflowID;
    settings.unpaywallEmail = trimmed(applicationSettings.unpaywallEmail);
    return settings;
}

// The returned text is the login item's failure, or nothing when it was set. A failure to write
// the settings is not caught and reaches the caller as an exception.
QCoro::Task<std::optional<std::string>> WorkflowPersist::storeSettings(AppSettings settings) {
    auto store = [database = m_parts.context.services().database, settings,
                  launchAtLogin = m_parts.context.shellServices().launchAtLoginService](
                     std::stop_token) -> std::optional<std::string> {
        database->settings().saveAppSettings(settings);
        // The stored setting keeps the user's choice even when the login
        // item cannot be changed; the failure is reported once the rest of
        // the save is done.
        try {
            launchAtLogin->setEnabled(settings.launchAtLogin);
        } catch (const std::exception& failure) {
            // The text is copied into a string because the exception object does not outlive the
            // handler.
            return std::string(failure.what());
        }
        return std::nullopt;
    };
    co_return co_await m_parts.context.run(std::move(store));
}

QCoro::Task<> WorkflowPersist::persistCurrentWorkflow(WorkflowPersistOptions options) {
    const auto start = startingPoint(options);
    const auto workflowID = start.loaded.workflow.id;
    publishStoredStructures();

    // The chain with the editor's unsaved changes; the selection is checked
    // again after the schedule below has been read.
    auto profiles = co_await m_parts.profileChain.buildLLMProfilesForSave(workflowID);
    // A reference to the live state, so schedule edits made while the model chain was being built
    // are still picked up.
    const auto& editor = m_parts.context.workflowStore().state();
    const auto fetchSchedule =
        m_parts.schedules.makeFetchSchedule(editor.fetchTime, editor.fetchIntervalDays);
    const auto digest = co_await m_parts.schedules.normalizedDigestSchedule(
        editor.digestTime, editor.digestWeekdays, workflowID);
    // A reload may have brought another workflow onto the editors meanwhile.
    checkStillSelected(workflowID);

    // No wait may be placed between the check above and this line, or another workflow's values
    // could be composed under this id.
    const auto saved =
        composeConfiguration(start, std::move(profiles), fetchSchedule, digest, m_parts.context.now());
    // The configuration is captured by copy, since `saved` is needed again after the write to
    // update the model editor and the loaded configuration.
    auto write = [database = m_parts.context.services().database, saved](std::stop_token) {
        database->workflows().saveConfiguration(saved.workflow, saved.journalSources, saved.llmProfiles,
                                                saved.outputConfigs, saved.zoteroSettings);
    };
    co_await m_parts.context.run(std::move(write));
    publishSavedProfiles(saved);

    // The settings are a second write after the configuration. If this one throws, the workflow
    // itself is already stored.
    const auto settings = composeSettings(workflowID, options.markOnboardingCompleted);
    const auto loginItemFailure = co_await storeSettings(settings);
    // Published even when the login item failed, because the settings were stored by then.
    // composeSettings reads the onboarding mark from here on the next save.
    m_parts.loadedData.update([&](LoadedDataState& fields) { fields.loadedAppSettings = settings; });

    if (options.reloadAfterSave) {
        co_await m_parts.reload.reloadState();
    } else {
        // Later saves start from this copy. Without it, an output record or Notion token reference
        // created in this save would be unknown to the next one, which would make new UUIDs for
        // them.
        m_parts.loadedData.update([&](LoadedDataState& fields) { fields.loadedConfiguration = saved; });
    }
    // Comes after both writes, so the restarted scheduler works from the new schedule.
    if (options.restartScheduler) {
        restartScheduler(m_parts.hooks);
    }
    if (options.showSavedMessage) {
        // Clears an error left from earlier. A login item failure is thrown further down and so
        // reaches the banner after this, not before.
        m_parts.context.messages().setErrorBannerMessage(std::nullopt);
        m_parts.context.messages().setStatusBannerMessage(
            digest.adjustmentMessage ? *digest.adjustmentMessage : std::string("设置已保存。"));
    }
    if (options.markOnboardingCompleted) {
        // Reached after the writes and any reload have succeeded, so a failure in those leaves the
        // guide open.
        m_parts.navigation.update([](NavigationState& fields) { fields.onboardingPresented = false; });
    }
    // Everything is stored and applied but the login item; its failure is
    // reported last, so it never cuts the rest of the save short (a guide
    // finished in the database but left open on the screen).
    if (loginItemFailure) {
        throw AppError::configuration(*loginItemFailure);
    }
}

QCoro::Task<> WorkflowPersist::saveCurrentWorkflow(bool markOnboardingCompleted) {
    auto& store = m_parts.context.workflowStore();
    // This save writes the pending edits itself.
    store.cancelWorkflowAutosave();
    // Not raise(): a save asked for while another runs still writes what
    // the editors hold now.
    const auto saving = m_parts.context.mark(store, &WorkflowStoreState::isSaving);
    // The failure is caught as a value, so it can be handed to reportFailure instead of escaping
    // the coroutine.
    const auto saved =
        co_await StateContext::attempt(persistCurrentWorkflow(explicitSaveOptions(markOnboardingCompleted)));
    m_parts.context.reportFailure(saved);
}

QCoro::Task<> WorkflowPersist::deleteUnpaywallEmail() {
    // The field is left untouched while a save runs. No wait lies between this test and the
    // clearing below.
    if (m_parts.context.workflowStore().state().isSaving) {
        co_return;
    }
    // Cleared first because composeSettings takes the address from this state. What follows is a
    // complete explicit save, so a topic typed but not added refuses it as well.
    m_parts.applicationSettings.update(
        [](ApplicationSettingsState& fields) { fields.unpaywallEmail.clear(); });
    co_await saveCurrentWorkflow(false);
}

} // namespace vellicor
