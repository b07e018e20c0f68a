#pragma once

#include "Views/Dashboard/DashboardOperations.h"

#include <memory>

#include <QPointer>

namespace vellicor {

class AppModel;
class DesktopServices;
class RootFrame;
class ShellOperations;

// The dashboard's operations on the live application state and window.
// The run buttons go through the shell's run actions; the filtered page
// openings through the state's paper browser and report history; the
// retries through the state's retry operations; navigation, the run-plan
// sheet and opening a PDF are done here.
// Does nothing once the state or the frame is gone. Main thread only.
class AppModelDashboardOperations final : public DashboardOperations {
public:
    AppModelDashboardOperations(AppModel& model, RootFrame& frame, std::shared_ptr<ShellOperations> shell,
                                std::shared_ptr<DesktopServices> desktop);

    void runFetchNow() override;
    void runDigestNow() override;
    void retryAnalysisFailures(std::vector<std::int64_t> paperIDs) override;
    void retryFailedDeliveries() override;
    void retryFailedDelivery(std::int64_t paperID) override;
    void showPapers(PaperPoolFilter filter) override;
    void showReports(ReportDeliveryFilter filter, std::optional<std::int64_t> reportID) override;
    void showRunHistory() override;
    void showSubscriptions() override;
    void editSchedule() override;
    void openReportPDF(const QString& path) override;

private:
    QPointer<AppModel> m_model;
    QPointer<RootFrame> m_frame;
    std::shared_ptr<ShellOperations> m_shell;
    std::shared_ptr<DesktopServices> m_desktop;
};

} // namespace vellicor
