/*
 * Turns the dashboard's clicks into calls on the shell, the state, the root frame or the desktop.
 * Each method checks the objects it needs and does nothing when one is absent. Retries and the
 * opening of lists are started without waiting for them, while moves to another section are
 * written straight into the navigation state.
 */
#include "Views/Dashboard/AppModelDashboardOperations.h"

#include "Shell/RootFrame.h"
#include "Shell/ShellOperations.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/RetryOperations.h"

#include <utility>

#include <QUrl>

namespace vellicor {

// The shell and desktop services are shared and kept alive from here; the model and the frame are
// not owned, which is why they are tested before use.
AppModelDashboardOperations::AppModelDashboardOperations(AppModel& model, RootFrame& frame,
                                                         std::shared_ptr<ShellOperations> shell,
                                                         std::shared_ptr<DesktopServices> desktop)
    : m_model(&model)
    , m_frame(&frame)
    , m_shell(std::move(shell))
    , m_desktop(std::move(desktop)) {}

void AppModelDashboardOperations::runFetchNow() {
    // The shell does the work, but the request is also dropped when the model is gone.
    if (m_model && m_shell) {
        m_shell->runFetchNow();
    }
}

void AppModelDashboardOperations::runDigestNow() {
    if (m_model && m_shell) {
        m_shell->runDigestNow();
    }
}

// The retries report their outcome in the banners; the page follows the state.
void AppModelDashboardOperations::retryAnalysisFailures(std::vector<std::int64_t> paperIDs) {
    if (m_model) {
        // The ids are moved into the call, and the returned value is dropped, so nothing here
        // learns how the retry ended.
        auto retrying = m_model->retryOperations().retryAnalysisFailures(std::move(paperIDs));
        static_cast<void>(retrying);
    }
}

void AppModelDashboardOperations::retryFailedDeliveries() {
    if (m_model) {
        auto retrying = m_model->retryOperations().retryFailedDeliveries();
        static_cast<void>(retrying);
    }
}

void AppModelDashboardOperations::retryFailedDelivery(std::int64_t paperID) {
    if (m_model) {
        auto retrying = m_model->retryOperations().retryFailedDelivery(paperID);
        static_cast<void>(retrying);
    }
}

// The page changes at once; the lists follow when the state has read them.
void AppModelDashboardOperations::showPapers(PaperPoolFilter filter) {
    if (m_model) {
        auto opening = m_model->paperBrowser().showPapers(filter);
        static_cast<void>(opening);
    }
}

void AppModelDashboardOperations::showReports(ReportDeliveryFilter filter,
                                              std::optional<std::int64_t> reportID) {
    if (m_model) {
        // An absent `reportID` is passed on as it is, leaving only the filter to decide what is
        // opened.
        auto opening = m_model->reportHistory().showReports(filter, reportID);
        static_cast<void>(opening);
    }
}

void AppModelDashboardOperations::showRunHistory() {
    if (!m_model) {
        return;
    }
    // The tab is set before the section, so the history page already has the runs tab chosen when
    // it comes up. In the opposite order it could first appear with the tab used last.
    m_model->pipelineStore().updateInPlace(
        [](PipelineStoreState& state) { return replaceIfChanged(state.historyTab, ReportHistoryTab::runs); });
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::history; });
}

void AppModelDashboardOperations::showSubscriptions() {
    if (m_model) {
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::journals; });
    }
}

void AppModelDashboardOperations::editSchedule() {
    // A schedule needs a selected workflow to belong to; without one the editor stays closed.
    if (m_frame && m_frame->hasSelectedWorkflow()) {
        m_frame->setScheduleEditorPresented(true);
    }
}

void AppModelDashboardOperations::openReportPDF(const QString& path) {
    // Only a stored file is opened here, never an address taken from a report.
    if (m_desktop && !path.trimmed().isEmpty()) {
        // `fromLocalFile` takes the text as a path and not as an address. A name such as "report
        // #3.pdf" stays whole, where parsing it as a URL would cut it at the "#". Trimming serves
        // only the test for blank text; the path itself is used unchanged.
        m_desktop->openURL(QUrl::fromLocalFile(path));
    }
}

} // namespace vellicor
