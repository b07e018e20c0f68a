#pragma once

#include "Views/History/HistoryOperations.h"

#include <memory>

#include <QPointer>

namespace vellicor {

class AppModel;
class DesktopServices;

// The history page's operations on the live application state and the
// desktop. Loads go through the state's report history; the tab, filter and
// choice are written to the pipeline store. Does nothing once the state is
// gone. Main thread only.
class AppModelHistoryOperations final : public HistoryOperations {
public:
    AppModelHistoryOperations(AppModel& model, std::shared_ptr<DesktopServices> desktop);

    void loadReportHistory(bool more) override;
    void selectTab(ReportHistoryTab tab) override;
    void selectFilter(ReportDeliveryFilter filter) override;
    void selectReport(std::int64_t reportID) override;
    void openReportPDF(const QString& path) override;
    void openWebLink(const QUrl& url) override;

private:
    // Reads the chosen report whole into the state; the list holds headings.
    void openSelectedReport();

    QPointer<AppModel> m_model;
    std::shared_ptr<DesktopServices> m_desktop;
};

} // namespace vellicor
