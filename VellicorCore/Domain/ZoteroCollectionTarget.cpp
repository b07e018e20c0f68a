/*
 * Writes a desktop save place as a flat JSON object and reads it back under the same keys.
 */
#include "Domain/ZoteroCollectionTarget.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ZoteroCollectionTarget& value) {
    json = Json::object();
    json["id"] = value.id;
    json["name"] = value.name;
    json["libraryName"] = value.libraryName;
    json["level"] = value.level;
    json["filesEditable"] = value.filesEditable;
}

// Every key is required, so the struct's defaults for level and filesEditable never stand in for a
// missing one; a failure midway leaves the earlier fields already overwritten.
void from_json(const Json& json, ZoteroCollectionTarget& value) {
    value.id = jsonRequired<std::string>(json, "id");
    value.name = jsonRequired<std::string>(json, "name");
    value.libraryName = jsonRequired<std::string>(json, "libraryName");
    value.level = jsonRequired<std::int64_t>(json, "level");
    value.filesEditable = jsonRequired<bool>(json, "filesEditable");
}

} // namespace vellicor
