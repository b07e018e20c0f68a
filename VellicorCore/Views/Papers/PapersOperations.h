#pragma once

#include "Domain/PaperBrowserColumn.h"
#include "Domain/PaperPoolFilter.h"

#include <cstdint>
#include <string>

#include <QString>
#include <QUrl>

namespace vellicor {

// What the paper database page asks of the application state and the
// desktop. Each call returns at once; its outcome reaches the user through
// the state's banners and published values. Tests answer with a recording
// fake. Main thread only.
class PapersOperations {
public:
    virtual ~PapersOperations() = default;

    // Chooses a filter: the first page of rows, then a reload.
    virtual void choosePaperFilter(PaperPoolFilter filter) = 0;
    // Keeps the typed search text (the list follows on `reloadPaperBrowser`).
    virtual void setPaperSearchText(const std::string& text) = 0;
    // One more page of rows, then a reload.
    virtual void loadMorePapers() = 0;
    virtual void reloadPaperBrowser() = 0;
    virtual void selectPaper(std::int64_t paperID) = 0;
    virtual void togglePaperBrowserColumn(PaperBrowserColumn column) = 0;

    virtual void retryAnalysis(std::int64_t paperID) = 0;
    virtual void retryFailedDelivery(std::int64_t paperID) = 0;
    virtual void downloadFromUnpaywall(std::int64_t paperID) = 0;
    virtual void showReportInHistory(std::int64_t reportID) = 0;
    // Opens a stored file (a cached or a report PDF) in its default application.
    virtual void openLocalFile(const QString& path) = 0;
    // Opens an http or https address in the browser.
    virtual void openWebAddress(const QUrl& url) = 0;

    virtual void savePaperToZotero(std::int64_t paperID) = 0;
    virtual void setZoteroLibrarySyncEnabled(bool enabled) = 0;
    virtual void presentZoteroLibraryPicker() = 0;
    virtual void runZoteroLibrarySyncNow() = 0;
    virtual void setZoteroAPIKeyDraft(const std::string& draft) = 0;
    virtual void updateZoteroCredential() = 0;
    virtual void clearZoteroCredential() = 0;
};

} // namespace vellicor
