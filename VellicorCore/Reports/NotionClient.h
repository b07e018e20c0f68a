#pragma once

#include "Domain/NotionTargetSummary.h"
#include "Platform/BrandAssetBundle.h"
#include "Platform/JsonFwd.h"
#include "Platform/Uuid.h"
#include "Reports/BrandUploadAsset.h"
#include "Reports/CreatedNotionPage.h"
#include "Reports/FileUploadContext.h"
#include "Reports/ResolvedDataSource.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class HttpClient;
struct DailyReport;
struct HttpRequest;
struct HttpResponse;
struct NotionOutputSettings;

// The client of the Notion public API: lists the data sources a token can
// reach, resolves what the user typed as the report target, and writes a
// report as a new page (properties, the logo as an uploaded file, the body in
// batches). An immutable value: copies share the transport, calls may run on
// several threads at once, nothing is cached or retried.
//
// The token is trimmed, refused when it holds a control character, and sent
// only to the configured API's own scheme, host and port; redirects are not
// followed. Failures: NotionAPIError (an HttpError) for a refused status,
// AppError::network for an answer the client cannot use, the transport's
// HttpError unchanged, AppError::configuration for an unusable token or an
// empty target, CancellationError when stopped.
class NotionClient {
public:
    static constexpr std::string_view publicBaseURL = "https://api.notion.com/v1";
    static constexpr std::string_view defaultAPIVersion = "2026-03-11";
    // Search results asked for per page; no further page is asked for once
    // this many data sources were collected...
    static constexpr std::size_t searchPageSize = 100;
    static constexpr std::size_t searchCollectionLimit = 200;
    // ...nor after this many pages, whatever the answers say.
    static constexpr std::size_t maximumSearchPages = 100;
    // Blocks per append request, Notion's limit.
    static constexpr std::size_t appendBatchSize = 100;
    // An error body shows at most this many characters in a message.
    static constexpr std::size_t maximumErrorDetailLength = 1000;

    // `baseURL` is the API's address including its path ("/v1"); `brandAssets`
    // finds the logo; `makeUUID` makes the upload boundaries.
    explicit NotionClient(std::shared_ptr<HttpClient> session,
                          std::string baseURL = std::string(publicBaseURL),
                          std::string apiVersion = std::string(defaultAPIVersion),
                          BrandAssetBundle brandAssets = BrandAssetBundle(),
                          UUIDFunction makeUUID = makeUUIDString);

    const std::string& baseURL() const { return m_baseURL; }
    const std::string& apiVersion() const { return m_apiVersion; }

    // The data sources the token can reach, each once (the most recently
    // edited occurrence), sorted by title ignoring case. A blank query lists
    // all. A failure of any page fails the whole search. Blocks.
    std::vector<NotionTargetSummary> searchTargets(std::string_view query, std::string_view token,
                                                   std::stop_token stop = {}) const;

    // Writes the report as a new page of the settings' data source (or of the
    // first data source of an older database id) and returns the page's
    // address when Notion gives one. The logo is best effort: without it the
    // page has no image. When anything fails after the page was created, the
    // page is moved to the trash before the error is passed on, so a retry
    // does not leave a half-written duplicate. Blocks.
    std::optional<std::string> createReportPage(const DailyReport& report,
                                                const NotionOutputSettings& settings, std::string_view token,
                                                std::stop_token stop = {}) const;

    // The data source of an id as typed: read as a data source, else (Notion
    // does not know it as one: 404 or "object_not_found") as an older
    // database whose first data source is read. Throws
    // AppError::configuration "Notion Data Source / Database ID 为空。" for a
    // blank id, AppError::network when neither gives a data source. Blocks.
    ResolvedDataSource resolveDataSource(std::string_view targetID, std::string_view token,
                                         std::stop_token stop = {}) const;

    // Appends the blocks to the page's body in order, at most appendBatchSize
    // a request; no blocks send nothing. The first failure ends it: later
    // batches are not sent, earlier ones stay. Blocks.
    void appendBlocks(const std::vector<Json>& blocks, const std::string& pageID, std::string_view token,
                      std::stop_token stop = {}) const;

    // The id trimmed; 32 characters without "-" come back grouped 8-4-4-4-12
    // with dashes. Anything else (dashed ids, other lengths, addresses) comes
    // back only trimmed. Pure.
    static std::string normalizeNotionID(std::string_view text);

    // The bytes of a single-file "multipart/form-data" body with the part
    // "file". Pure.
    static std::string multipartBody(const BrandUploadAsset& asset, std::string_view boundary);

private:
    // The token trimmed; throws AppError::configuration when it holds a
    // control character (it would break the header it is sent in).
    static std::string bearerToken(std::string_view token);
    // The API address of the path segments, each percent-encoded so that no
    // text can leave its segment. Throws AppError::network for an empty, "."
    // or ".." segment.
    std::string endpoint(std::initializer_list<std::string_view> segments) const;
    HttpRequest baseRequest(std::string_view method, std::string url, const std::string& token) const;
    // Sends, then reads the answer as a JSON object (anything else counts as
    // an empty object) and refuses a status outside 2xx.
    Json exchange(const HttpRequest& request, std::stop_token stop) const;
    Json requestJSON(std::string_view method, std::string url, const std::string& token, const Json* body,
                     std::stop_token stop) const;

    std::optional<ResolvedDataSource> fetchDataSource(const std::string& id, const std::string& token,
                                                      std::stop_token stop) const;
    CreatedNotionPage createPage(const DailyReport& report, const ResolvedDataSource& target,
                                 const std::string& token, std::stop_token stop) const;
    FileUploadContext createFileUpload(const BrandUploadAsset& asset, const std::string& token,
                                       std::stop_token stop) const;
    void sendFileUpload(const FileUploadContext& upload, const BrandUploadAsset& asset,
                        const std::string& token, std::stop_token stop) const;
    // The logo's upload id, or nothing when the image is missing or any step fails.
    std::optional<std::string> uploadLogo(const std::string& token, std::stop_token stop) const;
    // Moves a page to the trash; best effort, even when stopped.
    void moveToTrash(const std::string& pageID, const std::string& token) const;
    // Whether an address lies on the API's own scheme, host and port.
    bool isOnAPIOrigin(std::string_view url) const;

    std::shared_ptr<HttpClient> m_session;
    std::string m_baseURL;
    std::string m_apiVersion;
    BrandAssetBundle m_brandAssets;
    UUIDFunction m_makeUUID;
};

} // namespace vellicor
