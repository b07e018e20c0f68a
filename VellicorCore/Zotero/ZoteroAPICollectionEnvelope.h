#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroAPICollectionData.h"

#include <string>

namespace vellicor {

// One element of a collection list.
struct ZoteroAPICollectionEnvelope {
    std::string key;
    ZoteroAPICollectionData data;

    bool operator==(const ZoteroAPICollectionEnvelope&) const = default;
};

// Strict: a missing required key or a value of another type fails the whole reply.
void from_json(const Json& json, ZoteroAPICollectionEnvelope& value);

} // namespace vellicor
