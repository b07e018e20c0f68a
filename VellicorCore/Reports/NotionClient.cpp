/*
 * Talks to the Notion API: it lists data sources, resolves a user's id to one of them and writes a
 * report there as a page. Each public operation prepares the token with bearerToken, builds its
 * address with endpoint and sends through requestJSON or baseRequest, all of which end in
 * exchange. exchange turns a refusal into NotionAPIError and otherwise returns a JSON object,
 * possibly empty, so callers check the members they need. createReportPage has a fixed order:
 * resolve the target, create the page, upload the logo, append the blocks.
 */
#include "Reports/NotionClient.h"

#include "Domain/DailyReport.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/NotionTargetKind.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"
#include "Platform/ServerTextExcerpt.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Reports/NotionAPIError.h"
#include "Reports/NotionReportBlockBuilder.h"

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstring>
#include <limits>
#include <set>

#include <fstream>
#include <iterator>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace vellicor {
namespace detail::notion_client {

using namespace std::chrono_literals;

constexpr std::string_view unresolvableTargetMessage =
    "无法从 Notion 解析数据源，请确认输入的是 Data Source ID 或旧版 Database ID。";
constexpr std::string_view emptyTargetMessage = "Notion Data Source / Database ID 为空。";
constexpr std::string_view untitledDataSource = "未命名 Data Source";
// A search page of 100 data sources with their property schemas is well
// below a megabyte; anything near this is not Notion.
constexpr std::uint64_t maximumNotionReplySize = 32 * 1024 * 1024;

// Header text must not carry a line break or other control character: it
// would end the field and start another.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would count as
        // below 0x20. The cast keeps Chinese text from being taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// An empty segment would leave a double slash in the address, and "." or ".." would be read as a
// step within the path. Percent-encoding does not help there, since dots are left as they are.
bool isUsableSegment(std::string_view segment) {
    return !segment.empty() && segment != "." && segment != ".." && isValidUTF8(segment);
}

// Accepts any JSON value: a non-object, a missing key, a null and a non-string all give nothing,
// so callers need no checks of their own.
std::optional<std::string> textMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The member as a list of objects; nothing when it is missing, not a list,
// or holds anything but objects.
const Json* objectArrayMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() ||
        !std::all_of(found->begin(), found->end(), [](const Json& element) { return element.is_object(); })) {
        return nullptr;
    }
    // The pointer leads into the caller's object and is valid only while that object lives
    // unchanged.
    return &*found;
}

