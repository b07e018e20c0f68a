#include "Views/History/AppModelHistoryOperations.h"

#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "State/PipelineStore.h"
#include "State/ReportHistory.h"
#include "Views/History/HistoryPresenter.h"

#include <vector>

namespace vellicor {

AppModelHistoryOperations::AppModelHistoryOperations(AppModel& model,
                                                     std::shared_ptr<DesktopServices> desktop)
    : m_model(&model)
    , m_desktop(std::move(desktop)) {}

void AppModelHistoryOperations::loadReportHistory(bool more) {
    if (m_model) {
        // Not tied to the page: a load once started runs to its end.
        auto loading = m_model->reportHistory().loadReportHistory(more);
        static_cast<void>(loading);
    }
}

void AppModelHistoryOperations::selectTab(ReportHistoryTab tab) {
    if (m_model) {
        m_model->pipelineStore().updateInPlace(
            [tab](PipelineStoreState& state) { return replaceIfChanged(state.historyTab, tab); });
    }
}

void AppModelHistoryOperations::selectFilter(ReportDeliveryFilter filter) {
    if (!m_model) {
        return;
    }
    const bool changed = m_model->pipelineStore().updateInPlace([filter](PipelineStoreState& state) {
        if (state.reportFilter == filter) {
            return false;
        }
        state.reportFilter = filter;
        std::vector<std::int64_t> shown;
        for (const auto* report : state.filteredReports()) {
            shown.push_back(report->id);
        }
        state.selectedReportID = HistoryPresenter::selectionAfterFilterChange(shown, state.selectedReportID);
        return true;
    });
    if (changed) {
        openSelectedReport();
    }
}

void AppModelHistoryOperations::selectReport(std::int64_t reportID) {
    if (m_model) {
        const bool changed = m_model->pipelineStore().updateInPlace([reportID](PipelineStoreState& state) {
            return replaceIfChanged(state.selectedReportID, reportID);
        });
        if (changed) {
            openSelectedReport();
        }
    }
}

void AppModelHistoryOperations::openSelectedReport() {
    // Not tied to the page either; a newer choice makes an older read publish nothing.
    auto opening = m_model->reportHistory().openSelectedReport();
    static_cast<void>(opening);
}

void AppModelHistoryOperations::openReportPDF(const QString& path) {
    // A report without a stored PDF opens nothing and says nothing.
    if (m_desktop && !path.trimmed().isEmpty()) {
        m_desktop->openURL(QUrl::fromLocalFile(path));
    }
}

void AppModelHistoryOperations::openWebLink(const QUrl& url) {
    // Only web addresses leave a report; mail, file and other schemes do nothing.
    const auto scheme = url.scheme().toLower();
    if (m_desktop && url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        m_desktop->openURL(url);
    }
}

} // namespace vellicor
