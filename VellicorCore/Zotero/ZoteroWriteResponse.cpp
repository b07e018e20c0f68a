/*
 * Reads the three maps of a create reply independently of each other, so one reply can carry
 * created objects and failures together.
 */
#include "Zotero/ZoteroWriteResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroWriteResponse& value) {
    value.success = jsonOptional<std::map<std::string, std::string>>(json, "success");
    value.successful = jsonOptional<std::map<std::string, ZoteroCreatedObject>>(json, "successful");
    value.failed = jsonOptional<std::map<std::string, ZoteroWriteFailure>>(json, "failed");
}

} // namespace vellicor
