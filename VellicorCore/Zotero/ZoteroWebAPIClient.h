#pragma once

#include "Platform/HttpHeaders.h"
#include "Platform/HttpResponse.h"
#include "Platform/Uuid.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

class HttpClient;
struct ZoteroWriteResponse;

// The client of the Zotero Web API (version 3). Immutable after construction and free of state of its own:
// calls may run on several threads at once; requests are neither paced nor retried. The API key is passed
// with every call and never kept; it is sent only to the Web API's own origin (never to another host, never
// after a redirect, which are not followed) and never appears in a message.
//
// Every failure is an AppError of kind zotero (a refused status is its
// subclass ZoteroHTTPFailure, carrying the status); a stopped request throws
// CancellationError.
class ZoteroWebAPIClient {
public:
    static constexpr std::string_view publicBaseURL = "https://api.zotero.org/";
    // Message of a reply that does not decode: this, then a description.
    // Operations read replies with decodeZoteroReply<T>(body, replyFailurePrefix).
    static constexpr std::string_view replyFailurePrefix = "解析 Zotero Web API 响应失败：";

    using QueryItems = std::vector<std::pair<std::string, std::string>>;

    // `localStorageDirectory` is the "storage" folder of the local Zotero data
    // folder (see ZoteroLocalDataDirectory), absent when none was found;
    // `makeUUID` makes the write tokens.
    explicit ZoteroWebAPIClient(std::shared_ptr<HttpClient> session,
                                std::string baseURL = std::string(publicBaseURL),
                                std::optional<std::filesystem::path> localStorageDirectory = std::nullopt,
                                UUIDFunction makeUUID = makeUUIDString);

    const std::string& baseURL() const { return m_baseURL; }
    const std::optional<std::filesystem::path>& localStorageDirectory() const {
        return m_localStorageDirectory;
    }

    // ---- The request layer every operation is built from.

    // The base address, "/" and `path` (segments separated by "/", no leading
    // "/"), then the query items in order. Path segments and query texts are
    // percent-encoded, so any text arrives as it is and none can add a query
    // or step out of the path. Throws AppError::zotero
    // "无法构造 Zotero Web API 请求地址。" for an unusable base address and for
    // an empty, "." or ".." segment.
    std::string makeURL(std::string_view path, const QueryItems& queryItems = {}) const;

    // One exchange: `method` ("GET", "POST", "PATCH", "DELETE") to the absolute `url`
    // with "Zotero-API-Version: 3", the key when it is not blank and the
    // address is on the Web API's origin, then `extraHeaders`, and the body
    // bytes when given (their type comes from `extraHeaders`). An address off
    // the Web API's origin (one the service named) may only reach public
    // addresses (HttpRequest::publicAddressesOnly). Blocks.
    // Returns a 2xx response; any other status throws ZoteroHTTPFailure with
    // errorMessage(); a transport failure throws AppError::zotero
    // "无法连接到 Zotero Web API：" + the failure's description.
    HttpResponse perform(const std::string& url, const std::string& method,
                         const std::optional<std::string>& apiKey, const HttpHeaders& extraHeaders = {},
                         const std::optional<std::string>& bodyData = std::nullopt,
                         std::stop_token stop = {}) const;

    // The text of a refused reply: "Zotero Web API 请求失败（<status>）：" and
    // the body's "message", else its "error", else the body text (each as
    // its serverTextExcerpt, when not blank), or "Zotero Web API 请求失败
    // （<status>）。".
    static std::string errorMessage(std::string_view body, int statusCode);

    // A fresh "Zotero-Write-Token": 32 lower-case hexadecimal digits, never reused.
    std::string makeWriteToken() const;

    // The key of the first object ("0") of a create reply: from "success",
    // else "successful"; a failure of "0" throws AppError::zotero with the
    // service's message (its serverTextExcerpt); no result throws
    // `fallbackMessage`.
    static std::string createdObjectKey(const ZoteroWriteResponse& response,
                                        std::string_view fallbackMessage);

private:
    std::shared_ptr<HttpClient> m_session;
    std::string m_baseURL;
    std::optional<std::filesystem::path> m_localStorageDirectory;
    UUIDFunction m_makeUUID;
};

} // namespace vellicor
