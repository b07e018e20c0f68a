#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// The data of one group the user belongs to.
struct ZoteroAPIGroupData {
    std::int64_t id = 0;
    std::string name;
    std::string fileEditing; // "none", "members", "admins"

    bool operator==(const ZoteroAPIGroupData&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPIGroupData& value);

} // namespace vellicor
