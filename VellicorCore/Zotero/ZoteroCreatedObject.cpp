/*
 * Reads a created object from either reply shape, bare string or object, into the same key.
 */
#include "Zotero/ZoteroCreatedObject.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroCreatedObject& value) {
    if (json.is_string()) {
        value.key = json.get<std::string>();
        return;
    }
    value.key = jsonRequired<std::string>(json, "key");
}

} // namespace vellicor
