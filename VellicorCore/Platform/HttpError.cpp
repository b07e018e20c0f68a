/*
 * Builds HTTP failures on top of AppError, either from a kind's fixed text or from a caller's own
 * words. Both forms keep the kind apart from the message, so code can branch on it without reading
 * text.
 */
#include "Platform/HttpError.h"

namespace vellicor {

std::string_view httpErrorMessage(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::timedOut:
        return "网络请求超时。";
    case HttpErrorKind::cannotConnect:
        return "无法连接到服务器。";
    case HttpErrorKind::hostNotFound:
        return "无法解析服务器地址。";
    case HttpErrorKind::tlsFailure:
        return "TLS 安全连接失败。";
    case HttpErrorKind::connectionLost:
        return "网络连接在传输过程中中断。";
    case HttpErrorKind::tooLarge:
        return "响应内容超出允许的大小。";
    case HttpErrorKind::redirectRefused:
        return "服务器重定向到了不安全的地址，已拒绝。";
    case HttpErrorKind::tooManyRedirects:
        return "服务器重定向次数过多。";
    case HttpErrorKind::invalidRequest:
        return "网络请求的地址或参数无效。";
    case HttpErrorKind::fileUnreadable:
        return "无法读取要上传的文件。";
    case HttpErrorKind::addressRefused:
        return "服务器地址指向本机或内部网络，已拒绝连接。";
    case HttpErrorKind::invalidResponse:
        return "服务器响应无效。";
    case HttpErrorKind::errorStatus:
        return "服务器返回了错误状态。";
    case HttpErrorKind::other:
        // Leaves the switch for the general text below, which also answers a value that matches no
        // case.
        break;
    }
    return "网络请求失败。";
}

// The detail stays out of the message, and the status stays empty.
HttpError::HttpError(HttpErrorKind kind, std::string detail)
    : AppError(Kind::network, std::string(httpErrorMessage(kind)))
    , m_httpKind(kind)
    , m_detail(std::move(detail)) {}

// The kind's fixed text is not used here, and the detail stays empty.
HttpError::HttpError(HttpErrorKind kind, std::optional<int> httpStatus, std::string message)
    : AppError(Kind::network, std::move(message))
    , m_httpKind(kind)
    , m_httpStatus(httpStatus) {}

} // namespace vellicor
