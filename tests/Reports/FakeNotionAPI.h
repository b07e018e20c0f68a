#pragma once

#include "Platform/BrandAssetBundle.h"
#include "Platform/Json.h"
#include "Reports/NotionClient.h"
#include "Support/LoopbackServer.h"
#include "Support/TLSFakeHosts.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellicor::test {

// The Notion API (version 2026-03-11) as the client uses it, over TLS on a
// loopback server standing in for "api.notion.com", answering with the
// recorded replies of tests/data/notion: search, data sources, databases,
// pages (create, trash), block children, file uploads. It checks the bearer
// token and the version header (a wrong token gets the recorded 401) and
// records every request. A second host, "files.notion.test" (and
// "api.notion.com:8443"), records what reaches it and answers nothing useful:
// tokens must never arrive there.
class FakeNotionAPI {
public:
    static constexpr const char* baseURL = "https://api.notion.com/v1";
    static constexpr const char* token = "ntn_5512345678901aBcDeFgHiJkLmNoPqRsTuVwXyZ";
    // The recorded data source and the older database that lists it.
    static constexpr const char* dataSourceID = "e3631578-250e-4899-bddb-daf07de42f22";
    static constexpr const char* databaseID = "0bc7b2c3-0755-470f-aeff-171771710779";
    // The recorded page a creation answers with.
    static constexpr const char* pageID = "38c9ce7b-60a4-816b-8d49-d22709800565";
    static constexpr const char* pageURL = "https://www.notion.so/no_date-38c9ce7b60a4816b8d49d22709800565";
    static constexpr const char* uploadID = "393abc1e-edcd-81cc-b617-00b2433488d0";
    static constexpr const char* boundaryUUID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

    using Reply = FakeReply;

    FakeNotionAPI();

    // A client of the fake; `brand` finds (or does not find) the logo.
    NotionClient client(BrandAssetBundle brand) const;
    // A client whose brand folder has no logo.
    NotionClient clientWithoutLogo() const;
    std::shared_ptr<HttpClient> session() const { return m_hosts.session(); }

    // GET data_sources/<id>: this answer; by default the recorded data
    // source for dataSourceID and the recorded 404 for any other id.
    void setDataSource(const std::string& id, Reply reply);
    // GET databases/<id>: by default the recorded database for databaseID,
    // the recorded 404 otherwise.
    void setDatabase(const std::string& id, Reply reply);
    // POST search: the first body (no "start_cursor") gets pages[0], a body
    // with "start_cursor" "cursor-<n>" gets pages[n]. By default the recording.
    void setSearchPages(std::vector<Json> pages);
    // Any request to exactly this method and path (under /v1) gets this answer.
    void setReply(const std::string& method, const std::string& path, Reply reply);
    // The `number`-th block append after this call (from 1) gets this answer.
    void setAppendReply(int number, Reply reply);
    // The "upload_url" of the file upload answer (by default the recorded one,
    // on api.notion.com).
    void setUploadURL(std::string url);

    std::vector<RecordedRequest> requests() const { return m_hosts.service().requests(); }
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& pathPrefix) const;
    std::vector<RecordedRequest> otherHostRequests() const;

private:
    void answer(const httplib::Request& request, httplib::Response& response);
    void answerSearch(const httplib::Request& request, httplib::Response& response);

    TLSFakeHosts m_hosts{"api.notion.com", "files.notion.test"};

    mutable std::mutex m_mutex;
    // Everything below is guarded by m_mutex.
    std::map<std::string, Reply> m_dataSources;
    std::map<std::string, Reply> m_databases;
    std::vector<Json> m_searchPages;
    std::map<std::string, Reply> m_replies; // by "METHOD /v1/path"
    std::map<int, Reply> m_appendReplies;
    int m_appendCount = 0;
    std::string m_uploadURL;
};

// A folder holding a small PNG named like the report logo, and one without it.
std::filesystem::path writeNotionLogoFolder(const std::filesystem::path& folder);

} // namespace vellicor::test
