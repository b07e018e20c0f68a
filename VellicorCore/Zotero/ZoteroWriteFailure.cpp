/*
 * Decodes one refused object, reading nothing but its required message.
 */
#include "Zotero/ZoteroWriteFailure.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroWriteFailure& value) {
    value.message = jsonRequired<std::string>(json, "message");
}

} // namespace vellicor
