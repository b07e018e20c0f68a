#pragma once

#include "Domain/AppSettings.h"
#include "Domain/DashboardSnapshot.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/PaperBrowserSnapshot.h"
#include "Domain/SharedCredentialRecord.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class AppDatabase;
class ApplicationSettingsConcern;
class JournalCatalogBrowser;
class JournalSubscriptionsConcern;
class LoadedDataConcern;
class ModelEditorConcern;
class ModelProfileChain;
class NavigationConcern;
class OutputsConcern;
class PaperBrowser;
class ReportHistory;
class ResearchConcern;
class ResearchProfileEditing;
class StateContext;
class ThemeDraftsConcern;
class ThemeSubscriptionEditing;
class TopicCatalogConcern;
class TopicTrackingStore;
class ZoteroConcern;
template <class Value>
struct Attempt;

using ReportDeliveries = std::map<std::int64_t, std::vector<DeliveryRecord>>;

// Everything one reload read for the selected workflow, handed to `apply`.
struct ReloadSnapshot {
    AppSettings appSettings;
    WorkflowConfiguration configuration;
    DashboardSnapshot dashboard;
    PaperBrowserSnapshot paperSnapshot;
    ReportDeliveries reportDeliveries;
    std::vector<SharedCredentialRecord> sharedCredentials;
    WorkflowViewPreferences workflowPreferences;
    // False when a paper browser reload started after this one read the
    // filter: the browser's list, counters and saves are then left alone.
    bool paperListIsCurrent = true;
};

// Rebuilds what the screens show from the database: the settings, the
// workflow list and selection, the selected workflow's configuration on the
// editor fields, the dashboard, history (as many pages as were loaded, the
// chosen report kept) and paper browser, then the selected paper's detail.
// The reads run on the state's workers; only publishing runs on the main
// thread. Every reload takes a generation when it starts, and one that is
// overtaken by a newer reload publishes nothing more (its banners neither),
// so older data never replaces newer; the paper list also yields to a newer
// reload of the paper browser. Owned by AppModel; main thread only.
class StateReload {
public:
    // A reload rewrites nearly every concern, then has the editors that
    // follow the loaded workflow and the browsers read their parts again.
    struct Parts {
        StateContext& context;
        NavigationConcern& navigation;
        LoadedDataConcern& loadedData;
        ApplicationSettingsConcern& settings;
        ResearchConcern& research;
        JournalSubscriptionsConcern& journalSubscriptions;
        ThemeDraftsConcern& themeDrafts;
        ModelEditorConcern& modelEditor;
        OutputsConcern& outputs;
        ZoteroConcern& zotero;
        TopicTrackingStore& topicTracking;
        ThemeSubscriptionEditing& themeEditing;
        ModelProfileChain& profileChain;
        ResearchProfileEditing& researchEditing;
        PaperBrowser& paperBrowser;
        ReportHistory& reportHistory;
        JournalCatalogBrowser& journalCatalog;
        TopicCatalogConcern& topicCatalog;
    };

    explicit StateReload(Parts parts)
        : m_parts(parts) {}
    StateReload(const StateReload&) = delete;
    StateReload& operator=(const StateReload&) = delete;

    // Never fails: a storage failure ends the reload with the error banner,
    // keeping what was published before it.
    QCoro::Task<> reloadState();

    // Copies one loaded snapshot onto the published fields, replacing every
    // unsaved editor value. Synchronous.
    void apply(const ReloadSnapshot& snapshot);
    // The same, taking the snapshot's large lists (reports, papers, runs)
    // without copying them; the snapshot is left holding the lists they
    // replaced.
    void applyTaking(ReloadSnapshot& snapshot);

    // `current` when the list holds it, else the first (oldest) workflow,
    // else nothing.
    static std::optional<std::string>
    resolvedSelectedWorkflowID(const std::optional<std::string>& current,
                               const std::vector<WorkflowRecord>& workflows);

    // The deliveries of each report, newest first, read in one statement on
    // the workers; throws the storage failure.
    QCoro::Task<ReportDeliveries> loadReportDeliveries(std::vector<std::int64_t> reportIDs);
    // The same, blocking, for work already on a worker.
    static ReportDeliveries readReportDeliveries(AppDatabase& database,
                                                 const std::vector<std::int64_t>& reportIDs);

    // Raised by every reload when it starts.
    std::uint64_t generation() const { return m_generation; }

    // The paper browser shows at most this many papers after a reload.
    static constexpr int reloadPaperLimit = 300;

private:
    bool isCurrent(std::uint64_t generation) const { return generation == m_generation; }
    // True when the reload ends after this read: it failed (the error
    // banner, unless a newer reload overtook this one) or was overtaken.
    template <class Value>
    bool endsAfter(const Attempt<Value>& read, std::uint64_t generation) const;
    QCoro::Task<> reloadCatalogBrowsers();
    // The steps after the selected workflow's content was read: publish,
    // let the replaced lists go on the workers, then the parts read alone.
    QCoro::Task<> publishContent(ReloadSnapshot snapshot, std::uint64_t generation,
                                 std::uint64_t paperGeneration, std::vector<WorkflowRecord> workflows,
                                 std::optional<std::string> selected);
    QCoro::Task<> finishReload(ReloadSnapshot snapshot);

    void applyWorkflowEditors(const WorkflowRecord& workflow, Date now);
    void applySubscriptions(const WorkflowConfiguration& configuration);
    void applyModelProfiles(const WorkflowConfiguration& configuration,
                            const std::vector<SharedCredentialRecord>& sharedCredentials);
    void applyOutputs(const WorkflowConfiguration& configuration);
    void applyPipeline(ReloadSnapshot& snapshot, Date now);

    Parts m_parts;
    std::uint64_t m_generation = 0;
};

} // namespace vellicor
