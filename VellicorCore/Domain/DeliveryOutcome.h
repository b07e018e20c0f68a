#pragma once

#include "Domain/DeliveryStatus.h"
#include "Domain/OutputConfig.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The result of delivering a report to one output, stored as the JSON text
// of the delivery's detailJSON.
struct DeliveryOutcome {
    OutputKind kind = OutputKind::pdf;
    DeliveryStatus status = DeliveryStatus::failed;
    std::optional<std::string> detail;  // one line for people: path, printer, page or error
    std::optional<std::string> pdfPath; // only for a successful PDF delivery

    bool operator==(const DeliveryOutcome&) const = default;
};

// "kind" and "status" always written and required; "detail" and "pdfPath"
// left out when absent. No defaults.
void to_json(Json& json, const DeliveryOutcome& outcome);
void from_json(const Json& json, DeliveryOutcome& outcome);

} // namespace vellicor
