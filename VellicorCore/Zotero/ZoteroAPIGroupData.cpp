/*
 * Decodes one group's data; every field is required, and fileEditing is stored without checking
 * its value.
 */
#include "Zotero/ZoteroAPIGroupData.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPIGroupData& value) {
    value.id = jsonRequired<std::int64_t>(json, "id");
    value.name = jsonRequired<std::string>(json, "name");
    value.fileEditing = jsonRequired<std::string>(json, "fileEditing");
}

} // namespace vellicor
