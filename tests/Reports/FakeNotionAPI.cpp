/*
 * Serves canned Notion answers over loopback TLS, so that tests can run a real NotionClient and
 * then look at what it sent. A request enters through answer, which checks two headers, then looks
 * for a scripted reply, and last picks a default by method and path; searches go on to
 * answerSearch. The setters change the state these handlers read, and the server runs handlers on
 * its own threads, so both sides take m_mutex. A test sets its replies first, runs a client from
 * client(), then reads the record through requestsTo or otherHostRequests.
 */
#include "FakeNotionAPI.h"

#include "Support/Fixtures.h"

#include <fstream>

namespace vellicor::test {
namespace notion_fake_detail {

// The status is not read from the fixture, so an error recording needs its code passed along with
// its name, as the 401, 404 and 400 replies below do.
FakeNotionAPI::Reply recorded(const char* name, int status = 200) {
    return {status, readFixture(std::string("notion/") + name), "application/json"};
}

// The PNG signature and an empty IHDR-less body: bytes the client only
// carries, never decodes.
constexpr char logoBytes[] = "\x89PNG\r\n\x1a\nvellicor-logo";

} // namespace notion_fake_detail

FakeNotionAPI::FakeNotionAPI() {
    using namespace notion_fake_detail;
    const auto api = [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    };
    // The pattern matches any path, which leaves the choice of reply to answer. Routes must be in
    // place before start, because httplib does not lock its route lists against a running server.
    m_hosts.service().server().Get(".*", api);
    m_hosts.service().server().Post(".*", api);
    m_hosts.service().server().Patch(".*", api);
    // A plain success gives the client no error to stop on, so a request that strays here shows up
    // in otherHostRequests and not as a failed call.
    const auto other = [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content("{}", "application/json");
    };
    m_hosts.other().server().Get(".*", other);
    m_hosts.other().server().Post(".*", other);
    m_hosts.start({{"api.notion.com", 8443}});
    m_dataSources[dataSourceID] = recorded("data_source_retrieve.json");
    m_databases[databaseID] = recorded("database_create.json");
    // With this single page, index 0 is the one valid index: "cursor-1" gets the 400 of
    // answerSearch until setSearchPages supplies more.
    m_searchPages = {Json::parse(readFixture("notion/search_data_sources.json"))};
    m_uploadURL = Json::parse(readFixture("notion/file_upload_create.json"))["upload_url"].get<std::string>();
}

NotionClient FakeNotionAPI::client(BrandAssetBundle brand) const {
    // The callback returns the same UUID on each call, so whatever the client builds from it can
    // be compared with fixed text.
    return NotionClient(m_hosts.session(), baseURL, std::string(NotionClient::defaultAPIVersion),
                        std::move(brand), [] { return std::string(boundaryUUID); });
}

NotionClient FakeNotionAPI::clientWithoutLogo() const {
    return client(BrandAssetBundle(ResourceLocator({})));
}

void FakeNotionAPI::setDataSource(const std::string& id, Reply reply) {
    const std::lock_guard lock(m_mutex);
    m_dataSources[id] = std::move(reply);
}

void FakeNotionAPI::setDatabase(const std::string& id, Reply reply) {
    const std::lock_guard lock(m_mutex);
    m_databases[id] = std::move(reply);
}

void FakeNotionAPI::setSearchPages(std::vector<Json> pages) {
    const std::lock_guard lock(m_mutex);
    m_searchPages = std::move(pages);
}

void FakeNotionAPI::setReply(const std::string& method, const std::string& path, Reply reply) {
    const std::lock_guard lock(m_mutex);
    // The key must equal what answer builds from the request: "GET" and "users/me" become "GET
    // /v1/users/me", so `path` is given without a leading slash.
    m_replies[method + " /v1/" + path] = std::move(reply);
}

void FakeNotionAPI::setAppendReply(int number, Reply reply) {
    const std::lock_guard lock(m_mutex);
    // Restarting the count makes `number` relative to this call, and the new map drops an earlier
    // scripted append. With number 2, the first append gets the recording, the second this reply,
    // the third the recording again.
    m_appendCount = 0;
    m_appendReplies = {{number, std::move(reply)}};
}

void FakeNotionAPI::setUploadURL(std::string url) {
    const std::lock_guard lock(m_mutex);
    m_uploadURL = std::move(url);
}

std::vector<RecordedRequest> FakeNotionAPI::requestsTo(const std::string& method,
                                                       const std::string& pathPrefix) const {
    std::vector<RecordedRequest> found;
    for (auto& request : m_hosts.service().requests()) {
        // This is a prefix match: "pages" finds both "/v1/pages" and "/v1/pages/<id>".
        if (request.method == method && request.path.starts_with("/v1/" + pathPrefix)) {
            found.push_back(std::move(request));
        }
    }
    return found;
}

std::vector<RecordedRequest> FakeNotionAPI::otherHostRequests() const {
    return m_hosts.other().requests();
}

void FakeNotionAPI::answer(const httplib::Request& request, httplib::Response& response) {
    using namespace notion_fake_detail;
    // Both header checks come before the scripted replies, so setReply cannot hide a missing token
    // or version. With both headers wrong, the 401 wins.
    if (request.get_header_value("Authorization") != std::string("Bearer ") + token) {
        answerWith(response, recorded("error_401_unauthorized.json", 401));
        return;
    }
    if (request.get_header_value("Notion-Version") != NotionClient::defaultAPIVersion) {
        answerWith(response, {400, R"({"object":"error","status":400,"code":"missing_version",)"
                                   R"("message":"Notion-Version header failed validation."})"});
        return;
    }
    const std::string& path = request.path;
    std::unique_lock lock(m_mutex);
    // A scripted reply ends the request here. A block append answered this way is therefore not
    // counted in m_appendCount.
    if (const auto scripted = m_replies.find(request.method + " " + path); scripted != m_replies.end()) {
        answerWith(response, scripted->second);
        return;
    }
    const auto under = [&](const std::string& prefix) { return path.starts_with("/v1/" + prefix); };
    const auto lastSegment = path.substr(path.rfind('/') + 1);
    if (request.method == "POST" && path == "/v1/search") {
        // answerSearch locks m_mutex itself, and a std::mutex must not be locked twice by one
        // thread.
        lock.unlock();
        answerSearch(request, response);
    } else if (request.method == "GET" && under("data_sources/")) {
        const auto found = m_dataSources.find(lastSegment);
        answerWith(response, found != m_dataSources.end() ? found->second
                                                          : recorded("error_404_object_not_found.json", 404));
    } else if (request.method == "GET" && under("databases/")) {
        const auto found = m_databases.find(lastSegment);
        answerWith(response, found != m_databases.end() ? found->second
                                                        : recorded("error_404_object_not_found.json", 404));
    } else if (request.method == "POST" && path == "/v1/pages") {
        answerWith(response, recorded("page_create_in_data_source.json"));
    } else if (request.method == "PATCH" && under("pages/")) {
        // The reply reports the page as trashed without looking at the body; what the client asked
        // for has to be checked in the recorded request.
        answerWith(response, {200, Json{{"object", "page"}, {"id", lastSegment}, {"in_trash", true}}.dump()});
    } else if (request.method == "PATCH" && under("blocks/") && path.ends_with("/children")) {
        const int number = ++m_appendCount;
        const auto scripted = m_appendReplies.find(number);
        answerWith(response, scripted != m_appendReplies.end() ? scripted->second
                                                               : recorded("blocks_children_append.json"));
    } else if (request.method == "POST" && path == "/v1/file_uploads") {
        auto created = Json::parse(readFixture("notion/file_upload_create.json"));
        created["upload_url"] = m_uploadURL;
        answerWith(response, {200, created.dump()});
    } else if (request.method == "POST" && under("file_uploads/") && path.ends_with("/send")) {
        answerWith(response, recorded("file_upload_send.json"));
    } else {
        answerWith(response, recorded("error_400_invalid_request_url.json", 400));
    }
}

void FakeNotionAPI::answerSearch(const httplib::Request& request, httplib::Response& response) {
    using namespace notion_fake_detail;
    // With exceptions turned off, a malformed body parses to a discarded value, which is no object
    // and so gets page 0.
    const auto body = Json::parse(request.body, nullptr, false);
    std::size_t index = 0;
    if (body.is_object() && body.contains("start_cursor") && body["start_cursor"].is_string()) {
        const auto cursor = body["start_cursor"].get<std::string>();
        // "cursor-2" gives index 2. A cursor of another form gets 999, past the end of any list
        // shorter than 1000 pages, and so the 400 below.
        index = cursor.starts_with("cursor-") ? std::stoul(cursor.substr(7)) : 999;
    }
    const std::lock_guard lock(m_mutex);
    if (index >= m_searchPages.size()) {
        answerWith(response, {400, R"({"object":"error","status":400,"code":"validation_error",)"
                                   R"("message":"start_cursor is invalid."})"});
        return;
    }
    answerWith(response, {200, m_searchPages[index].dump()});
}

std::filesystem::path writeNotionLogoFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Brand");
    // Binary mode keeps the line-end bytes of the signature unchanged on Windows. The size drops
    // the literal's closing NUL, and the temporary stream closes the file at the end of this
    // statement, before the folder is returned.
    std::ofstream(folder / "Brand" / "logo-reference.png", std::ios::binary)
        .write(notion_fake_detail::logoBytes, sizeof notion_fake_detail::logoBytes - 1);
    return folder;
}

} // namespace vellicor::test
