#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// One save place of the Zotero desktop application offered for choice
// (memory only). Identified in lists by `id`.
struct ZoteroCollectionTarget {
    std::string id;
    std::string name;
    std::string libraryName;
    std::int64_t level = 0;
    bool filesEditable = false;

    bool operator==(const ZoteroCollectionTarget&) const = default;
};

// Keys are the field names, all required.
void to_json(Json& json, const ZoteroCollectionTarget& value);
void from_json(const Json& json, ZoteroCollectionTarget& value);

} // namespace vellicor