// Joins the pieces without a separator, preferring "plain_text" and falling back to the content of
// "text": [{"plain_text": "A"}, {"text": {"content": "B"}}] gives "AB". A null list and a list
// without text both give nothing.
std::optional<std::string> plainTextOfRichText(const Json* items) {
    if (!items) {
        return std::nullopt;
    }
    std::string text;
    for (const auto& item : *items) {
        if (auto plain = textMember(item, "plain_text")) {
            text += *plain;
        } else if (item.contains("text")) {
            if (auto content = textMember(item["text"], "content")) {
                text += *content;
            }
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> extractDataSourceTitle(const Json& object) {
    // A title of nothing but white space counts as missing, so "name" gets its chance.
    if (auto title = trimmedOrNil(plainTextOfRichText(objectArrayMember(object, "title")))) {
        return title;
    }
    return trimmedOrNil(textMember(object, "name"));
}

// Gives nothing for any object other than a data source, such as a page, and for one without an
// id; searchTargets simply skips those.
std::optional<NotionTargetSummary> makeTargetSummary(const Json& element) {
    const auto object = textMember(element, "object");
    const auto id = textMember(element, "id");
    if (!object || !id || *object != "data_source") {
        return std::nullopt;
    }
    NotionTargetSummary summary;
    summary.id = *id;
    summary.kind = NotionTargetKind::dataSource;
    summary.title = extractDataSourceTitle(element).value_or(std::string(untitledDataSource));
    // Shows the start of the id to tell data sources with the same title apart: "1234abcd-5678"
    // becomes "Data Source · 1234abcd". The id in the summary stays as Notion sent it.
    summary.subtitle = "Data Source · " + graphemePrefix(trimmed(*id), 8);
    summary.url = textMember(element, "url");
    if (!summary.url) {
        summary.url = textMember(element, "public_url");
    }
    return summary;
}

std::unique_ptr<icu::Collator> makeTitleCollator() {
    // "C" and "POSIX" map to en_US_POSIX, whose order is the byte order with
    // capitals first; people expect the root order there.
    const auto& preferred = icu::Locale::getDefault();
    const auto& locale =
        std::strcmp(preferred.getVariant(), "POSIX") == 0 ? icu::Locale::getRoot() : preferred;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // Null is an accepted result here: titleOrderedBefore then compares lowercased text.
    if (U_FAILURE(status) || !collator) {
        return nullptr;
    }
    // Secondary strength: letter case is ignored, accents still count.
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

// The user's locale order, letter case ignored.
bool titleOrderedBefore(const std::string& left, const std::string& right) {
    // A collator is costly to open and not safe to share between threads.
    thread_local const std::unique_ptr<icu::Collator> collator = makeTitleCollator();
    // compareUTF8 takes 32-bit lengths, so a longer title goes to the fallback below instead of
    // having its length cut by the cast.
    constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    if (collator && left.size() <= limit && right.size() <= limit) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result =
            collator->compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                                  icu::StringPiece(right.data(), static_cast<int32_t>(right.size())), status);
        if (U_SUCCESS(status)) {
            // Equal titles answer false in both directions, as a sort comparison requires.
            // "Papers" and "papers" are equal at this strength, so the stable sort leaves them in
            // search order.
            return result == UCOL_LESS;
        }
    }
    return lowercased(left) < lowercased(right);
}

// "Notion 请求失败（<status>）：<detail>": Notion's own message, else the body
// as text, else "未知错误" for a body that is not UTF-8.
[[noreturn]] void throwRefusedStatus(int status, const Json& answer, const std::string& body) {
    // exchange passes an empty object when the body is not a JSON object. Both member lookups then
    // find nothing, so the raw body becomes the detail and the error carries no code.
    std::string detail;
    if (auto message = textMember(answer, "message")) {
        detail = std::move(*message);
    } else if (isValidUTF8(body)) {
        detail = body;
    } else {
        detail = "未知错误";
    }
    throw NotionAPIError(status, textMember(answer, "code"),
                         "Notion 请求失败（" + std::to_string(status) + "）：" + serverTextExcerpt(detail));
}

std::string notionPercentEncoded(std::string_view segment) {
    return percentEncoded(segment, "");
}

} // namespace detail::notion_client

// White space around the token is trimmed first, so only a control character that remains is
// refused. A prepared token passes through again unchanged, which lets resolveDataSource and
// appendBlocks take either a raw or a prepared one.
std::string NotionClient::bearerToken(std::string_view token) {
    std::string prepared = trimmed(token);
    if (detail::notion_client::hasControlCharacter(prepared)) {
        throw AppError::configuration("Notion Token 含有无效的控制字符，请重新填写。");
    }
    return prepared;
}

NotionClient::NotionClient(std::shared_ptr<HttpClient> session, std::string baseURL, std::string apiVersion,
                           BrandAssetBundle brandAssets, UUIDFunction makeUUID)
    : m_session(std::move(session))
    , m_baseURL(std::move(baseURL))
    , m_apiVersion(std::move(apiVersion))
    , m_brandAssets(std::move(brandAssets))
    , m_makeUUID(std::move(makeUUID)) {
    while (!m_baseURL.empty() && m_baseURL.back() == '/') {
        m_baseURL.pop_back();
    }
}

std::string NotionClient::endpoint(std::initializer_list<std::string_view> segments) const {
    using namespace detail::notion_client;
    std::string address = m_baseURL;
    for (const auto segment : segments) {
        // Each segment is checked and encoded on its own, because ids come from the user or from
        // an answer. A bad one throws before any request is made.
        if (!isUsableSegment(segment)) {
            throw AppError::network("无法构造 Notion 请求地址。");
        }
        address += "/" + notionPercentEncoded(segment);
    }
    return address;
}

bool NotionClient::isOnAPIOrigin(std::string_view url) const {
    const auto api = URLComponents::parse(m_baseURL);
    const auto other = URLComponents::parse(url);
    if (!api || !other || !api->scheme || !other->scheme || !api->host || !other->host || other->user) {
        return false;
    }
    // By the time this is used both schemes are equal and one of http or https, so 80 can only
    // stand for http.
    const auto defaultPort = [](const std::string& scheme) { return scheme == "https" ? 443 : 80; };
    const std::string apiScheme = asciiLowercased(*api->scheme);
    const std::string otherScheme = asciiLowercased(*other->scheme);
    if ((otherScheme != "https" && otherScheme != "http") || apiScheme != otherScheme) {
        return false;
    }
    return api->normalizedHost() == other->normalizedHost() &&
           api->port.value_or(defaultPort(apiScheme)) == other->port.value_or(defaultPort(otherScheme));
}

// Sets what every request shares. Content-Type is left to the callers, since JSON requests and the
// multipart upload need different ones, and moveToTrash shortens the timeouts afterwards.
HttpRequest NotionClient::baseRequest(std::string_view method, std::string url,
                                      const std::string& token) const {
    using namespace detail::notion_client;
    HttpRequest request;
    request.method = std::string(method);
    request.url = std::move(url);
    request.connectTimeout = 60s;
    request.idleTimeout = 60s;
    // The token goes to the API alone: a redirect is answered as it is and
    // then refused like any status outside 2xx.
    request.followRedirects = false;
    request.maximumBodySize = maximumNotionReplySize;
    request.headers.set("Authorization", "Bearer " + token);
    request.headers.set("Notion-Version", m_apiVersion);
    return request;
}

Json NotionClient::exchange(const HttpRequest& request, std::stop_token stop) const {
    using namespace detail::notion_client;
    const HttpResponse response = m_session->send(request, stop);
    if (response.statusCode < 100 || response.statusCode > 999) {
        throw AppError::network("Notion 响应无效。");
    }
    // A successful answer that is empty, broken or not an object becomes an empty object. Success
    // therefore promises only the status, and a caller that needs a member must test for it.
    Json answer = Json::object();
    if (auto parsed = parseJSON(response.body); parsed && parsed->is_object()) {
        answer = std::move(*parsed);
    }
    if (!response.isSuccess()) {
        throwRefusedStatus(response.statusCode, answer, response.body);
    }
    return answer;
}

Json NotionClient::requestJSON(std::string_view method, std::string url, const std::string& token,
                               const Json* body, std::stop_token stop) const {
    HttpRequest request = baseRequest(method, std::move(url), token);
    request.headers.set("Content-Type", "application/json");
    // A null body, as in the GET requests, sends no body at all.
    if (body) {
        std::string encoded = encodeJSON(*body);
        // encodeJSON answers "{}" for a value it cannot write; no body the
        // client sends is an empty object, so that answer is the failure.
        if (encoded == "{}" && !(body->is_object() && body->empty())) {
            throw AppError::network("无法编码 Notion 请求内容。");
        }
        request.body = HttpBytesBody{std::move(encoded), "application/json"};
    }
    return exchange(request, stop);
}

// Works in three steps: collect data sources page by page, drop repeated ids, then sort by title.
std::vector<NotionTargetSummary> NotionClient::searchTargets(std::string_view query, std::string_view token,
                                                             std::stop_token stop) const {
    using namespace detail::notion_client;
    const std::string bearer = bearerToken(token);
    // The most recently edited come first, so when a limit cuts the search short, the older ones
    // are left out. The order shown to the user is set by the sort at the end.
    Json firstBody = {{"page_size", searchPageSize},
                      {"sort", {{"timestamp", "last_edited_time"}, {"direction", "descending"}}}};
    // A blank query is left out of the body instead of being sent as an empty string.
    if (auto text = trimmedOrNil(repairUTF8(query))) {
        firstBody["query"] = std::move(*text);
    }

    std::vector<NotionTargetSummary> collected;
    Json body = firstBody;
    // Empty until a first cursor has been followed. The test for a missing cursor comes before the
    // comparison, so a first page is never taken for a repeat because both are empty.
    std::optional<std::string> previousCursor;
    for (std::size_t page = 1;; ++page) {
        const Json answer = requestJSON("POST", endpoint({"search"}), bearer, &body, stop);
        if (const Json* results = objectArrayMember(answer, "results")) {
            for (const auto& element : *results) {
                if (auto summary = makeTargetSummary(element)) {
                    collected.push_back(std::move(*summary));
                }
            }
        }
        const auto more = answer.find("has_more");
        const bool hasMore = more != answer.end() && more->is_boolean() && more->get<bool>();
        const auto cursor = textMember(answer, "next_cursor");
        // A page that says there is more but gives no cursor (or the same one
        // again) could only be asked for again: it is the last page.
        if (!hasMore || !cursor || cursor == previousCursor || collected.size() >= searchCollectionLimit ||
            page >= maximumSearchPages) {
            // Both limits are tested only after a whole page has been added. The list can
            // therefore pass searchCollectionLimit: one entry short of it, a further page is still
            // fetched and kept in full.
            break;
        }
        previousCursor = cursor;
        // Each page repeats the first request's query and sort, with only the cursor added,
        // because a cursor continues that same search.
        body = firstBody;
        body["start_cursor"] = *cursor;
    }

    std::vector<NotionTargetSummary> targets;
    std::set<std::string> seen;
    for (auto& summary : collected) {
        // Pages are fetched one after another, so an entry edited meanwhile can turn up twice; the
        // first one is kept. The id is copied into the set before the summary is moved away.
        if (summary.kind == NotionTargetKind::dataSource && seen.insert(summary.id).second) {
            targets.push_back(std::move(summary));
        }
    }
    std::stable_sort(targets.begin(), targets.end(), [](const auto& left, const auto& right) {
        return titleOrderedBefore(left.title, right.title);
    });
    return targets;
}

// Puts dashes into a bare id of 32 characters: "0123456789abcdef0123456789abcdef" becomes
// "01234567-89ab-cdef-0123-456789abcdef". Text with a dash or of another length is returned
// trimmed but otherwise unchanged, and Notion decides whether it knows it.
std::string NotionClient::normalizeNotionID(std::string_view text) {
    std::string id = trimmed(text);
    const auto characters = graphemeCount(id);
    if (id.find('-') != std::string::npos || characters != 32) {
        return id;
    }
    // Grouped by characters, not bytes: any 32 characters are dashed alike.
    std::string grouped;
    std::size_t taken = 0;
    std::string_view rest = id;
    for (const std::size_t group : {8, 4, 4, 4, 12}) {
        const std::string piece = graphemePrefix(rest, group);
        if (taken > 0) {
            grouped += '-';
        }
        grouped += piece;
        // The size is in bytes while the group is in characters, so a character of several bytes
        // is passed over whole.
        rest.remove_prefix(piece.size());
        taken += group;
    }
    return grouped;
}

// An empty result means "not a data source", and resolveDataSource goes on to try another way. An
// exception means that trying further is pointless and ends the lookup.
std::optional<ResolvedDataSource>
NotionClient::fetchDataSource(const std::string& id, const std::string& token, std::stop_token stop) const {
    using namespace detail::notion_client;
    Json answer;
    try {
        answer = requestJSON("GET", endpoint({"data_sources", id}), token, nullptr, stop);
    } catch (const NotionAPIError& error) {
        // Notion does not know the id as a data source: it may be an older
        // database id. Every other refusal (no access, bad token) is the answer.
        if (error.httpStatus() == 404 || error.code() == "object_not_found") {
            return std::nullopt;
        }
        throw;
    }
    const auto properties = answer.find("properties");
    // An answer without a property schema can't tell where the title goes, so it is handled like
    // an unknown id.
    if (properties == answer.end() || !properties->is_object()) {
        return std::nullopt;
    }
    std::optional<std::string> title;
    std::optional<std::string> exactSelect;
    std::optional<std::string> typeSelect;
    // Keys come in byte order; when several qualify, "类型" wins, else the
    // first "type" in that order.
    for (auto property = properties->begin(); property != properties->end(); ++property) {
        const auto type = textMember(property.value(), "type");
        if (!type) {
            continue;
        }
        if (*type == "title" && !title) {
            title = property.key();
        } else if (*type == "select") {
            // The exact name is kept apart from the "type" match, so it wins wherever it stands in
            // the order. With "Type" and "类型" both present as selects, the second is used. A
            // property with either name but another kind is ignored.
            if (property.key() == "类型") {
                exactSelect = property.key();
            } else if (!typeSelect && lowercased(property.key()) == "type") {
                typeSelect = property.key();
            }
        }
    }
    // Here the data source is known but can't take a page title, so this throws and no database
    // lookup follows.
    if (!title) {
        throw AppError::network("Notion 数据源中没有 title 属性。");
    }
    return ResolvedDataSource{id, *title, exactSelect ? exactSelect : typeSelect};
}

// Tries the id as a data source first and as a database second, so a current id costs one request
// and an older one three.
ResolvedDataSource NotionClient::resolveDataSource(std::string_view targetID, std::string_view token,
                                                   std::stop_token stop) const {
    using namespace detail::notion_client;
    const std::string bearer = bearerToken(token);
    const std::string id = normalizeNotionID(repairUTF8(targetID));
    if (id.empty()) {
        throw AppError::configuration(std::string(emptyTargetMessage));
    }
    // Checked here so that the user gets the message about the id; endpoint would refuse the same
    // text with a general one about the address.
    if (!isUsableSegment(id)) {
        throw AppError::network(std::string(unresolvableTargetMessage));
    }
    if (auto dataSource = fetchDataSource(id, bearer, stop)) {
        return *dataSource;
    }
    // A refusal of this request is not caught: an id unknown in both roles ends in Notion's own
    // error, not in the message at the end.
    const Json database = requestJSON("GET", endpoint({"databases", id}), bearer, nullptr, stop);
    const Json* dataSources = objectArrayMember(database, "data_sources");
    if (dataSources && !dataSources->empty()) {
        // Only the first listed data source is ever written to.
        const auto firstID = textMember(dataSources->front(), "id");
        if (firstID && isUsableSegment(*firstID)) {
            if (auto dataSource = fetchDataSource(*firstID, bearer, stop)) {
                return *dataSource;
            }
        }
    }
    throw AppError::network(std::string(unresolvableTargetMessage));
}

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
    // The chunks are pieces of one title, in order, and Notion shows them joined.
    Json items = Json::array();
    for (const auto& chunk : NotionReportBlockBuilder::splitIntoChunks(title)) {
        items.push_back(textObject(chunk));
    }
    if (items.empty()) {
        items.push_back(textObject(title));
    }
    return items;
}

