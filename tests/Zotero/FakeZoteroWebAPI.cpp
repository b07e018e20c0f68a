/*
 * Serves canned and stateful answers to Zotero Web API requests, so that tests can drive a real
 * client over HTTP. A test fills the fake through its setters and putItem, runs a client from
 * client(), then looks at the stored items or the recorded requests. Requests to the API host go
 * through answerAPI, which checks the headers and routes by method and path; posts to the storage
 * host go to answerUpload. Server threads and the test share the state, so the setters, getters
 * and both answer methods take m_mutex. Scripted replies stay in force until replaced or reset
 * with std::nullopt.
 */
#include "FakeZoteroWebAPI.h"
#include "Platform/Json.h"

#include <atomic>
#include <cstdio>
#include <regex>

namespace vellicor::test {
namespace {

// "limit" and "start" as the service reads them: 25 and 0 when absent.
std::vector<Json> zoteroFakePage(const std::vector<Json>& records, const httplib::Request& request,
                                 bool honourLimit = true) {
    // std::stoul throws when a parameter is present but is not a number, so the fallback covers
    // absence only.
    const auto number = [&](const char* name, std::size_t fallback) {
        return request.has_param(name) ? static_cast<std::size_t>(std::stoul(request.get_param_value(name)))
                                       : fallback;
    };
    // Clamping start first keeps both iterators in range: with 30 records, start=20 and the
    // default limit give end = min(30, 45) = 30, a page of 10, while start=40 becomes 30 and gives
    // an empty page.
    const auto start = std::min(number("start", 0), records.size());
    const auto limit = honourLimit ? number("limit", 25) : records.size();
    const auto end = std::min(records.size(), start + limit);
    return {records.begin() + static_cast<std::ptrdiff_t>(start),
            records.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Returns void, so callers can write "return zoteroFakeAnswer(...)" to answer and leave the route
// in one statement.
void zoteroFakeAnswer(httplib::Response& response, int status, const std::string& body,
                      const std::string& contentType = "application/json") {
    response.status = status;
    response.set_content(body, contentType);
}

} // namespace

// The patterns match every path, which leaves routing to answerAPI and lets it answer unknown
// paths with its own 404. The handlers are registered before the hosts start, so no request can
// arrive without one.
FakeZoteroWebAPI::FakeZoteroWebAPI() {
    const auto api = [this](const httplib::Request& request, httplib::Response& response) {
        answerAPI(request, response);
    };
    m_hosts.service().server().Get(".*", api);
    m_hosts.service().server().Post(".*", api);
    m_hosts.service().server().Patch(".*", api);
    m_hosts.service().server().Delete(".*", api);
    m_hosts.other().server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        answerUpload(request, response);
    });
    // The storage host is an outside host to the upload, though served from loopback.
    m_hosts.start({}, true);
}

ZoteroWebAPIClient FakeZoteroWebAPI::client(std::optional<std::filesystem::path> localStorage) const {
    // The callback holds its own shared_ptr to the counter, so it stays valid even if the client
    // outlives the fake. Clients share that counter and their tokens never repeat: the first is
    // 00000000-0000-4000-8000-000000000001, whichever client asks. The text has 36 characters and
    // fits the buffer with its terminator.
    auto counter = m_tokenCounter;
    return ZoteroWebAPIClient(m_hosts.session(), apiBaseURL, std::move(localStorage), [counter] {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++*counter);
        return std::string(text);
    });
}

void FakeZoteroWebAPI::setKeyInfo(std::string body) {
    const std::lock_guard lock(m_mutex);
    m_keyInfo = std::move(body);
}

void FakeZoteroWebAPI::setGroups(std::vector<Json> groups) {
    const std::lock_guard lock(m_mutex);
    m_groups = std::move(groups);
}

void FakeZoteroWebAPI::setCollections(const std::string& prefix, std::vector<Json> collections) {
    const std::lock_guard lock(m_mutex);
    m_collections[prefix] = std::move(collections);
}

// The results are kept per prefix, but honourLimit is a single flag for the whole fake: the latest
// call decides it for every prefix.
void FakeZoteroWebAPI::setSearchResults(const std::string& prefix, std::vector<Json> items,
                                        bool honourLimit) {
    const std::lock_guard lock(m_mutex);
    m_searchResults[prefix] = std::move(items);
    m_searchHonoursLimit = honourLimit;
}

// Replaces an item that already has this key. The version is taken as given and does not move
// m_libraryVersion, from which created and patched items get theirs.
void FakeZoteroWebAPI::putItem(const std::string& key, Json data, std::int64_t version) {
    const std::lock_guard lock(m_mutex);
    m_items[key] = {std::move(data), version};
}

