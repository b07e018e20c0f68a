#pragma once

#include "Platform/Clock.h"
#include "Platform/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Dates inside the JSON forms of records use the stored timestamp text
// ("2024-05-01T08:30:15.123Z", see Platform/Timestamp.h), so a date keeps its
// milliseconds through a round trip and loses finer fractions.

Json jsonDate(Date date);

// A required date: missing, null, not a text or not a timestamp throws JSONDecodeError.
Date jsonRequiredDate(const Json& object, std::string_view key);

// An optional date: missing or null gives nothing; a present value that is not
// a timestamp text still throws JSONDecodeError.
std::optional<Date> jsonOptionalDate(const Json& object, std::string_view key);

// Writes the date only when it is present.
void jsonSetOptionalDate(Json& object, const std::string& key, const std::optional<Date>& date);

} // namespace vellicor
