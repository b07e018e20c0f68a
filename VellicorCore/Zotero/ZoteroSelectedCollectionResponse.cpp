/*
 * Decodes the selected-collection reply straight into the caller's value, field by field, so a
 * failure part way leaves the earlier fields already overwritten.
 */
#include "Zotero/ZoteroSelectedCollectionResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroSelectedCollectionResponse& value) {
    value.libraryID = jsonRequired<std::int64_t>(json, "libraryID");
    value.libraryName = jsonRequired<std::string>(json, "libraryName");
    value.id = jsonOptional<std::int64_t>(json, "id");
    value.name = jsonOptional<std::string>(json, "name");
    value.targets = jsonOptional<std::vector<ZoteroTargetResponse>>(json, "targets");
}

} // namespace vellicor
