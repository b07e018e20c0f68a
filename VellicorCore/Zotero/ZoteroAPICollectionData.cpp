/*
 * Decodes one collection's data from JSON, failing without a key and a name but accepting a
 * collection that has no parent.
 */
#include "Zotero/ZoteroAPICollectionData.h"

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPICollectionData& value) {
    value.key = jsonRequired<std::string>(json, "key");
    value.name = jsonRequired<std::string>(json, "name");
    // Cleared first, so a reused value cannot keep an earlier parent.
    value.parentCollectionKey.reset();
    // The service writes false for a top-level collection.
    if (const auto it = json.find("parentCollection"); it != json.end() && it->is_string()) {
        value.parentCollectionKey = trimmedOrNil(it->get<std::string>());
    }
}

} // namespace vellicor
