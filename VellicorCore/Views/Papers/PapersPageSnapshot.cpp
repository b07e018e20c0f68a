/*
 * Copies what the page needs out of the pipeline store, the startup state, the Zotero state and
 * the model editor into one value. The paper list goes over as a shared pointer, while the Zotero
 * status line and the time zone come from the caller and not from the model. The value is filled
 * once and does not follow later changes, so a new one has to be taken to see them.
 */
#include "Views/Papers/PapersPageSnapshot.h"

#include "Domain/SharedCredentialKind.h"
#include "State/AppModel.h"

namespace vellicor {

PapersPageSnapshot PapersPageSnapshot::of(AppModel& model,
                                          std::optional<InlineStatusMessage> inlineZoteroStatus,
                                          const QTimeZone& zone) {
    PapersPageSnapshot snapshot;
    const auto& pipeline = model.pipelineStore().state();
    snapshot.paperFilter = pipeline.paperFilter;
    snapshot.paperSearchText = pipeline.paperSearchText;
    snapshot.paperLimit = pipeline.paperLimit;
    snapshot.papers = pipeline.paperBrowserPapers.shared();
    snapshot.stats = pipeline.paperBrowserStats;
    snapshot.visibleColumns = pipeline.visiblePaperColumns;
    snapshot.selectedPaperID = pipeline.selectedPaperID;
    // A null result leaves the field empty. Otherwise the record is copied, so the detail does not
    // depend on a pointer into the state.
    if (const auto* paper = pipeline.selectedPaper()) {
        snapshot.selectedPaper = *paper;
    }
    snapshot.selectedPaperReports = pipeline.selectedPaperReports;
    snapshot.selectedPaperDeliveriesByReportID = pipeline.selectedPaperDeliveriesByReportID;
    snapshot.selectedPaperZoteroSaveRecord = pipeline.selectedPaperZoteroSaveRecord;
    snapshot.zoteroSaveRecordsByPaperID = pipeline.zoteroSaveRecordsByPaperID;
    snapshot.zoteroSavingPaperIDs = pipeline.zoteroSavingPaperIDs;
    snapshot.retryingFullTextPaperIDs = pipeline.retryingFullTextPaperIDs;
    snapshot.isSyncingZoteroLibrary = pipeline.isSyncingZoteroLibrary;
    snapshot.isPipelineBusy = pipeline.isPipelineBusy();
    snapshot.isBootstrappingApp = model.startup().state().isBootstrappingApp;

    snapshot.inlineZoteroStatus = std::move(inlineZoteroStatus);
    const auto& zotero = model.zotero().state();
    snapshot.zoteroSyncEnabled = zotero.zoteroSettings.syncEnabled;
    snapshot.selectedZoteroLibraryTarget = zotero.selectedZoteroLibraryTarget();
    snapshot.isLoadingZoteroLibraries = zotero.isLoadingZoteroLibraries;
    snapshot.zoteroAPIKeyDraft = zotero.zoteroAPIKeyDraft;
    // Only whether a key is configured is recorded here, not the stored key. The draft above is
    // the text held in the Zotero state.
    snapshot.isZoteroAPIKeyConfigured =
        model.modelEditor().state().configuredCredentialKinds.contains(SharedCredentialKind::zoteroAPIKey());
    snapshot.timeZone = zone;
    return snapshot;
}

} // namespace vellicor
