/*
 * Passes the paper page's requests on to the application model and the desktop services. The
 * filter, page size and selection are written to the pipeline store first and the matching reload
 * is started after, so that it starts from the new values. Longer work is started in the part of
 * the model responsible for it and its handle is dropped, so callers get no result here. Requests
 * to the model check the guarded pointer first and do nothing once the model is deleted.
 */
#include "Views/Papers/AppModelPapersOperations.h"

#include "Domain/ReportDeliveryFilter.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "State/FolderActions.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/RetryOperations.h"
#include "State/StoredCredentials.h"
#include "State/ZoteroLibraryChoice.h"
#include "State/ZoteroPaperSave.h"
#include "Views/Outputs/ZoteroLibraryPickerSheet.h"

#include <QApplication>

namespace vellicor {

// The model is watched, not owned; the desktop services are shared, so they live at least as long
// as this object.
AppModelPapersOperations::AppModelPapersOperations(AppModel& model, std::shared_ptr<DesktopServices> desktop)
    : m_model(&model)
    , m_desktop(std::move(desktop)) {}

// A new filter starts again at the first page, so a limit raised by loadMorePapers() is not
// carried over. The reload runs even when the same filter is chosen again.
void AppModelPapersOperations::choosePaperFilter(PaperPoolFilter filter) {
    if (!m_model) {
        return;
    }
    m_model->pipelineStore().updateInPlace([filter](PipelineStoreState& state) {
        const bool changed = replaceIfChanged(state.paperFilter, filter);
        // The second replacement stands left of `||` on purpose of order: the other way round, a
        // changed filter would cut the expression short and leave the old limit in place.
        return replaceIfChanged(state.paperLimit, PaperBrowser::firstPageLimit) || changed;
    });
    reloadPaperBrowser();
}

// Stores the text without starting a reload, unlike a change of filter.
void AppModelPapersOperations::setPaperSearchText(const std::string& text) {
    if (m_model) {
        m_model->pipelineStore().updateInPlace(
            [&text](PipelineStoreState& state) { return replaceIfChanged(state.paperSearchText, text); });
    }
}

void AppModelPapersOperations::loadMorePapers() {
    if (!m_model) {
        return;
    }
    m_model->pipelineStore().updateInPlace([](PipelineStoreState& state) {
        // Raises the limit of the one list instead of asking for a separate page: a limit of 600
        // becomes 900. The step is not zero, so this always reports a change.
        state.paperLimit += pageStep;
        return true;
    });
    reloadPaperBrowser();
}

// The reload runs on; its list is published only while it is the latest.
void AppModelPapersOperations::reloadPaperBrowser() {
    if (m_model) {
        // The named handle and the cast to void make the dropped result explicit; the calls below
        // that start work follow the same form.
        auto reload = m_model->paperBrowser().reloadPaperBrowser();
        static_cast<void>(reload);
    }
}

void AppModelPapersOperations::selectPaper(std::int64_t paperID) {
    if (!m_model) {
        return;
    }
    m_model->pipelineStore().updateInPlace(
        [paperID](PipelineStoreState& state) { return replaceIfChanged(state.selectedPaperID, paperID); });
    // Runs even when the paper was already selected, so a second click loads its detail again.
    auto reload = m_model->paperBrowser().reloadSelectedPaperDetail();
    static_cast<void>(reload);
}

void AppModelPapersOperations::togglePaperBrowserColumn(PaperBrowserColumn column) {
    if (m_model) {
        m_model->folderActions().togglePaperBrowserColumn(column);
    }
}

// The retries report through the state's banners and busy marks.
void AppModelPapersOperations::retryAnalysis(std::int64_t paperID) {
    if (m_model) {
        // The operation takes several papers; this passes a collection of one.
        auto retrying = m_model->retryOperations().retryAnalysisFailures({paperID});
        static_cast<void>(retrying);
    }
}

void AppModelPapersOperations::retryFailedDelivery(std::int64_t paperID) {
    if (m_model) {
        auto retrying = m_model->retryOperations().retryFailedDelivery(paperID);
        static_cast<void>(retrying);
    }
}

void AppModelPapersOperations::downloadFromUnpaywall(std::int64_t paperID) {
    if (m_model) {
        auto downloading = m_model->retryOperations().downloadFromUnpaywall(paperID);
        static_cast<void>(downloading);
    }
}

void AppModelPapersOperations::showReportInHistory(std::int64_t reportID) {
    if (m_model) {
        // Passes the `all` filter along with the report instead of keeping one chosen earlier.
        auto opening = m_model->reportHistory().showReports(ReportDeliveryFilter::all, reportID);
        static_cast<void>(opening);
    }
}

void AppModelPapersOperations::openLocalFile(const QString& path) {
    if (m_desktop && !path.isEmpty()) {
        // fromLocalFile() takes the text as a path, so a `#` or a space in a file name stays part
        // of the name and is not read as URL syntax.
        m_desktop->openURL(QUrl::fromLocalFile(path));
    }
}

// Only web addresses reach the browser; a paper's stored address could
// otherwise name a local program or another scheme handler.
void AppModelPapersOperations::openWebAddress(const QUrl& url) {
    // An address without a scheme yields an empty one and is dropped, as are file and mailto
    // addresses.
    const auto scheme = url.scheme().toLower();
    if (m_desktop && url.isValid() && (scheme == u"http" || scheme == u"https")) {
        m_desktop->openURL(url);
    }
}

void AppModelPapersOperations::savePaperToZotero(std::int64_t paperID) {
    if (m_model) {
        auto saving = m_model->zoteroPaperSave().savePaperToZotero(paperID);
        static_cast<void>(saving);
    }
}

void AppModelPapersOperations::setZoteroLibrarySyncEnabled(bool enabled) {
    if (m_model) {
        auto switching = m_model->zoteroLibraryChoice().setZoteroLibrarySyncEnabled(enabled);
        static_cast<void>(switching);
    }
}

// The picker opens over the window the request came from (the Zotero sheet).
void AppModelPapersOperations::presentZoteroLibraryPicker() {
    if (m_model) {
        // The namespace must be written out: inside the class the bare name means this method,
        // which takes no arguments. With no active window the picker opens without a parent.
        vellicor::presentZoteroLibraryPicker({m_model->zoteroLibraryChoice(), m_model->zotero()},
                                             QApplication::activeWindow());
    }
}

void AppModelPapersOperations::runZoteroLibrarySyncNow() {
    if (m_model) {
        auto syncing = m_model->zoteroLibraryChoice().runZoteroLibrarySyncNow();
        static_cast<void>(syncing);
    }
}

void AppModelPapersOperations::setZoteroAPIKeyDraft(const std::string& draft) {
    if (m_model) {
        // The draft only rests in the state; saving is a separate request,
        // updateZoteroCredential(), which is given no text of its own.
        m_model->zotero().update([&draft](ZoteroState& state) { state.zoteroAPIKeyDraft = draft; });
    }
}

void AppModelPapersOperations::updateZoteroCredential() {
    if (m_model) {
        auto saving = m_model->storedCredentials().updateZoteroCredential();
        static_cast<void>(saving);
    }
}

void AppModelPapersOperations::clearZoteroCredential() {
    if (m_model) {
        auto clearing = m_model->storedCredentials().clearZoteroCredential();
        static_cast<void>(clearing);
    }
}

} // namespace vellicor
