/*
 * Decodes the item fields the system reads. Only itemType is required, so an item without key,
 * title, DOI, url or note still decodes.
 */
#include "Zotero/ZoteroAPIItemData.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPIItemData& value) {
    value.key = jsonOptional<std::string>(json, "key");
    value.itemType = jsonRequired<std::string>(json, "itemType");
    value.title = jsonOptional<std::string>(json, "title");
    value.doi = jsonOptional<std::string>(json, "DOI");
    value.url = jsonOptional<std::string>(json, "url");
    value.note = jsonOptional<std::string>(json, "note");
}

} // namespace vellicor