Json makeProperties(const DailyReport& report, const ResolvedDataSource& target) {
    Json properties = Json::object();
    properties[target.titlePropertyName] = {{"title", titleText(report.title)}};
    // The select value is written only when the schema has a fitting property, since Notion
    // refuses a property it doesn't know.
    if (target.typeSelectPropertyName) {
        properties[*target.typeSelectPropertyName] = {{"select", {{"name", reportTypeName}}}};
    }
    return properties;
}

// Unlike textMember, this doesn't test that the value is an object; its callers pass the result of
// requestJSON, which always is one.
std::optional<std::string> pageTextMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool isAbsoluteAddress(const std::string& text) {
    const auto components = URLComponents::parse(text);
    // Both a scheme and a non-empty host are required, so a relative address such as "/upload/1"
    // is refused.
    return components && components->scheme && components->host && !components->host->empty();
}

// Every problem gives an empty result and no exception, because uploadLogo treats the logo as
// optional. The error_code form of file_size keeps a missing file from throwing.
std::optional<std::string> readLogo(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumLogoSize) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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
    // The target is resolved before anything is written, so a wrong id or token fails without
    // leaving a page behind.
    const ResolvedDataSource target = resolveDataSource(settings.databaseID, bearer, stop);
    const CreatedNotionPage page = createPage(report, target, bearer, stop);
    try {
        const auto logo = uploadLogo(bearer, stop);
        appendBlocks(NotionReportBlockBuilder::makeBlocks(report, logo), page.id, bearer, stop);
    } catch (...) {
        // A page with only some of its body would stay beside the complete
        // one a retry writes; it goes to the trash (where the user can still
        // restore it) before the failure is reported.
        moveToTrash(page.id, bearer);
        // moveToTrash swallows its own errors, so what is thrown on here is the failure that
        // interrupted the body.
        throw;
    }
    return page.url;
}

