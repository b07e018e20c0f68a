/*
 * Writes a daily report to Notion as a new page. createReportPage resolves the target, creates the
 * page with its properties alone, uploads the logo and then appends the body in batches. The
 * appends and the clean-up both need the id from createPage, and the blocks are built only after
 * the upload because they take its id. A failed logo upload costs only the logo, while a failure
 * in writing the body moves the page to the trash and is thrown on.
 */
#include "Reports/NotionClient.h"

#include "Domain/DailyReport.h"
#include "Domain/NotionOutputSettings.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Reports/NotionReportBlockBuilder.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace vellicor {
namespace detail::notion_pages {

using namespace std::chrono_literals;

constexpr std::string_view reportTypeName = "论文推送";
// Notion takes single-part uploads of up to 20 MB.
constexpr std::uintmax_t maximumLogoSize = 20 * 1024 * 1024;

Json textObject(std::string_view text) {
    return {{"type", "text"}, {"text", {{"content", std::string(text)}}}};
}

// The title as text objects within Notion's length limits (one for an
// everyday title).
Json titleText(const std::string& title) {
    Json items = Json::array();
    for (const auto& chunk : NotionReportBlockBuilder::splitIntoChunks(title)) {
        items.push_back(textObject(chunk));
    }
    // When the splitter gives no chunk, one text object is still added, so the title property is
    // never sent as an empty list.
    if (items.empty()) {
        items.push_back(textObject(repairUTF8(title)));
    }
    return items;
}

// Notion keys properties by the names they have in the target's own schema, so both names come
// from resolveDataSource. A target without a suitable select property gets the title alone.
Json makeProperties(const DailyReport& report, const ResolvedDataSource& target) {
    Json properties = Json::object();
    properties[target.titlePropertyName] = {{"title", titleText(report.title)}};
    if (target.typeSelectPropertyName) {
        properties[*target.typeSelectPropertyName] = {{"select", {{"name", reportTypeName}}}};
    }
    return properties;
}

std::optional<std::string> pageTextMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool isAbsoluteAddress(const std::string& text) {
    const auto components = URLComponents::parse(text);
    return components && components->scheme && components->host && !components->host->empty();
}

std::optional<std::string> readLogo(const std::filesystem::path& path) {
    std::error_code error;
    // The size is asked for before the file is opened, so an oversized file is never read into
    // memory. A file of exactly 20 * 1024 * 1024 = 20971520 bytes still passes.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumLogoSize) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(); only a real read error does, and then the
    // partial bytes are dropped.
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace detail::notion_pages

std::optional<std::string> NotionClient::createReportPage(const DailyReport& report,
                                                          const NotionOutputSettings& settings,
                                                          std::string_view token,
                                                          std::stop_token stop) const {
    const std::string bearer = bearerToken(token);
    const ResolvedDataSource target = resolveDataSource(settings.databaseID, bearer, stop);
    // This stands outside the try block: if it throws, there is no page id that moveToTrash could
    // use.
    const CreatedNotionPage page = createPage(report, target, bearer, stop);
    try {
        const auto logo = uploadLogo(bearer, stop);
        appendBlocks(NotionReportBlockBuilder::makeBlocks(report, logo), page.id, bearer, stop);
    } catch (...) {
        // A page with only some of its body would stay beside the complete
        // one a retry writes; it goes to the trash (where the user can still
        // restore it) before the failure is reported.
        moveToTrash(page.id, bearer);
        throw;
    }
    return page.url;
}

CreatedNotionPage NotionClient::createPage(const DailyReport& report, const ResolvedDataSource& target,
                                           const std::string& token, std::stop_token stop) const {
    using namespace detail::notion_pages;
    const Json body = {{"parent", {{"type", "data_source_id"}, {"data_source_id", target.id}}},
                       {"properties", makeProperties(report, target)}};
    const Json answer = requestJSON("POST", endpoint({"pages"}), token, &body, stop);
    auto id = pageTextMember(answer, "id");
    // The id becomes a path segment in appendBlocks and moveToTrash, where "." or ".." would point
    // to another address, so an unusable one is refused here before any body is sent.
    if (!id || id->empty() || *id == "." || *id == ".." || !isValidUTF8(*id)) {
        throw AppError::network("Notion 页面创建成功，但响应中缺少页面 ID。");
    }
    CreatedNotionPage page;
    page.id = std::move(*id);
    page.url = pageTextMember(answer, "url");
    // Either address may be missing. The page then still counts as written, and createReportPage
    // returns nothing for its address.
    if (!page.url) {
        page.url = pageTextMember(answer, "public_url");
    }
    return page;
}

void NotionClient::appendBlocks(const std::vector<Json>& blocks, const std::string& pageID,
                                std::string_view token, std::stop_token stop) const {
    if (blocks.empty()) {
        return;
    }
    const std::string bearer = bearerToken(token);
    const std::string url = endpoint({"blocks", pageID, "children"});
    // Each batch is sent only after the one before it was accepted, which keeps the blocks in
    // order. With a batch size of n, 2n + 1 blocks take three requests, the last with one block. A
    // failure midway leaves the earlier batches on the page, which is why createReportPage trashes
    // it.
    for (std::size_t start = 0; start < blocks.size(); start += appendBatchSize) {
        const auto end = std::min(blocks.size(), start + appendBatchSize);
        Json body = {{"children", Json::array()}};
        for (std::size_t i = start; i < end; ++i) {
            body["children"].push_back(blocks[i]);
        }
        requestJSON("PATCH", url, bearer, &body, stop);
    }
}

FileUploadContext NotionClient::createFileUpload(const BrandUploadAsset& asset, const std::string& token,
                                                 std::stop_token stop) const {
    using namespace detail::notion_pages;
    const Json body = {
        {"mode", "single_part"}, {"filename", asset.fileName}, {"content_type", asset.contentType}};
    const Json answer = requestJSON("POST", endpoint({"file_uploads"}), token, &body, stop);
    auto id = pageTextMember(answer, "id");
    auto uploadURL = pageTextMember(answer, "upload_url");
    if (!id || !uploadURL || !isAbsoluteAddress(*uploadURL)) {
        throw AppError::network("Notion 文件上传初始化成功，但缺少上传地址。");
    }
    // The upload carries the token: only to the API's own scheme, host and port.
    if (!isOnAPIOrigin(*uploadURL)) {
        throw AppError::network("Notion 返回的上传地址不在 Notion API 主机上，已拒绝上传。");
    }
    return {std::move(*id), std::move(*uploadURL)};
}

void NotionClient::sendFileUpload(const FileUploadContext& upload, const BrandUploadAsset& asset,
                                  const std::string& token, std::stop_token stop) const {
    // The same boundary has to appear in the Content-Type header and in the body, or the receiver
    // can't find the file part. The upload address has already passed the origin check in
    // createFileUpload, which matters because baseRequest attaches the token.
    const std::string boundary = "Boundary-" + m_makeUUID();
    HttpRequest request = baseRequest("POST", upload.uploadURL, token);
    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    request.headers.set("Content-Type", contentType);
    request.body = HttpBytesBody{multipartBody(asset, boundary), contentType};
    exchange(request, stop);
}

std::optional<std::string> NotionClient::uploadLogo(const std::string& token, std::stop_token stop) const {
    using namespace detail::notion_pages;
    const auto path = m_brandAssets.resourcePath("logo-reference", "png");
    if (!path) {
        return std::nullopt;
    }
    auto bytes = readLogo(*path);
    if (!bytes) {
        return std::nullopt;
    }
    const BrandUploadAsset asset{"logo-reference.png", "image/png", std::move(*bytes)};
    try {
        const FileUploadContext upload = createFileUpload(asset, token, stop);
        sendFileUpload(upload, asset, token, stop);
        return upload.id;
    } catch (const CancellationError&) {
        // Cancellation ends the whole delivery, so it is passed on and not treated as a missing
        // logo.
        throw;
    } catch (const std::exception&) {
        // The page is written without its logo.
        return std::nullopt;
    }
}

void NotionClient::moveToTrash(const std::string& pageID, const std::string& token) const {
    try {
        HttpRequest request = baseRequest("PATCH", endpoint({"pages", pageID}), token);
        // Not stoppable (the delivery is being abandoned), so kept short.
        request.connectTimeout = std::chrono::seconds(15);
        request.idleTimeout = std::chrono::seconds(15);
        request.headers.set("Content-Type", "application/json");
        request.body = HttpBytesBody{encodeJSON(Json{{"in_trash", true}}), "application/json"};
        // The empty stop token can never be triggered, so this request still goes out when the
        // delivery failed because it was stopped.
        exchange(request, {});
    } catch (const std::exception&) {
        // The failure that led here is the one reported.
    }
}

std::string NotionClient::multipartBody(const BrandUploadAsset& asset, std::string_view boundary) {
    std::string body;
    body.reserve(asset.bytes.size() + 256);
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + asset.fileName + "\"\r\n";
    body += "Content-Type: " + asset.contentType + "\r\n\r\n";
    body += asset.bytes;
    // The line break before the boundary belongs to the delimiter, not to the file, so the image
    // bytes arrive unchanged. The two hyphens after the boundary mark the end of the whole body.
    body += "\r\n--";
    body += boundary;
    body += "--\r\n";
    return body;
}

} // namespace vellicor
