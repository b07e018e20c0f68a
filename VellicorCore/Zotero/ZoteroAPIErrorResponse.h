#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The JSON body some Web API error replies carry.
struct ZoteroAPIErrorResponse {
    std::optional<std::string> error;
    std::optional<std::string> message;

    bool operator==(const ZoteroAPIErrorResponse&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPIErrorResponse& value);

} // namespace vellicor