CreatedNotionPage NotionClient::createPage(const DailyReport& report, const ResolvedDataSource& target,
                                           const std::string& token, std::stop_token stop) const {
    using namespace detail::notion_pages;
    // The page starts with its properties only; the body follows through appendBlocks, as it may
    // need more than one request.
    const Json body = {{"parent", {{"type", "data_source_id"}, {"data_source_id", target.id}}},
                       {"properties", makeProperties(report, target)}};
    const Json answer = requestJSON("POST", endpoint({"pages"}), token, &body, stop);
    auto id = pageTextMember(answer, "id");
    if (!id || id->empty() || *id == "." || *id == ".." || !isValidUTF8(*id)) {
        throw AppError::network("Notion 页面创建成功，但响应中缺少页面 ID。");
    }
    CreatedNotionPage page;
    page.id = std::move(*id);
    page.url = pageTextMember(answer, "url");
    if (!page.url) {
        page.url = pageTextMember(answer, "public_url");
    }
    return page;
}

void NotionClient::appendBlocks(const std::vector<Json>& blocks, const std::string& pageID,
                                std::string_view token, std::stop_token stop) const {
    // Without blocks no request is made, so an empty list is not an error.
    if (blocks.empty()) {
        return;
    }
    const std::string bearer = bearerToken(token);
    const std::string url = endpoint({"blocks", pageID, "children"});
    for (std::size_t start = 0; start < blocks.size(); start += appendBatchSize) {
        // The last batch is cut to what is left, so the index never runs past the list.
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
    // The two refusals are kept apart: this one is for an answer that lacks usable members, the
    // next for a complete address that leads elsewhere.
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
    const std::string boundary = "Boundary-" + m_makeUUID();
    // baseRequest is used directly because requestJSON would label the body as JSON.
    HttpRequest request = baseRequest("POST", upload.uploadURL, token);
    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    request.headers.set("Content-Type", contentType);
    request.body = HttpBytesBody{multipartBody(asset, boundary), contentType};
    exchange(request, stop);
}

// Returns the upload id for the block builder, or nothing when the logo is absent, unreadable, too
// large or not accepted. Creating the upload and sending the bytes are two requests, and the id is
// returned only after both succeeded.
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
        throw;
    } catch (const std::exception&) {
        // The page is written without its logo.
        return std::nullopt;
    }
}

