/*
 * Decodes one target entry in place, field by field; a failure part way leaves the earlier fields
 * already overwritten.
 */
#include "Zotero/ZoteroTargetResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroTargetResponse& value) {
    value.id = jsonRequired<std::string>(json, "id");
    value.name = jsonRequired<std::string>(json, "name");
    value.filesEditable = jsonRequired<bool>(json, "filesEditable");
    value.level = jsonRequired<std::int64_t>(json, "level");
}

} // namespace vellicor
