#pragma once

#include "Pipeline/ReportDelivery.h"

#include <memory>

namespace vellicor {

class DestinationService;

// The application's delivery: files, the printer and Notion through the
// report destinations. Holds no state of its own.
class DestinationReportDelivery : public ReportDelivery {
public:
    explicit DestinationReportDelivery(std::shared_ptr<const DestinationService> destinations);

    DeliveryOutcome deliver(const DailyReport& report, const OutputConfig& output,
                            std::stop_token stop) const override;

private:
    std::shared_ptr<const DestinationService> m_destinations;
};

} // namespace vellicor
