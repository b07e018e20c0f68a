#pragma once

#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TLSFakeHosts.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellicor::test {

// The Zotero Web API (version 3) as the clients use it, on a TLS loopback
// host "api.zotero.test", with the file storage the upload authorisation
// points to on a second host, "uploads.zotero.test". It checks the API key
// and the version header, pages lists by "limit" and "start", keeps the items
// it is sent with their versions (honouring "If-Unmodified-Since-Version"),
// answers the upload exchange, and records every request. Replies can be
// scripted per test.
class FakeZoteroWebAPI {
public:
    static constexpr const char* apiBaseURL = "https://api.zotero.test/";
    static constexpr const char* uploadURL = "https://uploads.zotero.test/upload";
    static constexpr const char* apiKey = "P9NiFoyLeZu2bZNvvuQPDWsd";
    static constexpr const char* uploadKey = "a28b5f0e9a4d2c3f";

    // A scripted answer that replaces what the fake would do.
    using Reply = FakeReply;

    FakeZoteroWebAPI();

    // A client of the fake; the write tokens of all its clients count up.
    ZoteroWebAPIClient client(std::optional<std::filesystem::path> localStorage = std::nullopt) const;
    std::shared_ptr<HttpClient> session() const { return m_hosts.session(); }

    // GET keys/current.
    void setKeyInfo(std::string body);
    // GET users/<id>/groups, paged.
    void setGroups(std::vector<Json> groups);
    // GET <prefix>/collections, paged ("users/1"); other libraries have none.
    void setCollections(const std::string& prefix, std::vector<Json> collections);
    // GET <prefix>/items (the search): these results, at most "limit" of
    // them unless `honourLimit` is false.
    void setSearchResults(const std::string& prefix, std::vector<Json> items, bool honourLimit = true);
    // Puts an item into the library as if someone had created it.
    void putItem(const std::string& key, Json data, std::int64_t version);

    // Keys given to created objects, in order; afterwards "NEWK0001", …
    void setNextKeys(std::vector<std::string> keys);
    // Scripted answers, for every later request of their kind.
    void setCreateReply(std::optional<Reply> reply);
    void setAuthorizationReply(std::optional<Reply> reply);
    void setUploadStatus(int status);
    void setRegistrationStatus(int status);
    void setPatchReply(std::optional<Reply> reply);

    // The stored item's data and version, if it exists.
    std::optional<Json> itemData(const std::string& key) const;
    std::optional<std::int64_t> itemVersion(const std::string& key) const;

    std::vector<RecordedRequest> apiRequests() const { return m_hosts.service().requests(); }
    // Requests to the storage host: a form (multipart/form-data) whose part
    // "file" is the uploaded file.
    std::vector<RecordedRequest> uploadRequests() const { return m_hosts.other().requests(); }

private:
    struct StoredItem {
        Json data;
        std::int64_t version = 0;
    };

    void answerAPI(const httplib::Request& request, httplib::Response& response);
    void answerUpload(const httplib::Request& request, httplib::Response& response);
    std::string nextKey();

    TLSFakeHosts m_hosts{"api.zotero.test", "uploads.zotero.test"};
    std::shared_ptr<std::atomic<int>> m_tokenCounter = std::make_shared<std::atomic<int>>(0);

    mutable std::mutex m_mutex;
    // Everything below is guarded by m_mutex.
    std::string m_keyInfo;
    std::vector<Json> m_groups;
    std::map<std::string, std::vector<Json>> m_collections;
    std::map<std::string, std::vector<Json>> m_searchResults;
    bool m_searchHonoursLimit = true;
    std::map<std::string, StoredItem> m_items;
    std::int64_t m_libraryVersion = 100;
    std::vector<std::string> m_nextKeys;
    int m_generatedKeys = 0;
    std::optional<Reply> m_createReply;
    std::optional<Reply> m_authorizationReply;
    int m_uploadStatus = 201;
    int m_registrationStatus = 204;
    std::optional<Reply> m_patchReply;
};

} // namespace vellicor::test
