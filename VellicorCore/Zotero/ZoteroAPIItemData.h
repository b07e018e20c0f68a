#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The fields of an item the system reads.
struct ZoteroAPIItemData {
    std::optional<std::string> key;
    std::string itemType;
    std::optional<std::string> title;
    std::optional<std::string> doi; // "DOI"
    std::optional<std::string> url;
    std::optional<std::string> note;

    bool operator==(const ZoteroAPIItemData&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPIItemData& value);

} // namespace vellicor
