/*
 * Plays the tracking service and its login on the loopback server, backed by topics held in
 * memory. The handler splits a request into method, path, query and body; answer() then logs a
 * tracking call, holds it if asked, and replies from the script or else from the topics. Login,
 * account and other paths outside "tracking/" are answered earlier and are neither logged, held
 * nor scripted. One mutex guards the state, because requests arrive on server threads while the
 * test reads and changes it. To freeze a request, call hold, send it, call waitUntilHeld and then
 * release.
 */
#include "StateSupport/FakeTrackingAgent.h"

#include <algorithm>

namespace vellicor::test {

namespace {

// The account id is "acct-1" here and in the reply to "GET account". setAccountID changes neither,
// only the id sent with the topics and the library pages.
constexpr const char* tokensReply =
    R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":3600,"token_type":"bearer",)"
    R"("account":{"id":"acct-1","email":"me@example.org","status":"active","plan":"free"}})";

// Empty parts are kept, so the number of parts tells the routes apart: "topics/t1/runs" gives
// three, "topics/" gives two, the second empty.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char character : path) {
        if (character == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += character;
        }
    }
    parts.push_back(part);
    return parts;
}

// The title, link and abstract are derived from the paper's id, so a test can tell from any of
// them which paper arrived.
Json entryJSON(std::int64_t id, const std::string& paperID) {
    return Json{
        {"id", id},
        {"paper",
         {{"id", paperID},
          {"title", "Tracked " + paperID},
          {"url", "https://example.org/" + paperID},
          {"abstract", "Abstract of " + paperID},
          {"abstract_source", "openalex"},
          {"authors", Json::array({"Ada Lovelace"})},
          {"year", 2025},
          {"venue", "Journal of Tracking"}}},
        {"judgment",
         {{"category", "direct"}, {"reason", "相关"}, {"evidence", Json::array()}, {"limitation", ""}}},
        {"run_id", "run-1"}};
}

} // namespace

FakeTrackedTopic trackedTopic(std::string id, std::optional<std::string> workflowID,
                              std::vector<std::string> library) {
    FakeTrackedTopic topic;
    topic.id = std::move(id);
    topic.workflowID = std::move(workflowID);
    topic.library = std::move(library);
    return topic;
}

FakeTrackingAgent::FakeTrackingAgent(LoopbackServer& server, std::string prefix) {
    const auto root = prefix + "/v1/";
    // The routes capture this, so the agent must stay alive for as long as the server answers.
    const auto handler = [this, root](const httplib::Request& request, httplib::Response& response) {
        // With the prefix "/cloud", the path "/cloud/v1/tracking/agent" becomes "tracking/agent".
        const auto path = request.path.substr(root.size());
        std::multimap<std::string, std::string> query(request.params.begin(), request.params.end());
        const auto [status, body] = answer(request.method, path, query, request.body);
        response.status = status;
        response.set_content(body, "application/json");
    };
    server.server().Get(root + ".*", handler);
    server.server().Post(root + ".*", handler);
}

void FakeTrackingAgent::setAccountID(std::string accountID) {
    const std::lock_guard lock(m_mutex);
    m_accountID = std::move(accountID);
}

void FakeTrackingAgent::addTopic(FakeTrackedTopic topic) {
    const std::lock_guard lock(m_mutex);
    m_topics.push_back(std::move(topic));
}

// Returns a copy, which stays valid after the lock is gone and does not follow later requests.
std::optional<FakeTrackedTopic> FakeTrackingAgent::topic(const std::string& id) const {
    const std::lock_guard lock(m_mutex);
    for (const auto& topic : m_topics) {
        if (topic.id == id) {
            return topic;
        }
    }
    return std::nullopt;
}

void FakeTrackingAgent::setPageSize(std::size_t pageSize) {
    const std::lock_guard lock(m_mutex);
    m_pageSize = pageSize;
}

// The key is the method and the path below "tracking/" without the query, such as "GET library".
// Answers for one key are used up in the order they were added, each once; after that the computed
// replies return.
void FakeTrackingAgent::script(const std::string& key, int status, std::string body) {
    const std::lock_guard lock(m_mutex);
    m_scripted[key].emplace_back(status, std::move(body));
}

// Holds one key at a time. Clearing m_holding makes waitUntilHeld wait for a new request and not
// return on account of an earlier one.
void FakeTrackingAgent::hold(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_heldKey = key;
    m_holding = false;
}

// Stays true after release until the next hold, so it says that a request was caught, not that one
// is still waiting.
bool FakeTrackingAgent::isHolding() const {
    const std::lock_guard lock(m_mutex);
    return m_holding;
}

