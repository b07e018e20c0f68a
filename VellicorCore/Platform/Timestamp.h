#pragma once

#include "Platform/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// The stored timestamp form: UTC, milliseconds, "2024-05-01T08:30:15.123Z".
// Finer fractions are dropped (floored).
std::string formatTimestamp(Date date);

// Reads the stored form back; instants a Date cannot hold (before 1678 or
// after 2261) give nothing. Accepts a fraction of 1 to 9 digits and a zone
// written "Z" or "+hh:mm"/"-hh:mm"; a text without the fraction, with any
// out-of-range field or with anything trailing gives nothing.
std::optional<Date> parseTimestamp(std::string_view text);

} // namespace vellicor
