#pragma once

#include "Domain/DeliveryOutcome.h"

#include <stop_token>

namespace vellicor {

struct DailyReport;
struct OutputConfig;

// Where the run engine hands a stored report to one of its outputs. The
// application delivers through the report destinations
// (DestinationReportDelivery); a test may record what each output received
// and answer with the outcome it wants. Implementations are thread-safe.
class ReportDelivery {
public:
    virtual ~ReportDelivery() = default;

    // Never throws: every failure, cancellation included, is an outcome with
    // status failed and a Chinese message as its detail. Only a PDF file
    // delivered sets `pdfPath`. Blocks.
    virtual DeliveryOutcome deliver(const DailyReport& report, const OutputConfig& output,
                                    std::stop_token stop) const = 0;
};

} // namespace vellicor
