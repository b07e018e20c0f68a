#pragma once

#include "Domain/DeliveryRetrySummary.h"
#include "Pipeline/RecordedDelivery.h"
#include "Pipeline/RunConclusion.h"
#include "Platform/Required.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AppDatabase;

// The work of a delivery retry run inside its run row: the workflow's
// reports with delivery-failed papers (the newest `reportLimit`, or only
// those asked for) delivered again to the outputs whose latest delivery
// failed and that are still enabled, one row each, and their papers settled.
// A report linked to a digest run without any delivery row counts every
// enabled output as failed. Holds no mutable state; blocking; any thread.
class DeliveryRetryRun {
public:
    // Reports a delivery retry run takes on at most.
    static constexpr std::int64_t reportLimit = 20;

    DeliveryRetryRun(Required<AppDatabase> database, RecordedDelivery delivery);

    // A failed output ends the run "failed" with every report's failures in
    // its message ("<title>：<failures>", joined by " | "); the summary
    // counts reports and outputs. Throws the storage's AppError.
    RunConclusion<DeliveryRetrySummary> retry(const std::string& workflowID,
                                              const std::optional<std::vector<std::int64_t>>& reportIDs,
                                              std::stop_token stop) const;

private:
    Required<AppDatabase> m_database;
    RecordedDelivery m_delivery;
};

} // namespace vellicor
