#pragma once

#include "Domain/DeliveryStatus.h"
#include "Domain/OutputConfig.h"
#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// One attempt to deliver a stored report to one output (a row of
// `deliveries`). For one report and kind, the highest id is the latest attempt.
struct DeliveryRecord {
    std::int64_t id = 0;
    std::int64_t reportId = 0;
    OutputKind outputKind = OutputKind::pdf;
    Date startedAt{};
    std::optional<Date> finishedAt; // absent while running
    DeliveryStatus status = DeliveryStatus::running;
    std::optional<std::string> detailJSON;   // DeliveryOutcome JSON text
    std::optional<std::string> errorMessage; // a failed outcome's detail, or the start-up repair note

    bool operator==(const DeliveryRecord&) const = default;
};

// Keys are the field names, so the report id is "reportId" here. Absent
// optionals are left out; strict reading.
void to_json(Json& json, const DeliveryRecord& delivery);
void from_json(const Json& json, DeliveryRecord& delivery);

} // namespace vellicor
