#pragma once

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/ReportDeliveryFilter.h"
#include "Domain/ReportHistoryTab.h"
#include "Domain/RunRecord.h"
#include "State/ReportDeliveryState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTimeZone>

namespace vellicor {

class AppModel;

// One listed report as the history's list shows it: no texts, its delivery
// state worked out by the state.
struct HistoryReportSummary {
    std::int64_t id = 0;
    std::string title;
    Date createdAt{};
    ReportDeliveryState deliveryState = ReportDeliveryState::generated;

    bool operator==(const HistoryReportSummary&) const = default;
};

// What the history page reads of the application state, copied into one
// plain value so its rules are worked out and tested without a live state.
// Only the selected report keeps its page text and its deliveries.
struct HistoryPageSnapshot {
    std::optional<std::string> selectedWorkflowID;
    ReportHistoryTab historyTab = ReportHistoryTab::reports;
    ReportDeliveryFilter reportFilter = ReportDeliveryFilter::all;
    std::optional<std::int64_t> selectedReportID;
    // Every loaded report, newest first, and those the filter keeps.
    std::int64_t loadedReportCount = 0;
    std::vector<HistoryReportSummary> filteredReports;
    std::int64_t totalReports = 0;
    bool isLoadingHistory = false;
    // The report the reader shows (the state's `selectedReport`), whole.
    std::optional<DailyReport> selectedReport;
    ReportDeliveryState selectedReportDeliveryState = ReportDeliveryState::generated;
    std::vector<DeliveryRecord> selectedReportDeliveries;
    std::vector<RunRecord> recentRuns;
    std::map<std::int64_t, std::vector<DigestPaperJobRecord>> digestJobsByRunID;
    // How many model requests each job made.
    std::map<std::int64_t, std::int64_t> attemptCountsByJobID;
    // Dates are shown in this zone.
    QTimeZone timeZone = QTimeZone::utc();

    // What `model` publishes now, shown in `zone`.
    static HistoryPageSnapshot of(AppModel& model, const QTimeZone& zone = QTimeZone::systemTimeZone());

    bool operator==(const HistoryPageSnapshot&) const = default;
};

} // namespace vellicor