// Runs inside createReportPage's catch block and lets no std::exception out, since one would
// replace the failure being reported. If the request fails, the partial page stays where it is.
void NotionClient::moveToTrash(const std::string& pageID, const std::string& token) const {
    try {
        HttpRequest request = baseRequest("PATCH", endpoint({"pages", pageID}), token);
        // Not stoppable (the delivery is being abandoned), so kept short.
        request.connectTimeout = std::chrono::seconds(15);
        request.idleTimeout = std::chrono::seconds(15);
        request.headers.set("Content-Type", "application/json");
        request.body = HttpBytesBody{encodeJSON(Json{{"in_trash", true}}), "application/json"};
        exchange(request, {});
    } catch (const std::exception&) {
        // The failure that led here is the one reported.
    }
}

std::string NotionClient::multipartBody(const BrandUploadAsset& asset, std::string_view boundary) {
    std::string body;
    // The extra 256 bytes leave room for the boundary lines and part headers, so the image is
    // normally copied without the string growing. It is only a hint; longer headers still fit.
    body.reserve(asset.bytes.size() + 256);
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + asset.fileName + "\"\r\n";
    // The blank line ends the part's headers, and what follows up to the next boundary is the file
    // itself.
    body += "Content-Type: " + asset.contentType + "\r\n\r\n";
    body += asset.bytes;
    body += "\r\n--";
    body += boundary;
    body += "--\r\n";
    return body;
}

} // namespace vellicor
