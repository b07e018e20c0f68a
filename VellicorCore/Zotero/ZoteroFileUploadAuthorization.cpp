/*
 * Reads an upload authorisation with each field optional, because a reply for a file already held
 * need not say where to upload; callers must check a field before using it.
 */
#include "Zotero/ZoteroFileUploadAuthorization.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroFileUploadAuthorization& value) {
    value.exists = jsonOptional<std::int64_t>(json, "exists");
    value.url = jsonOptional<std::string>(json, "url");
    value.contentType = jsonOptional<std::string>(json, "contentType");
    value.prefix = jsonOptional<std::string>(json, "prefix");
    value.suffix = jsonOptional<std::string>(json, "suffix");
    value.uploadKey = jsonOptional<std::string>(json, "uploadKey");
}

} // namespace vellicor
