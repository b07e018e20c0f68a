#pragma once

#include "Domain/DigestSummary.h"
#include "Domain/JournalSource.h"
#include "Domain/LLMProfile.h"
#include "Domain/ProviderModelOption.h"
#include "Domain/ReportModule.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/WorkflowRules.h"
#include "Domain/ZoteroLibraryTarget.h"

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
class OutputsConcern;
class PipelineStore;
class ResearchConcern;
class ThemeDraftsConcern;
class TopicCatalogConcern;
class TopicTrackingStore;
class WorkflowStore;
class ZoteroConcern;

// The values the screens show and the conditions under which actions are
// offered, computed from the published state on every read: no storage, no
// side effect. Main thread.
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
        const OutputsConcern& outputs;
        const ResearchConcern& research;
        const ThemeDraftsConcern& themeDrafts;
        const TopicCatalogConcern& topicCatalog;
        const TopicTrackingStore& topicTracking;
        const ZoteroConcern& zotero;
    };

    explicit DerivedState(Parts parts)
        : m_parts(parts) {}
    DerivedState(const DerivedState&) = delete;
    DerivedState& operator=(const DerivedState&) = delete;

    // --- Selected workflow and deletion ---
    // The listed workflow with the selected id; nothing without a match.
    std::optional<WorkflowRecord> selectedWorkflow() const;
    bool canDeleteSelectedWorkflow() const;
    // The first reason that holds, in a fixed order; nothing when deletion is open.
    std::optional<std::string> workflowDeletionUnavailableReason() const;

    // --- Run state ---
    // A fetch, digest or retry runs; a Zotero library sync does not count.
    bool isPipelineBusy() const;
    static std::string digestCompletionMessage(const DigestSummary& summary);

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
    bool isReportModuleSelectable(ReportModule module) const;
    bool isFullTextReportModuleSelectable(ReportModule module) const;

    // --- Providers and models ---
    std::vector<ProviderModelOption> availableModels() const;
    bool selectedProviderAllowsAdvancedModelSettings() const;
    std::string providerCredentialStatusText() const;

    // --- Unpaywall contact e-mail ---
    std::string unpaywallEmailSaveStatusText() const;
    bool unpaywallEmailSaveStatusIsSaved() const;
    bool canDeleteUnpaywallEmail() const;

    // --- Subscription routes and the theme editor ---
    std::optional<JournalSource> currentThemeSource() const;
    bool hasMultipleThemeSubscriptions() const;
    bool hasTrackingSubscription() const;
    SubscriptionRouteState subscriptionRouteState() const;
    std::optional<std::string> subscriptionRouteStatusText() const;
    std::string keywordSaveButtonTitle() const;
    std::string selectedThemeTopicHierarchySummary() const;
    bool hasSelectedThemeTopic() const;
    std::string journalCatalogEmptyStateMessage() const;
    std::string topicCatalogEmptyStateMessage() const;

    // --- Zotero and Notion targets ---
    std::optional<ZoteroLibraryTarget> selectedZoteroLibraryTarget() const;
    std::string notionTargetDisplayText() const;

private:
    std::optional<LLMProfile> selectedDisplayProfile(const std::vector<LLMProfile>& profiles) const;
    // True without a selected profile of that purpose.
    bool selectedLLMProfileIsAtEnd(LLMProfilePurpose purpose, bool first) const;

    Parts m_parts;
};

} // namespace vellicor
