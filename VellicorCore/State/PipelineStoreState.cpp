/*
 * Derives what the report and paper pages show from the stored fields, caching nothing.
 * `deliveryState` reduces runs and delivery rows to one state, `filteredReports` filters by it,
 * and `selectedReport` and `selectedReportDeliveries` build on that result. The pointers lead into
 * the state's own containers, so they must not be kept across an update.
 */
#include "State/PipelineStoreState.h"

#include "Platform/Json.h"

#include <algorithm>

namespace vellicor {

std::vector<const ReportHeading*> PipelineStoreState::filteredReports() const {
    std::vector<const ReportHeading*> reports;
    for (const auto& report : recentReports) {
        const bool passes = [&] {
            switch (reportFilter) {
            case ReportDeliveryFilter::all:
                return true;
            case ReportDeliveryFilter::completed:
                return deliveryState(report) == ReportDeliveryState::delivered;
            case ReportDeliveryFilter::incomplete:
                // A report still being delivered counts as incomplete, so it can leave the
                // `completed` list while a run works on it.
                return deliveryState(report) != ReportDeliveryState::delivered;
            }
            return true;
        }();
        if (passes) {
            reports.push_back(&report);
        }
    }
    return reports;
}

const ReportHeading* PipelineStoreState::selectedReport() const {
    const auto reports = filteredReports();
    if (reports.empty()) {
        return nullptr;
    }
    // Searched among the filtered reports only, so a chosen report hidden by the filter gives way
    // to the first visible one.
    if (selectedReportID) {
        const auto chosen = std::find_if(reports.begin(), reports.end(), [&](const ReportHeading* report) {
            return report->id == *selectedReportID;
        });
        if (chosen != reports.end()) {
            return *chosen;
        }
    }
    return reports.front();
}

const std::vector<DeliveryRecord>& PipelineStoreState::selectedReportDeliveries() const {
    // Static because the method returns a reference, which needs an empty list that outlives the
    // call.
    static const std::vector<DeliveryRecord> none;
    const auto* report = selectedReport();
    if (!report) {
        return none;
    }
    const auto found = reportDeliveriesByReportID.find(report->id);
    return found == reportDeliveriesByReportID.end() ? none : found->second;
}

const PaperRecord* PipelineStoreState::selectedPaper() const {
    if (!selectedPaperID) {
        return paperBrowserPapers.empty() ? nullptr : &paperBrowserPapers.front();
    }
    const auto chosen = std::find_if(paperBrowserPapers.begin(), paperBrowserPapers.end(),
                                     [&](const PaperRecord& paper) { return paper.id == *selectedPaperID; });
    return chosen == paperBrowserPapers.end() ? nullptr : &*chosen;
}

ReportDeliveryState PipelineStoreState::deliveryState(const ReportHeading& report) const {
    const bool producingRunRuns =
        std::any_of(recentRuns.begin(), recentRuns.end(), [&](const RunRecord& run) {
            return run.reportID == report.id && run.status == RunStatus::running;
        });
    // Comes before the delivery rows, so earlier successes do not show as delivered while a run is
    // still at work.
    if (producingRunRuns) {
        return ReportDeliveryState::delivering;
    }
    const auto found = reportDeliveriesByReportID.find(report.id);
    if (found == reportDeliveriesByReportID.end() || found->second.empty()) {
        return ReportDeliveryState::generated;
    }
    // Each output counts by its latest delivery: a failure retried with
    // success is a success. On equal ids the earlier row stands.
    std::map<OutputKind, const DeliveryRecord*> latest;
    for (const auto& delivery : found->second) {
        // A new output kind starts with a null pointer here, which the next test replaces with its
        // first row.
        auto& kept = latest[delivery.outputKind];
        // If rows 3 (failed) and 8 (succeeded) belong to one output, row 8 is kept whatever their
        // order.
        if (!kept || delivery.id > kept->id) {
            kept = &delivery;
        }
    }
    bool anySucceeded = false;
    bool allSucceeded = true;
    for (const auto& [kind, delivery] : latest) {
        // One output still running decides the whole report, whatever the others came to.
        if (delivery->status == DeliveryStatus::running) {
            return ReportDeliveryState::delivering;
        }
        anySucceeded = anySucceeded || delivery->status == DeliveryStatus::succeeded;
        allSucceeded = allSucceeded && delivery->status == DeliveryStatus::succeeded;
    }
    // `latest` holds at least one row here, as an empty list returned above, so the initial true
    // cannot pass for a delivery. One success and one failure give partially delivered; failures
    // alone give failed.
    if (allSucceeded) {
        return ReportDeliveryState::delivered;
    }
    return anySucceeded ? ReportDeliveryState::partiallyDelivered : ReportDeliveryState::deliveryFailed;
}

std::optional<DigestSummary> PipelineStoreState::digestSummary(const RunRecord& run) {
    if (!run.statsJSON) {
        return std::nullopt;
    }
    return decodeJSON<DigestSummary>(*run.statsJSON);
}

} // namespace vellicor
