/*
 * Decodes one collection list element, handing the nested "data" object to the from_json of
 * ZoteroAPICollectionData.
 */
#include "Zotero/ZoteroAPICollectionEnvelope.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPICollectionEnvelope& value) {
    value.key = jsonRequired<std::string>(json, "key");
    value.data = jsonRequired<ZoteroAPICollectionData>(json, "data");
}

} // namespace vellicor
