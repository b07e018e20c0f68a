#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// One refused object of a Web API write reply.
struct ZoteroWriteFailure {
    std::string message;

    bool operator==(const ZoteroWriteFailure&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroWriteFailure& value);

} // namespace vellicor
