/*
 * Carries dates through JSON as timestamp texts. Both readers fetch the text first and share one
 * parser, so a malformed date fails alike whether the field is required or optional.
 */
#include "Domain/JSONDate.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

namespace vellicor {

namespace {
// The key goes into the error message, so a failed read shows which field held the bad text.
Date dateFromText(std::string_view key, const std::string& text) {
    const auto date = parseTimestamp(text);
    if (!date) {
        throw JSONDecodeError(std::string(key) + ": not a timestamp");
    }
    return *date;
}
} // namespace

Json jsonDate(Date date) {
    return formatTimestamp(date);
}

Date jsonRequiredDate(const Json& object, std::string_view key) {
    return dateFromText(key, jsonRequired<std::string>(object, key));
}

std::optional<Date> jsonOptionalDate(const Json& object, std::string_view key) {
    const auto text = jsonOptional<std::string>(object, key);
    if (!text) {
        return std::nullopt;
    }
    return dateFromText(key, *text);
}

// An absent date leaves the object as it is: a value already stored under the key is not removed.
void jsonSetOptionalDate(Json& object, const std::string& key, const std::optional<Date>& date) {
    if (date) {
        object[key] = jsonDate(*date);
    }
}

} // namespace vellicor
