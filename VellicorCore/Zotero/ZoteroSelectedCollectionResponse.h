#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroTargetResponse.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The answer of "connector/getSelectedCollection": the library and, unless
// the library root is selected, the collection selected in Zotero.
struct ZoteroSelectedCollectionResponse {
    std::int64_t libraryID = 0;
    std::string libraryName;
    std::optional<std::int64_t> id; // absent for a library root
    std::optional<std::string> name;
    std::optional<std::vector<ZoteroTargetResponse>> targets; // read, not used by a save

    bool operator==(const ZoteroSelectedCollectionResponse&) const = default;
};

// Strict: "libraryID" and "libraryName" are required; a present key of
// another type fails the whole reply.
void from_json(const Json& json, ZoteroSelectedCollectionResponse& value);

} // namespace vellicor
