#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The data of one collection. `parentCollectionKey` is read from
// "parentCollection": a text trimmed (nothing when blank); false, missing or
// any other type gives nothing, without error.
struct ZoteroAPICollectionData {
    std::string key;
    std::string name;
    std::optional<std::string> parentCollectionKey;

    bool operator==(const ZoteroAPICollectionData&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPICollectionData& value);

} // namespace vellicor
