/*
 * Decodes one item with its key and version, passing the nested "data" object to the from_json of
 * ZoteroAPIItemData.
 */
#include "Zotero/ZoteroAPIItemEnvelope.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPIItemEnvelope& value) {
    value.key = jsonRequired<std::string>(json, "key");
    value.version = jsonRequired<std::int64_t>(json, "version");
    value.data = jsonRequired<ZoteroAPIItemData>(json, "data");
}

} // namespace vellicor
