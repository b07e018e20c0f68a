#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The JSON body some connector error replies carry.
struct ZoteroErrorResponse {
    std::optional<std::string> error;

    bool operator==(const ZoteroErrorResponse&) const = default;
};

void from_json(const Json& json, ZoteroErrorResponse& value);

} // namespace vellicor
