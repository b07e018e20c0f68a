#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The reply format an OpenAI-compatible request asks for; this program only
// ever asks for "json_object".
struct ResponseFormat {
    std::string type = "json_object";

    bool operator==(const ResponseFormat&) const = default;
};

// {"type": ...}; the key is required.
void to_json(Json& json, const ResponseFormat& value);
void from_json(const Json& json, ResponseFormat& value);

} // namespace vellicor
