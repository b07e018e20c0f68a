/*
 * Adapts the report destinations to the delivery interface, passing report, output and stop token
 * straight through.
 */
#include "Pipeline/DestinationReportDelivery.h"

#include "Reports/DestinationService.h"

#include <stdexcept>

namespace vellicor {

DestinationReportDelivery::DestinationReportDelivery(std::shared_ptr<const DestinationService> destinations)
    : m_destinations(std::move(destinations)) {
    // Checked once at construction, because deliver dereferences the pointer without a test of its
    // own.
    if (!m_destinations) {
        throw std::invalid_argument("DestinationReportDelivery needs the report destinations");
    }
}

DeliveryOutcome DestinationReportDelivery::deliver(const DailyReport& report, const OutputConfig& output,
                                                   std::stop_token stop) const {
    return m_destinations->deliver(report, output, std::move(stop));
}

} // namespace vellicor
