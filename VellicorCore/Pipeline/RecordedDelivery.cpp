/*
 * Hands the report to the delivery first and closes its row afterwards, so the row's final status
 * rests on a finished outcome. A storage error thrown here can therefore follow a delivery that
 * already succeeded.
 */
#include "Pipeline/RecordedDelivery.h"

#include "Domain/DailyReport.h"
#include "Domain/OutputConfig.h"
#include "Pipeline/ReportDelivery.h"
#include "Platform/Json.h"
#include "Storage/AppDatabase.h"
#include "Storage/ReportRepository.h"

namespace vellicor {

RecordedDelivery::RecordedDelivery(Required<AppDatabase> database, Required<const ReportDelivery> delivery)
    : m_database(std::move(database))
    , m_delivery(std::move(delivery)) {}

DeliveryOutcome RecordedDelivery::deliver(DailyReport& report, std::int64_t deliveryID,
                                          const OutputConfig& output, std::stop_token stop) const {
    DeliveryOutcome outcome = m_delivery->deliver(report, output, std::move(stop));
    // Encoded before either branch touches the row, so both store the outcome as the delivery
    // returned it.
    const std::string detailJSON = encodeJSON(outcome);
    if (outcome.status == DeliveryStatus::succeeded) {
        m_database->reports().finishDelivery(deliveryID, DeliveryStatus::succeeded, detailJSON, std::nullopt);
        if (outcome.pdfPath) {
            m_database->reports().updateReportPDFPath(report.id, *outcome.pdfPath);
            // Set only after the stored path was updated: if that write throws, the caller's
            // report keeps its old path.
            report.pdfPath = outcome.pdfPath;
        }
    } else {
        outcome.status = DeliveryStatus::failed;
        m_database->reports().finishDelivery(deliveryID, DeliveryStatus::failed, detailJSON, outcome.detail);
    }
    return outcome;
}

} // namespace vellicor
