#pragma once

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <string>
#include <string_view>

namespace vellicor {

// The description appended to "解析 … 响应失败：" when a Zotero reply is not
// the JSON the operation expects (not JSON, a missing key, a wrong type).
inline constexpr std::string_view zoteroReplyUnreadableDescription = "未能读取数据，因为它的格式不正确。";

// The compact JSON text of a request body (sorted keys, "/" written as "\/").
// Throws AppError::zotero "无法编码 Zotero 请求内容。" when the body cannot be
// encoded (invalid UTF-8 in a text), instead of sending something else.
std::string encodeZoteroRequestBody(const Json& body);

// Reads a reply body strictly as T; an empty body is read as "{}". Throws
// AppError::zotero `failurePrefix` + zoteroReplyUnreadableDescription when
// the body is not JSON or does not match T.
template <class T>
T decodeZoteroReply(std::string_view body, std::string_view failurePrefix) {
    auto parsed = parseJSON(body.empty() ? std::string_view("{}") : body);
    if (parsed) {
        try {
            return jsonValue<T>(*parsed);
        } catch (const JSONDecodeError&) {
        } catch (const Json::exception&) {
        }
    }
    throw AppError::zotero(std::string(failurePrefix) + std::string(zoteroReplyUnreadableDescription));
}

} // namespace vellicor
