#pragma once

#include "Domain/ReportDeliveryFilter.h"
#include "Domain/ReportHistoryTab.h"

#include <cstdint>

#include <QString>
#include <QUrl>

namespace vellicor {

// What the history page asks of the application state and the desktop.
// Each call returns at once; a load goes on in the state and its outcome
// reaches the page through the state's published values. Tests answer with
// a recording fake. Main thread only.
class HistoryOperations {
public:
    virtual ~HistoryOperations() = default;

    // Loads the selected workflow's report history (one page more when `more`).
    virtual void loadReportHistory(bool more) = 0;
    virtual void selectTab(ReportHistoryTab tab) = 0;
    // Sets the filter and keeps the chosen report only while the filter shows it.
    virtual void selectFilter(ReportDeliveryFilter filter) = 0;
    virtual void selectReport(std::int64_t reportID) = 0;
    // Opens a stored report PDF in its default application.
    virtual void openReportPDF(const QString& path) = 0;
    // Hands a web address clicked in a report to the desktop's browser.
    virtual void openWebLink(const QUrl& url) = 0;
};

} // namespace vellicor
