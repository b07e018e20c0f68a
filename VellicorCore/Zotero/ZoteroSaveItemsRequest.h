#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroItemPayload.h"

#include <string>
#include <vector>

namespace vellicor {

// The body of "connector/saveItems". A plain value.
struct ZoteroSaveItemsRequest {
    std::string sessionID;
    std::string uri; // the paper's address
    std::vector<ZoteroItemPayload> items;

    bool operator==(const ZoteroSaveItemsRequest&) const = default;
};

void to_json(Json& json, const ZoteroSaveItemsRequest& value);

} // namespace vellicor
