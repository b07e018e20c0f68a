/*
 * Decodes an error body; both texts are optional, so an empty object decodes too.
 */
#include "Zotero/ZoteroAPIErrorResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroAPIErrorResponse& value) {
    value.error = jsonOptional<std::string>(json, "error");
    value.message = jsonOptional<std::string>(json, "message");
}

} // namespace vellicor