// Blocks the calling thread without running its event loop and without a time limit, so the
// request must already be on its way or come from another thread.
void FakeTrackingAgent::waitUntilHeld() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_holding; });
}

void FakeTrackingAgent::release() {
    {
        const std::lock_guard lock(m_mutex);
        // An empty key matches no request, since every key holds at least a method and a space.
        m_heldKey.clear();
    }
    m_changed.notify_all();
}

std::vector<std::string> FakeTrackingAgent::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

// Matches the start of a logged call: "GET library" counts the pages of every topic, and "POST
// topics" also counts calls below it such as "POST topics/t1/runs".
std::size_t FakeTrackingAgent::count(const std::string& prefix) const {
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(
        m_calls.begin(), m_calls.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

// Needs the exact key, unlike count. A key never posted gives an empty list.
std::vector<Json> FakeTrackingAgent::bodies(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_bodies.find(key);
    return found == m_bodies.end() ? std::vector<Json>{} : found->second;
}

Json FakeTrackingAgent::topicJSON(const FakeTrackedTopic& topic) {
    Json json{{"id", topic.id},
              {"name", topic.name},
              {"question", topic.question},
              {"interval_hours", topic.intervalHours},
              {"next_due", topic.nextDue ? Json(*topic.nextDue) : Json(nullptr)},
              {"workflow_id", topic.workflowID ? Json(*topic.workflowID) : Json(nullptr)},
              {"library_count", static_cast<std::int64_t>(topic.library.size())}};
    if (topic.runStatus) {
        Json run{{"id", "run-" + topic.id},
                 {"status", *topic.runStatus},
                 {"updated_at", "2026-12-01T08:00:00Z"},
                 {"created_at", "2026-12-01T08:00:00Z"},
                 {"progress", ""},
                 {"candidate_count", 0},
                 {"reviewed_count", 0},
                 {"recommended_count", topic.recommendedCount},
                 {"pending", 0},
                 {"charged_tokens", 0},
                 {"warning_count", 0}};
        // Left out when unset, unlike the fields above that are sent as null, so a test can serve
        // a run without this field.
        if (topic.resumable) {
            run["resumable"] = *topic.resumable;
        }
        json["latest_run"] = run;
    } else {
        json["latest_run"] = nullptr;
    }
    return json;
}

std::pair<int, std::string> FakeTrackingAgent::answer(const std::string& method, const std::string& path,
                                                      const std::multimap<std::string, std::string>& query,
                                                      const std::string& body) {
    if (method == "POST" && (path == "auth/login" || path == "auth/register")) {
        return {200, tokensReply};
    }
    if (method == "GET" && path == "account") {
        return {200, R"({"id":"acct-1","email":"me@example.org","status":"active"})"};
    }
    if (method == "POST" && path == "auth/logout") {
        return {200, R"({"message":"ok"})"};
    }
    const std::string trackingPrefix = "tracking/";
    if (path.rfind(trackingPrefix, 0) != 0) {
        return {404, R"({"detail":"Not Found"})"};
    }
    const auto tracking = path.substr(trackingPrefix.size());
    const auto key = method + " " + tracking;
    // Held from here to the return, except while a held request waits, so each reply is computed
    // from one consistent state.
    std::unique_lock lock(m_mutex);
    // The log entry of a library call carries its query, as in "GET library?topic_id=t1&after=0",
    // while scripts, holds and bodies go by the plain key.
    auto call = key;
    if (tracking == "library") {
        const auto topicID = query.find("topic_id");
        const auto after = query.find("after");
        call += "?topic_id=" + (topicID == query.end() ? std::string() : topicID->second) +
                "&after=" + (after == query.end() ? std::string() : after->second);
    }
    m_calls.push_back(call);
    if (method == "POST") {
        // Parsing with exceptions off stores a discarded value for a malformed body and does not
        // throw on the server's thread.
        m_bodies[key].push_back(Json::parse(body, nullptr, false));
    }
    // The call is already logged, so a test can see it while it is held. Waiting gives up the
    // mutex, which lets the test change topics or add a script; the reply is worked out only after
    // the release and reflects those changes.
    if (key == m_heldKey) {
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_heldKey != key; });
    }
    // A scripted answer replaces the computed one entirely: a scripted "POST topics" creates no
    // topic.
    if (auto scripted = m_scripted.find(key); scripted != m_scripted.end() && !scripted->second.empty()) {
        auto answer = scripted->second.front();
        scripted->second.pop_front();
        return answer;
    }

    const auto parts = segments(tracking);
    // The iterator is good only under the lock and until m_topics changes.
    const auto findTopic = [&](const std::string& id) {
        return std::find_if(m_topics.begin(), m_topics.end(),
                            [&](const FakeTrackedTopic& topic) { return topic.id == id; });
    };
    if (key == "GET agent") {
        Json topics = Json::array();
        for (const auto& topic : m_topics) {
            topics.push_back(topicJSON(topic));
        }
        return {200, Json{{"account_id", m_accountID}, {"topics", topics}}.dump()};
    }
    if (key == "GET library") {
        const auto topicID = query.find("topic_id");
        const auto after = query.find("after");
        // A request without a topic id ends in the same 404 as one for an unknown topic.
        const auto topic = topicID == query.end() ? m_topics.end() : findTopic(topicID->second);
        if (topic == m_topics.end() || after == query.end()) {
            return {404, R"({"detail":"没有这个追踪。"})"};
        }
        // The cursor is the number of entries the client already has. With five papers, a page
        // size of 2 and after=2, the page holds the ids 3 and 4, next_cursor is 4 and has_more is
        // true; after=4 then gives the id 5 and has_more false. A cursor past the end gives an
        // empty page and comes back unchanged.
        const auto cursor = static_cast<std::size_t>(std::stoll(after->second));
        Json entries = Json::array();
        std::size_t index = cursor;
        for (; index < topic->library.size() && entries.size() < m_pageSize; ++index) {
            entries.push_back(entryJSON(static_cast<std::int64_t>(index + 1), topic->library[index]));
        }
        return {200, Json{{"account_id", m_accountID},
                          {"topic_id", topic->id},
                          {"workflow_id", topic->workflowID.value_or("")},
                          {"entries", entries},
                          {"next_cursor", static_cast<std::int64_t>(index)},
                          {"has_more", index < topic->library.size()}}
                         .dump()};
    }
    if (key == "POST topics") {
        const auto request = Json::parse(body, nullptr, false);
        FakeTrackedTopic created;
        created.id = "topic-new-" + std::to_string(m_nextID++);
        created.name = request.value("name", "");
        created.question = request.value("question", "");
        created.include = request.value("include", "");
        created.exclude = request.value("exclude", "");
        created.intervalHours = request.value("interval_hours", 0);
        // A missing workflow_id is stored as an empty string, which topicJSON sends as "" and not
        // as null.
        created.workflowID = request.value("workflow_id", "");
        m_topics.push_back(created);
        return {201, Json{{"id", created.id}}.dump()};
    }
    // The include and exclude texts are sent only here; the topic list from topicJSON leaves them
    // out.
    if (parts.size() == 2 && parts[0] == "topics" && method == "GET") {
        const auto topic = findTopic(parts[1]);
        if (topic == m_topics.end()) {
            return {404, R"({"detail":"没有这个追踪。"})"};
        }
        return {200, Json{{"name", topic->name},
                          {"question", topic->question},
                          {"include", topic->include},
                          {"exclude", topic->exclude},
                          {"interval_hours", topic->intervalHours}}
                         .dump()};
    }
    if (parts.size() == 3 && parts[0] == "topics" && method == "POST") {
        const auto topic = findTopic(parts[1]);
        if (topic == m_topics.end()) {
            return {404, R"({"detail":"没有这个追踪。"})"};
        }
        const auto request = Json::parse(body, nullptr, false);
        if (parts[2] == "workflow") {
            topic->workflowID = request.value("workflow_id", "");
        } else if (parts[2] == "schedule") {
            topic->intervalHours = request.value("interval_hours", 0);
        } else if (parts[2] == "archive") {
            // Ends the life of the iterator, so nothing after this branch may use topic.
            m_topics.erase(topic);
        } else if (parts[2] == "edit") {
            // An edit replaces all five fields: one missing from the request becomes empty, or 0
            // for the interval.
            topic->name = request.value("name", "");
            topic->question = request.value("question", "");
            topic->include = request.value("include", "");
            topic->exclude = request.value("exclude", "");
            topic->intervalHours = request.value("interval_hours", 0);
        } else if (parts[2] == "runs") {
            // The new run takes the place of the earlier one, and resumable is cleared so that it
            // is left out again. The run's id comes from the topic's, so repeated runs of one
            // topic share it.
            topic->runStatus = "queued";
            topic->resumable.reset();
            return {201, Json{{"id", "run-" + topic->id}}.dump()};
        } else {
            return {404, R"({"detail":"Not Found"})"};
        }
        return {200, R"({"ok":true})"};
    }
    // Echoes the run's id without looking it up, and leaves the status of the topic's run as it
    // was.
    if (parts.size() == 3 && parts[0] == "runs" && parts[2] == "resume" && method == "POST") {
        return {201, Json{{"id", parts[1]}}.dump()};
    }
    // Reached by a tracking call that no route took; it has been logged all the same.
    return {404, R"({"detail":"Not Found"})"};
}

} // namespace vellicor::test
