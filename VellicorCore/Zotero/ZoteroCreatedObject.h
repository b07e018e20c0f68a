#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// One created object of a Web API write reply. Read from a bare string (the
// key itself) or, when the value is not a string, from an object with "key".
struct ZoteroCreatedObject {
    std::string key;

    bool operator==(const ZoteroCreatedObject&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroCreatedObject& value);

} // namespace vellicor