void FakeZoteroWebAPI::setNextKeys(std::vector<std::string> keys) {
    const std::lock_guard lock(m_mutex);
    m_nextKeys = std::move(keys);
}

void FakeZoteroWebAPI::setCreateReply(std::optional<Reply> reply) {
    const std::lock_guard lock(m_mutex);
    m_createReply = std::move(reply);
}

void FakeZoteroWebAPI::setAuthorizationReply(std::optional<Reply> reply) {
    const std::lock_guard lock(m_mutex);
    m_authorizationReply = std::move(reply);
}

void FakeZoteroWebAPI::setUploadStatus(int status) {
    const std::lock_guard lock(m_mutex);
    m_uploadStatus = status;
}

void FakeZoteroWebAPI::setRegistrationStatus(int status) {
    const std::lock_guard lock(m_mutex);
    m_registrationStatus = status;
}

void FakeZoteroWebAPI::setPatchReply(std::optional<Reply> reply) {
    const std::lock_guard lock(m_mutex);
    m_patchReply = std::move(reply);
}

std::optional<Json> FakeZoteroWebAPI::itemData(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_items.find(key);
    return it == m_items.end() ? std::nullopt : std::optional(it->second.data);
}

std::optional<std::int64_t> FakeZoteroWebAPI::itemVersion(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_items.find(key);
    return it == m_items.end() ? std::nullopt : std::optional(it->second.version);
}

// The caller must hold m_mutex, which is not recursive, so this method cannot lock it itself. The
// generated counter stands still while scripted keys last: after setNextKeys({"A"}), two creations
// get "A" and "NEWK0001".
std::string FakeZoteroWebAPI::nextKey() {
    if (!m_nextKeys.empty()) {
        auto key = m_nextKeys.front();
        m_nextKeys.erase(m_nextKeys.begin());
        return key;
    }
    char text[16];
    std::snprintf(text, sizeof text, "NEWK%04d", ++m_generatedKeys);
    return text;
}

