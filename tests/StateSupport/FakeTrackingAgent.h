#pragma once

#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellicor::test {

// One topic the fake agent tracks.
struct FakeTrackedTopic {
    std::string id;
    std::string name = "预测心智";
    std::string question = "预测加工如何解释知觉？";
    std::string include;
    std::string exclude;
    std::int64_t intervalHours = 720;
    std::optional<std::string> nextDue;
    std::optional<std::string> workflowID;
    // The latest run: its status, or none.
    std::optional<std::string> runStatus;
    std::optional<bool> resumable;
    std::int64_t recommendedCount = 0;
    // The library's paper ids; the entry ids (the paging cursor) count from 1.
    std::vector<std::string> library;
};

// A topic with this id, bound to the workflow when given, with this library.
FakeTrackedTopic trackedTopic(std::string id, std::optional<std::string> workflowID = std::nullopt,
                              std::vector<std::string> library = {});

// The companion cloud service's tracking agent on a loopback server, below
// `prefix` + "/v1/": the account calls a sign-in needs ("auth/login",
// "account", "auth/logout") and the tracking API ("agent", "library",
// "topics", topic and run calls) over topics the test sets up, answered in
// the service's snake-case JSON. Library pages hold `pageSize` entries after
// the cursor. Every tracking call is recorded as "METHOD path" (with
// "?topic_id=..&after=.." for a library page); a scripted answer replaces
// the next answer of its key; one key can be held until released.
class FakeTrackingAgent {
public:
    explicit FakeTrackingAgent(LoopbackServer& server, std::string prefix = "/cloud");

    void setAccountID(std::string accountID);
    void addTopic(FakeTrackedTopic topic);
    std::optional<FakeTrackedTopic> topic(const std::string& id) const;
    void setPageSize(std::size_t pageSize);

    // The next answer of `key` ("GET agent", "POST topics/t1/archive", "GET library").
    void script(const std::string& key, int status, std::string body);
    // Requests of `key` wait until release().
    void hold(const std::string& key);
    // A request of the held key is waiting.
    bool isHolding() const;
    void waitUntilHeld();
    void release();

    // Tracking calls in order, "GET agent", "GET library?topic_id=t1&after=0", ...
    std::vector<std::string> calls() const;
    // How many calls start with `prefix`.
    std::size_t count(const std::string& prefix) const;
    // The JSON bodies of the POSTs of `key`, in order.
    std::vector<Json> bodies(const std::string& key) const;

    static Json topicJSON(const FakeTrackedTopic& topic);

private:
    std::pair<int, std::string> answer(const std::string& method, const std::string& path,
                                       const std::multimap<std::string, std::string>& query,
                                       const std::string& body);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_accountID = "acct-1";                                        // guarded by m_mutex
    std::vector<FakeTrackedTopic> m_topics;                                    // guarded by m_mutex
    std::size_t m_pageSize = 1;                                                // guarded by m_mutex
    std::map<std::string, std::deque<std::pair<int, std::string>>> m_scripted; // guarded by m_mutex
    std::vector<std::string> m_calls;                                          // guarded by m_mutex
    std::map<std::string, std::vector<Json>> m_bodies;                         // guarded by m_mutex
    std::string m_heldKey;                                                     // guarded by m_mutex
    bool m_holding = false;                                                    // guarded by m_mutex
    int m_nextID = 1;                                                          // guarded by m_mutex
};

} // namespace vellicor::test
