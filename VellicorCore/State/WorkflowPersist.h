#pragma once

#include "Domain/AppSettings.h"
#include "Domain/FetchSchedule.h"
#include "Domain/WorkflowConfiguration.h"

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class ApplicationSettingsConcern;
class JournalSubscriptionsConcern;
class LoadedDataConcern;
class ModelEditorConcern;
class ModelProfileChain;
class NavigationConcern;
class OutputsConcern;
class ResearchConcern;
class ResearchProfileEditing;
class DerivedState;
class ScheduleEditorValues;
class StateContext;
class StateReload;
class ZoteroConcern;
struct DigestScheduleNormalization;
struct LaunchHooks;

// How a save of the selected workflow goes on after writing it.
struct WorkflowPersistOptions {
    // The settings record onboarding as completed and the first-run guide closes.
    bool markOnboardingCompleted = false;
    // The whole state is read again afterwards; otherwise only the loaded
    // configuration is replaced by what was written.
    bool reloadAfterSave = false;
    bool restartScheduler = false;
    // The error banner is cleared and "设置已保存。" (or the moved report time) shown.
    bool showSavedMessage = false;
    // A research topic typed but not added does not stop the save; it is ignored.
    bool allowPendingResearchTopicDraft = false;

    bool operator==(const WorkflowPersistOptions&) const = default;
};

// Turns the editors of the selected workflow into its stored configuration:
// every editor is read, checked and normalised, the whole configuration is
// written in one transaction and the settings after it. Owned by AppModel;
// main thread only.
class WorkflowPersist {
public:
    struct Parts {
        StateContext& context;
        LoadedDataConcern& loadedData;
        ResearchConcern& research;
        ModelEditorConcern& modelEditor;
        NavigationConcern& navigation;
        const JournalSubscriptionsConcern& journals;
        const OutputsConcern& outputs;
        const ZoteroConcern& zotero;
        ApplicationSettingsConcern& applicationSettings;
        const ResearchProfileEditing& researchEditing;
        const DerivedState& derived;
        ModelProfileChain& profileChain;
        ScheduleEditorValues& schedules;
        StateReload& reload;
        const LaunchHooks& hooks;
    };

    explicit WorkflowPersist(Parts parts)
        : m_parts(parts) {}
    WorkflowPersist(const WorkflowPersist&) = delete;
    WorkflowPersist& operator=(const WorkflowPersist&) = delete;

    // Writes the editors' values under the selected workflow's id. Throws
    // AppError::configuration "当前没有可保存的工作流。" when nothing is
    // selected, nothing is loaded or the loaded configuration belongs to
    // another workflow (nothing is written then), the draft message when a
    // typed research topic was not added and the options do not allow it,
    // and passes on the subscription rules' and the database's failures.
    // When the login item cannot be changed, the rest is still saved (the
    // stored setting keeps the choice) and the login item's failure is
    // thrown at the end. Sets no banner beyond the saved message; the editors keep every value
    // typed. The report structures and a moved report time stay corrected
    // in the editors even when a later step fails.
    QCoro::Task<> persistCurrentWorkflow(WorkflowPersistOptions options);

    // The explicit save: takes the pending autosave away (this save writes
    // everything), saves with reload, scheduler restart and the saved
    // message, and reports a failure as the error message. Never throws.
    QCoro::Task<> saveCurrentWorkflow(bool markOnboardingCompleted);

    // Empties the Unpaywall contact e-mail and saves the workflow at once,
    // as saveCurrentWorkflow without completing the guide. Nothing while a
    // save runs.
    QCoro::Task<> deleteUnpaywallEmail();

    // The options of each caller.
    static WorkflowPersistOptions explicitSaveOptions(bool markOnboardingCompleted);
    static WorkflowPersistOptions autosaveOptions();
    static WorkflowPersistOptions beforeRunOptions();

    // Restarts the minute scheduler on the stored workflows, without an
    // immediate run, when the run control has installed it.
    static void restartScheduler(const LaunchHooks& hooks);

private:
    // What a save starts from, taken before its first wait: the loaded
    // configuration of the selected workflow and the topics as typed.
    struct Start {
        WorkflowConfiguration loaded;
        std::vector<std::string> topics;
        std::string summary;
    };
    // Throws "当前没有可保存的工作流。" unless the editors hold the
    // selected workflow, or the draft refusal when a typed topic is pending.
    Start startingPoint(const WorkflowPersistOptions& options) const;
    void checkStillSelected(const std::string& workflowID) const;
    // The report structures as they will be stored, shown in the editors.
    void publishStoredStructures();
    // The whole configuration the editors describe, checked by the
    // subscription rules.
    WorkflowConfiguration composeConfiguration(const Start& start, std::vector<LLMProfile> profiles,
                                               const FetchSchedule& fetchSchedule,
                                               const DigestScheduleNormalization& digest, Date now) const;
    WorkflowRecord composeWorkflow(const Start& start, const FetchSchedule& fetchSchedule,
                                   const DigestScheduleNormalization& digest, Date now) const;
    // The written chain in the model editor, keeping its selection when it
    // is still there.
    void publishSavedProfiles(const WorkflowConfiguration& saved);
    AppSettings composeSettings(const std::string& workflowID, bool markOnboardingCompleted) const;
    // Writes the settings, then the login item; the login item's failure.
    QCoro::Task<std::optional<std::string>> storeSettings(AppSettings settings);

    Parts m_parts;
};

} // namespace vellicor
