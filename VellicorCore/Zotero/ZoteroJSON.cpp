#include "Zotero/ZoteroJSON.h"
#include "Platform/Json.h"

namespace vellicor {

std::string encodeZoteroRequestBody(const Json& body) {
    std::string text = encodeJSON(body);
    // encodeJSON answers "{}" when it cannot encode; only an empty object may
    // legitimately come out that way.
    if (text == "{}" && !(body.is_object() && body.empty())) {
        throw AppError::zotero("无法编码 Zotero 请求内容。");
    }
    return text;
}

} // namespace vellicor