// The version header is checked before the key, so a request with both wrong gets 400, not 403.
// Both checks read constants only and need no lock; everything after them runs under m_mutex, so
// requests change the library one at a time.
void FakeZoteroWebAPI::answerAPI(const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Zotero-API-Version") != "3") {
        return zoteroFakeAnswer(response, 400, "Invalid Zotero-API-Version", "text/plain");
    }
    if (request.get_header_value("Zotero-API-Key") != apiKey) {
        return zoteroFakeAnswer(response, 403, R"({"message":"Forbidden"})");
    }

    const std::lock_guard lock(m_mutex);
    // regex_match must cover the whole path and the key part excludes slashes, so the items, item
    // and file patterns cannot match the same path. The match refers into path, which lives as
    // long as the request.
    static const std::regex groups(R"(/users/(\d+)/groups)");
    static const std::regex collections(R"(/((?:users|groups)/\d+)/collections)");
    static const std::regex items(R"(/((?:users|groups)/\d+)/items)");
    static const std::regex item(R"(/((?:users|groups)/\d+)/items/([^/]+))");
    static const std::regex file(R"(/((?:users|groups)/\d+)/items/([^/]+)/file)");
    std::smatch match;
    const std::string& path = request.path;

    if (request.method == "GET" && path == "/keys/current") {
        return zoteroFakeAnswer(response, 200, m_keyInfo);
    }
    if (request.method == "GET" && std::regex_match(path, match, groups)) {
        return zoteroFakeAnswer(response, 200, Json(zoteroFakePage(m_groups, request)).dump());
    }
    if (request.method == "GET" && std::regex_match(path, match, collections)) {
        const auto found = m_collections.find(match[1]);
        const auto page =
            found == m_collections.end() ? std::vector<Json>{} : zoteroFakePage(found->second, request);
        return zoteroFakeAnswer(response, 200, Json(page).dump());
    }
    if (request.method == "GET" && std::regex_match(path, match, items)) {
        const auto found = m_searchResults.find(match[1]);
        const auto page = found == m_searchResults.end()
                              ? std::vector<Json>{}
                              : zoteroFakePage(found->second, request, m_searchHonoursLimit);
        return zoteroFakeAnswer(response, 200, Json(page).dump());
    }
    if (request.method == "POST" && std::regex_match(path, match, items)) {
        // A scripted reply returns before anything is stored: no key is used up and the library
        // version stays as it is.
        if (m_createReply) {
            return zoteroFakeAnswer(response, m_createReply->status, m_createReply->body,
                                    m_createReply->contentType);
        }
        const auto objects = Json::parse(request.body);
        Json reply = {{"success", Json::object()},
                      {"successful", Json::object()},
                      {"unchanged", Json::object()},
                      {"failed", Json::object()}};
        // The version rises once per request, so objects created together share it: the first
        // batch gets 101. The reply names each object by its index in the request, written as a
        // string ("0", "1").
        ++m_libraryVersion;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto key = nextKey();
            m_items[key] = {objects[i], m_libraryVersion};
            reply["success"][std::to_string(i)] = key;
            reply["successful"][std::to_string(i)] = {{"key", key}, {"version", m_libraryVersion}};
        }
        response.set_header("Last-Modified-Version", std::to_string(m_libraryVersion));
        return zoteroFakeAnswer(response, 200, reply.dump());
    }
    if (request.method == "POST" && std::regex_match(path, match, file)) {
        // Items are looked up by key alone; the user or group in the path plays no part. An
        // unknown item gets 404 in both steps of the exchange, before any scripted answer.
        if (!m_items.contains(match[2])) {
            return zoteroFakeAnswer(response, 404, "Not found", "text/plain");
        }
        // A body that starts with "upload=" registers a finished upload; other bodies ask for
        // authorisation. The scripted authorisation reply is tested afterwards and so leaves
        // registration alone.
        if (request.body.rfind("upload=", 0) == 0) {
            return zoteroFakeAnswer(response, m_registrationStatus, "", "text/plain");
        }
        if (m_authorizationReply) {
            return zoteroFakeAnswer(response, m_authorizationReply->status, m_authorizationReply->body,
                                    m_authorizationReply->contentType);
        }
        // Shaped like the storage service's form: its own fields, then the file.
        const std::string boundary = "---------------------------2ZTRbd1";
        // The client's form is prefix, file bytes, suffix. The prefix therefore ends with the
        // blank line that closes the part headers, and the suffix starts with the line break
        // before the closing boundary.
        const Json authorization = {
            {"url", uploadURL},
            {"contentType", "multipart/form-data; boundary=" + boundary},
            {"prefix", "--" + boundary + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" +
                           match[2].str() + "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"\r\nContent-Type: "
                           "application/pdf\r\n\r\n"},
            {"suffix", "\r\n--" + boundary + "--\r\n"},
            {"uploadKey", uploadKey}};
        return zoteroFakeAnswer(response, 200, authorization.dump());
    }
    if (std::regex_match(path, match, item)) {
        const auto found = m_items.find(match[2]);
        if (found == m_items.end()) {
            return zoteroFakeAnswer(response, 404, "Not found", "text/plain");
        }
        auto& stored = found->second;
        if (request.method == "GET") {
            // A copy, so that the key and version added for the reply do not end up in the stored
            // data that itemData returns.
            auto data = stored.data;
            data["key"] = found->first;
            data["version"] = stored.version;
            return zoteroFakeAnswer(
                response, 200,
                Json{{"key", found->first}, {"version", stored.version}, {"data", data}}.dump());
        }
        // Applies to every method except GET. A missing header reads as an empty string, which
        // never equals a number, so an unconditional write gets 412.
        const auto expected = request.get_header_value("If-Unmodified-Since-Version");
        if (expected != std::to_string(stored.version)) {
            return zoteroFakeAnswer(response, 412,
                                    "Item has been modified since specified version (expected " + expected +
                                        ", found " + std::to_string(stored.version) + ")",
                                    "text/plain");
        }
        if (request.method == "DELETE") {
            m_items.erase(found);
            return zoteroFakeAnswer(response, 204, "", "text/plain");
        }
        if (request.method == "PATCH") {
            // Comes after the version check, so a scripted patch reply is reached only with the
            // current version.
            if (m_patchReply) {
                return zoteroFakeAnswer(response, m_patchReply->status, m_patchReply->body,
                                        m_patchReply->contentType);
            }
            // Merges at the top level: fields in the body replace the stored ones, the others
            // stay. The item then takes the next library version, which the header reports to the
            // client.
            stored.data.update(Json::parse(request.body));
            stored.version = ++m_libraryVersion;
            response.set_header("Last-Modified-Version", std::to_string(stored.version));
            return zoteroFakeAnswer(response, 204, "", "text/plain");
        }
    }
    zoteroFakeAnswer(response, 404, "Not found", "text/plain");
}

// The form is not examined here; a test checks it through uploadRequests().
void FakeZoteroWebAPI::answerUpload(const httplib::Request&, httplib::Response& response) {
    const std::lock_guard lock(m_mutex);
    zoteroFakeAnswer(response, m_uploadStatus, "", "text/plain");
}

} // namespace vellicor::test
