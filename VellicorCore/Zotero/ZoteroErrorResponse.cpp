/*
 * Reads the optional "error" text of a reply, leaving it empty when absent.
 */
#include "Zotero/ZoteroErrorResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroErrorResponse& value) {
    value.error = jsonOptional<std::string>(json, "error");
}

} // namespace vellicor
