#pragma once

#include "Domain/ZoteroLibraryType.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// A Zotero library, or one collection of it, that the Web API key can reach
// (memory only). Identified in lists by `id()`.
struct ZoteroLibraryTarget {
    ZoteroLibraryType type = ZoteroLibraryType::user;
    std::int64_t libraryID = 0;
    std::string name;
    bool canWrite = false;
    bool canEditFiles = false;
    // Absent for the library itself.
    std::optional<std::string> collectionKey;
    // Empty for the library itself.
    std::string collectionPath;
    std::int64_t collectionDepth = 0;

    bool operator==(const ZoteroLibraryTarget&) const = default;

    // "<type>:<libraryID>:<collection key, or root when absent>"; a present
    // but empty key stays empty.
    std::string id() const;
    // "users/<libraryID>" or "groups/<libraryID>": the library's Web API path prefix.
    std::string apiPathPrefix() const;
    // The library name (followed by "（群组）" for a group library), then
    // " / " and the collection path when there is one.
    std::string fullPathLabel() const;
};

// Keys are the field names; only "collectionKey" may be missing.
void to_json(Json& json, const ZoteroLibraryTarget& value);
void from_json(const Json& json, ZoteroLibraryTarget& value);

} // namespace vellicor
