#pragma once

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/ReportHeading.h"
#include "State/PipelineStoreState.h"
#include "Views/History/HistoryPresenter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QTimeZone>

namespace vellicor::test {

// What the history page reads, as the pipeline's own fields, with dates
// shown in Shanghai. Reports are listed in the order they are added.
struct HistoryTestState {
    PipelineStoreState pipeline;
    QTimeZone zone = QTimeZone("Asia/Shanghai");

    HistoryView present() const { return HistoryPresenter::present(pipeline, zone); }

    // Lists a report whose deliveries make its delivery state `state`.
    void listReport(std::int64_t id, std::string title, Date createdAt,
                    ReportDeliveryState state = ReportDeliveryState::generated) {
        ReportHeading heading;
        heading.id = id;
        heading.title = std::move(title);
        heading.createdAt = createdAt;
        pipeline.recentReports.push_back(std::move(heading));
        const auto delivery = [id](std::int64_t deliveryID, OutputKind kind, DeliveryStatus status) {
            DeliveryRecord record;
            record.id = deliveryID;
            record.reportId = id;
            record.outputKind = kind;
            record.status = status;
            return record;
        };
        std::vector<DeliveryRecord> deliveries;
        switch (state) {
        case ReportDeliveryState::generated:
            break;
        case ReportDeliveryState::delivering:
            deliveries = {delivery(id * 10, OutputKind::pdf, DeliveryStatus::running)};
            break;
        case ReportDeliveryState::delivered:
            deliveries = {delivery(id * 10, OutputKind::pdf, DeliveryStatus::succeeded)};
            break;
        case ReportDeliveryState::partiallyDelivered:
            deliveries = {delivery(id * 10, OutputKind::pdf, DeliveryStatus::succeeded),
                          delivery(id * 10 + 1, OutputKind::notion, DeliveryStatus::failed)};
            break;
        case ReportDeliveryState::deliveryFailed:
            deliveries = {delivery(id * 10, OutputKind::pdf, DeliveryStatus::failed)};
            break;
        }
        if (!deliveries.empty()) {
            pipeline.reportDeliveriesByReportID[id] = std::move(deliveries);
        }
    }

    // Lists reports `count` down to 1, one a day, none delivered, of `total` stored.
    void listReports(std::int64_t count, std::int64_t total) {
        for (std::int64_t id = count; id >= 1; --id) {
            listReport(id, "日报 " + std::to_string(id), dateFromMilliseconds(id * 86'400'000LL));
        }
        pipeline.dashboardMetrics.totalReports = total;
    }

    // Chooses `report` and reads it whole; it is listed when it was not.
    void open(const DailyReport& report) {
        const auto listed =
            std::any_of(pipeline.recentReports.begin(), pipeline.recentReports.end(),
                        [&](const ReportHeading& heading) { return heading.id == report.id; });
        if (!listed) {
            pipeline.recentReports.push_back(ReportHeading::of(report));
        }
        pipeline.selectedReportID = report.id;
        pipeline.openedReport = report;
    }
};

} // namespace vellicor::test
