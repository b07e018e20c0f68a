#pragma once

#include "Domain/PaperRecord.h"
#include "Domain/SharedCredentialKind.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "State/ModelEditorState.h"
#include "State/PipelineStoreState.h"
#include "State/StartupState.h"
#include "State/ZoteroState.h"
#include "Views/Papers/PapersPresenter.h"

#include <optional>
#include <utility>
#include <vector>

#include <QTimeZone>

namespace vellicor::test {

// What the paper database page reads, as the concerns' own fields: the
// launch finished, dates in Shanghai, nothing listed until `list`.
struct PapersTestState {
    PipelineStoreState pipeline;
    StartupState startup{.isBootstrappingApp = false};
    ZoteroState zotero;
    ModelEditorState modelEditor;
    std::optional<InlineStatusMessage> inlineZoteroStatus;
    QTimeZone zone = QTimeZone("Asia/Shanghai");

    PapersInputs inputs() const { return {pipeline, startup, zotero, modelEditor}; }
    PapersPageView present() const { return PapersPresenter::present(inputs(), inlineZoteroStatus, zone); }

    // Lists `papers`, the first one chosen.
    void list(std::vector<PaperRecord> papers) {
        pipeline.selectedPaperID.reset();
        if (!papers.empty()) {
            pipeline.selectedPaperID = papers.front().id;
        }
        pipeline.paperBrowserPapers = std::move(papers);
    }

    // The workflow syncs into `target`, as the library picker offered it.
    void syncInto(const ZoteroLibraryTarget& target) {
        auto& settings = zotero.zoteroSettings;
        settings.syncLibraryType = target.type;
        settings.syncLibraryID = target.libraryID;
        settings.syncLibraryName = target.name;
        settings.syncCollectionKey = target.collectionKey;
        settings.syncCollectionPath = target.collectionPath;
        zotero.zoteroAvailableLibraries = {target};
    }

    void storeZoteroKey(bool stored) {
        if (stored) {
            modelEditor.configuredCredentialKinds.insert(SharedCredentialKind::zoteroAPIKey());
        } else {
            modelEditor.configuredCredentialKinds.erase(SharedCredentialKind::zoteroAPIKey());
        }
    }
};

} // namespace vellicor::test
