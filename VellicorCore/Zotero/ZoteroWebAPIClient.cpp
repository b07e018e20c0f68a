#include "Zotero/ZoteroWebAPIClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"
#include "Platform/ServerTextExcerpt.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Zotero/ZoteroAPIErrorResponse.h"
#include "Zotero/ZoteroHTTPFailure.h"
#include "Zotero/ZoteroURLOrigin.h"
#include "Zotero/ZoteroWriteResponse.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view webAPIAddressError = "无法构造 Zotero Web API 请求地址。";
// Replies are a page of at most 100 records; anything near this is not Zotero.
constexpr std::uint64_t webAPIMaximumReplySize = 32 * 1024 * 1024;

std::string webAPIStatusPrefix(int statusCode) {
    return "Zotero Web API 请求失败（" + std::to_string(statusCode) + "）";
}

} // namespace

ZoteroWebAPIClient::ZoteroWebAPIClient(std::shared_ptr<HttpClient> session, std::string baseURL,
                                       std::optional<std::filesystem::path> localStorageDirectory,
                                       UUIDFunction makeUUID)
    : m_session(std::move(session))
    , m_baseURL(std::move(baseURL))
    , m_localStorageDirectory(std::move(localStorageDirectory))
    , m_makeUUID(std::move(makeUUID)) {}

std::string ZoteroWebAPIClient::makeURL(std::string_view path, const QueryItems& queryItems) const {
    if (!ZoteroURLOrigin::of(m_baseURL) || m_baseURL.find_first_of("?#") != std::string::npos) {
        throw AppError::zotero(std::string(webAPIAddressError));
    }
    std::string address = m_baseURL;
    if (address.back() != '/') {
        address += '/';
    }
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    // Keys in a path come from the service's replies: a key that is empty,
    // "." or ".." would name another resource, so it is refused, and "?",
    // "#", "%" and "/" inside a segment are encoded.
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            throw AppError::zotero(std::string(webAPIAddressError));
        }
        address += percentEncoded(segment, "!$&'()*+,;=:@");
        if (end == path.size()) {
            break;
        }
        address += '/';
        start = end + 1;
    }
    if (!queryItems.empty()) {
        address += '?';
        for (std::size_t i = 0; i < queryItems.size(); ++i) {
            if (i > 0) {
                address += '&';
            }
            address +=
                percentEncoded(queryItems[i].first, "") + "=" + percentEncoded(queryItems[i].second, "");
        }
    }
    return address;
}

HttpResponse ZoteroWebAPIClient::perform(const std::string& url, const std::string& method,
                                         const std::optional<std::string>& apiKey,
                                         const HttpHeaders& extraHeaders,
                                         const std::optional<std::string>& bodyData,
                                         std::stop_token stop) const {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.connectTimeout = 60s;
    request.idleTimeout = 60s;
    // A redirect would carry the request elsewhere; it is answered as a
    // refused status instead.
    request.followRedirects = false;
    request.maximumBodySize = webAPIMaximumReplySize;

    // The key goes only to the Web API itself: an upload address named by the
    // service lies on another host and must not learn it.
    const auto apiOrigin = ZoteroURLOrigin::of(m_baseURL);
    const auto requestOrigin = ZoteroURLOrigin::of(url);
    const bool onAPIOrigin = apiOrigin && requestOrigin && *apiOrigin == *requestOrigin;
    if (apiKey && !isBlank(*apiKey) && onAPIOrigin) {
        request.headers.set("Zotero-API-Key", *apiKey); // exactly as given
    }
    // Any other address comes from the service's replies: it must not lead
    // into the user's machine or network.
    request.publicAddressesOnly = !onAPIOrigin;
    request.headers.set("Zotero-API-Version", "3");
    for (const auto& header : extraHeaders) {
        request.headers.set(header.name, header.value);
    }
    if (bodyData) {
        request.body = HttpBytesBody{*bodyData, ""};
    }

    HttpResponse response;
    try {
        response = m_session->send(request, stop);
    } catch (const HttpError& error) {
        throw AppError::zotero("无法连接到 Zotero Web API：" + error.message());
    }
    if (response.statusCode < 100 || response.statusCode > 999) {
        throw AppError::zotero("Zotero Web API 返回了无效响应。");
    }
    if (!response.isSuccess()) {
        throw ZoteroHTTPFailure(response.statusCode, errorMessage(response.body, response.statusCode));
    }
    return response;
}

std::string ZoteroWebAPIClient::errorMessage(std::string_view body, int statusCode) {
    const std::string prefix = webAPIStatusPrefix(statusCode);
    if (const auto parsed = parseJSON(body.empty() ? std::string_view("{}") : body)) {
        try {
            const auto reply = jsonValue<ZoteroAPIErrorResponse>(*parsed);
            if (const auto message = trimmedOrNil(serverTextExcerpt(reply.message.value_or("")))) {
                return prefix + "：" + *message;
            }
            if (const auto error = trimmedOrNil(serverTextExcerpt(reply.error.value_or("")))) {
                return prefix + "：" + *error;
            }
        } catch (const JSONDecodeError&) {
            // Not the error record: the body text below.
        }
    }
    // The body is quoted only in part: it may be as large as any reply.
    if (const auto text = trimmedOrNil(serverTextExcerpt(body))) {
        return prefix + "：" + *text;
    }
    return prefix + "。";
}

std::string ZoteroWebAPIClient::makeWriteToken() const {
    std::string token;
    for (const char c : m_makeUUID()) {
        if (c != '-') {
            token += asciiLowercasedByte(c);
        }
    }
    return token;
}

std::string ZoteroWebAPIClient::createdObjectKey(const ZoteroWriteResponse& response,
                                                 std::string_view fallbackMessage) {
    if (response.success) {
        if (const auto it = response.success->find("0"); it != response.success->end()) {
            return it->second;
        }
    }
    if (response.successful) {
        if (const auto it = response.successful->find("0"); it != response.successful->end()) {
            return it->second.key;
        }
    }
    if (response.failed) {
        if (const auto it = response.failed->find("0"); it != response.failed->end()) {
            // A blank message would make an invisible banner.
            if (auto message = serverTextExcerpt(it->second.message); !isBlank(message)) {
                throw AppError::zotero(std::move(message));
            }
        }
    }
    throw AppError::zotero(std::string(fallbackMessage));
}

} // namespace vellicor
