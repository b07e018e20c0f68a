#pragma once

#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
class GlobalRequestCoordinator;
class OpenAlexClient;
} // namespace vellicor

namespace vellicor::test {

// The OpenAlex works endpoint on loopback: GET /works answered by the
// journal ("primary_location.source.issn:<issn>"), the topic
// ("primary_topic.id:<id>") or, for a subscription without a topic, the
// search expression of the request's filter. Unknown queries get an empty
// page. Requests can be held at the door until released. Thread-safe.
class FakeOpenAlex {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    FakeOpenAlex();
    ~FakeOpenAlex();

    // The client the engine uses: unpaced lanes, local calendar UTC.
    std::shared_ptr<const OpenAlexClient> client() const;

    // Page bodies by page number (1 first); a page beyond the list is empty.
    void answerISSN(const std::string& issn, std::vector<Answer> pages);
    void answerTopic(const std::string& topicID, std::vector<Answer> pages);
    void answerSearch(std::vector<Answer> pages);

    void holdRequests();
    void releaseRequests();
    // Blocks until this many requests have arrived in all.
    void waitForRequests(std::size_t count) const;

    std::vector<RecordedRequest> requests() const { return m_server.requests(); }
    // Where the works endpoint lives ("http://127.0.0.1:<port>").
    std::string baseURL() const { return m_server.baseURL(); }
    // The "filter" item of every request so far.
    std::vector<std::string> filters() const;

    // A work of the API's shape with an abstract long enough to be kept.
    static Json work(const std::string& id, const std::optional<std::string>& issnL,
                     const std::string& date = "2024-04-20", int citations = 500);
    // A page body of these works.
    static Answer page(const std::vector<Json>& works);

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    LoopbackServer m_server;
    std::shared_ptr<HttpClient> m_http;
    std::shared_ptr<GlobalRequestCoordinator> m_coordinator;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::vector<Answer>> m_answers; // guarded by m_mutex; "issn:…", "topic:…", "search"
    std::size_t m_arrived = 0;                            // guarded by m_mutex
    bool m_holding = false;                               // guarded by m_mutex
};

} // namespace vellicor::test
