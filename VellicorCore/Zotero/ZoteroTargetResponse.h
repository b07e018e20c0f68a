#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// One selectable target listed by "connector/getSelectedCollection".
struct ZoteroTargetResponse {
    std::string id;
    std::string name;
    bool filesEditable = false;
    std::int64_t level = 0;

    bool operator==(const ZoteroTargetResponse&) const = default;
};

// Strict: every key is required.
void from_json(const Json& json, ZoteroTargetResponse& value);

} // namespace vellicor
