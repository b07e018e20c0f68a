#pragma once

#include "Domain/DeliveryOutcome.h"
#include "Platform/Required.h"

#include <cstdint>
#include <stop_token>

namespace vellicor {

class AppDatabase;
class ReportDelivery;
struct DailyReport;
struct OutputConfig;

// One delivery of a stored report and its `deliveries` row, as the digest
// and the delivery retry runs make them. Holds no state; blocking; any thread.
class RecordedDelivery {
public:
    RecordedDelivery(Required<AppDatabase> database, Required<const ReportDelivery> delivery);

    // Delivers the report to the output whose running row is `deliveryID`,
    // finishes that row with the outcome (its JSON as the detail; a failure's
    // detail as the error) and stores a new PDF path on the report (and on
    // `report`, for the outputs after it). Returns the outcome, its status
    // succeeded or failed. Throws the storage's AppError.
    DeliveryOutcome deliver(DailyReport& report, std::int64_t deliveryID, const OutputConfig& output,
                            std::stop_token stop) const;

private:
    Required<AppDatabase> m_database;
    Required<const ReportDelivery> m_delivery;
};

} // namespace vellicor
