/*
 * Decodes a group list element, reading nothing but its nested "data" object.
 */
#include "Zotero/ZoteroAPIGroupEnvelope.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPIGroupEnvelope& value) {
    value.data = jsonRequired<ZoteroAPIGroupData>(json, "data");
}

} // namespace vellicor
