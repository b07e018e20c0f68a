#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroAPIItemData.h"

#include <cstdint>
#include <string>

namespace vellicor {

// One item as the Web API returns it.
struct ZoteroAPIItemEnvelope {
    std::string key;
    std::int64_t version = 0;
    ZoteroAPIItemData data;

    bool operator==(const ZoteroAPIItemEnvelope&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPIItemEnvelope& value);

} // namespace vellicor
