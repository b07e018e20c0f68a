/*
 * Encodes outgoing cloud request bodies, tests reply status codes and picks the text shown when a
 * request is refused.
 */
#include "Cloud/CloudHTTP.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/ServerTextExcerpt.h"

namespace vellicor {

std::string cloudRequestJSON(const Json& body) {
    try {
        // The strict handler makes dump throw on invalid UTF-8 instead of replacing or dropping
        // bytes; indent -1 keeps the text on one line.
        return body.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        throw AppError::configuration("请求内容含有无效的文字编码，未发送。");
    }
}

bool isHTTPStatus(int status) {
    // Any three-digit code passes, so 100 and 999 do, while 0 and 99 do not.
    return status >= 100 && status <= 999;
}

std::string cloudRefusalMessage(std::string_view body, std::string fallback, bool readsValidationList) {
    const auto parsed = parseJSON(body);
    if (!parsed || !parsed->is_object()) {
        return fallback;
    }
    // The service's text goes into a banner or a row: quoted in part only.
    const auto quoted = [](const Json& value) { return serverTextExcerpt(value.get<std::string>()); };
    const auto detail = parsed->find("detail");
    // The type is tested as well as the presence, so a "detail" list falls through to "message":
    // {"detail":[{"msg":"a"}],"message":"b"} gives the excerpt of "b" even with
    // `readsValidationList` set.
    if (detail != parsed->end() && detail->is_string()) {
        return quoted(*detail);
    }
    const auto message = parsed->find("message");
    if (message != parsed->end() && message->is_string()) {
        return quoted(*message);
    }
    if (readsValidationList && detail != parsed->end() && detail->is_array() && !detail->empty()) {
        const auto& first = detail->front();
        if (first.is_object()) {
            const auto msg = first.find("msg");
            if (msg != first.end() && msg->is_string()) {
                return quoted(*msg);
            }
        }
    }
    return fallback;
}

} // namespace vellicor
