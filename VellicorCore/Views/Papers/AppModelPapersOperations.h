#pragma once

#include "Views/Papers/PapersOperations.h"

#include <memory>

#include <QPointer>

namespace vellicor {

class AppModel;
class DesktopServices;

// The paper database page's operations on the live application state. The
// filter, search text, page size and selection go into the state's
// PipelineStore and its paper browser reloads; columns go through the
// state's folder actions; files and web addresses open through the desktop
// services; the single-paper retries and the Unpaywall download go through
// the state's retry operations. The state does not offer the Zotero
// operations yet: until it does, `savePaperToZotero`, `setZoteroLibrarySyncEnabled`,
// `presentZoteroLibraryPicker`, `runZoteroLibrarySyncNow`,
// `updateZoteroCredential` and `clearZoteroCredential` start nothing.
// Does nothing once the state is gone. Main thread only.
class AppModelPapersOperations final : public PapersOperations {
public:
    AppModelPapersOperations(AppModel& model, std::shared_ptr<DesktopServices> desktop);

    void choosePaperFilter(PaperPoolFilter filter) override;
    void setPaperSearchText(const std::string& text) override;
    void loadMorePapers() override;
    void reloadPaperBrowser() override;
    void selectPaper(std::int64_t paperID) override;
    void togglePaperBrowserColumn(PaperBrowserColumn column) override;
    void retryAnalysis(std::int64_t paperID) override;
    void retryFailedDelivery(std::int64_t paperID) override;
    void downloadFromUnpaywall(std::int64_t paperID) override;
    void showReportInHistory(std::int64_t reportID) override;
    void openLocalFile(const QString& path) override;
    void openWebAddress(const QUrl& url) override;
    void savePaperToZotero(std::int64_t paperID) override;
    void setZoteroLibrarySyncEnabled(bool enabled) override;
    void presentZoteroLibraryPicker() override;
    void runZoteroLibrarySyncNow() override;
    void setZoteroAPIKeyDraft(const std::string& draft) override;
    void updateZoteroCredential() override;
    void clearZoteroCredential() override;

    // Rows added by one press of "加载更多".
    static constexpr std::int64_t pageStep = 300;

private:
    QPointer<AppModel> m_model;
    std::shared_ptr<DesktopServices> m_desktop;
};

} // namespace vellicor
