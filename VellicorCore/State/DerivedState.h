#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/ProviderModelOption.h"
#include "Domain/ReportModule.h"
#include "Domain/WorkflowRules.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class ApplicationSettingsConcern;
class JournalSubscriptionsConcern;
class LoadedDataConcern;
class ModelEditorConcern;
class ModelLibraryConcern;
class ModelProfileChain;
class PipelineStore;
class ResearchConcern;
class TopicTrackingStore;
class WorkflowStore;

// The values the screens show and the conditions under which actions are
// offered that read more than one concern, computed from the published state
// on every read: no storage, no side effect. A value of one concern's fields
// is a member of that fields struct (`WorkflowStoreState::selectedWorkflow()`,
// `JournalSubscriptionsState::currentThemeSource()`, ...). Main thread.
class DerivedState {
public:
    // What the values are computed from; read only.
    struct Parts {
        const WorkflowStore& workflows;
        const PipelineStore& pipeline;
        const ApplicationSettingsConcern& applicationSettings;
        const JournalSubscriptionsConcern& journalSubscriptions;
        const LoadedDataConcern& loadedData;
        const ModelEditorConcern& modelEditor;
        const ModelLibraryConcern& modelLibrary;
        const ModelProfileChain& modelProfileChain;
        const ResearchConcern& research;
        const TopicTrackingStore& topicTracking;
    };

    explicit DerivedState(Parts parts)
        : m_parts(parts) {}
    DerivedState(const DerivedState&) = delete;
    DerivedState& operator=(const DerivedState&) = delete;

    // --- Deleting the selected workflow ---
    bool canDeleteSelectedWorkflow() const;
    // The first reason that holds, in a fixed order; nothing when deletion is open.
    std::optional<std::string> workflowDeletionUnavailableReason() const;

    // --- Model profiles ---
    // The selected workflow's chain in the editor; empty without a selection.
    std::vector<LLMProfile> llmProfilesForDisplay() const;
    std::vector<LLMProfile> abstractLLMProfilesForDisplay() const;
    std::vector<LLMProfile> fullTextLLMProfilesForDisplay() const;
    std::string selectedLLMProfileSettingsDescription() const;
    bool selectedLLMProfileMatchesPurpose(LLMProfilePurpose purpose) const;
    bool selectedLLMProfileIsFirst(LLMProfilePurpose purpose) const;
    bool selectedLLMProfileIsLast(LLMProfilePurpose purpose) const;
    // An enabled abstract profile whose provider needs no key or has one stored.
    bool hasRunnableAbstractAnalysisModel() const;
    // A runnable abstract model and, for the relevance module, a research topic.
    bool isReportModuleSelectable(ReportModule module) const;

    // --- Providers and models ---
    std::vector<ProviderModelOption> availableModels() const;
    std::string providerCredentialStatusText() const;

    // --- Unpaywall contact e-mail ---
    std::string unpaywallEmailSaveStatusText() const;
    bool unpaywallEmailSaveStatusIsSaved() const;
    bool canDeleteUnpaywallEmail() const;

    // --- Subscription routes ---
    bool hasTrackingSubscription() const;
    SubscriptionRouteState subscriptionRouteState() const;
    std::optional<std::string> subscriptionRouteStatusText() const;

private:
    std::optional<LLMProfile> selectedDisplayProfile(const std::vector<LLMProfile>& profiles) const;
    // True without a selected profile of that purpose.
    bool selectedLLMProfileIsAtEnd(LLMProfilePurpose purpose, bool first) const;

    Parts m_parts;
};

} // namespace vellicor
