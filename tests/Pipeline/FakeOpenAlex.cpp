/*
 * Serves canned works pages over loopback HTTP and hands out a real OpenAlexClient aimed at them,
 * so tests run the client's own request code. Answers are stored under a key built from the ISSN,
 * the topic or the word "search"; handle() builds the same key from a request's filter and picks
 * the page by number. Test and server threads share the answers, the arrival count and the hold
 * flag under m_mutex, with m_changed waking both sides.
 */
#include "FakeOpenAlex.h"

#include "Platform/LocalCalendar.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/OpenAlexClient.h"

namespace vellicor::test {
namespace {

// The value after `key` in a comma-separated filter, or nothing.
std::optional<std::string> filterValue(const std::string& filter, const std::string& key) {
    const auto start = filter.find(key);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const auto valueStart = start + key.size();
    const auto end = filter.find(',', valueStart);
    // substr takes a length, so the end position is turned into one; without a further comma the
    // value runs to the end of the filter.
    return filter.substr(valueStart, end == std::string::npos ? std::string::npos : end - valueStart);
}

Json invertedAbstract() {
    // "Evidence from a long enough abstract for the fetch to keep this work"
    const std::vector<std::string> words = {"Evidence", "from",  "a",  "long", "enough", "abstract", "for",
                                            "the",      "fetch", "to", "keep", "this",   "work"};
    Json index = Json::object();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A new word's entry starts as null and push_back makes it an array, so each word maps to
        // its positions: "Evidence" to [0], "work" to [12].
        index[words[i]].push_back(i);
    }
    return index;
}

} // namespace

FakeOpenAlex::FakeOpenAlex()
    : m_http(makeTestHttpClient())
    , m_coordinator(
          std::make_shared<GlobalRequestCoordinator>(GlobalRequestCoordinatorPolicies::unthrottled(),
                                                     [](std::chrono::nanoseconds, std::stop_token) {})) {
    m_server.server().Get("/works", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    m_server.start();
}

FakeOpenAlex::~FakeOpenAlex() {
    // A handler still held in handle() would wait for ever, and the server could not finish it.
    releaseRequests();
    // Pooled connections first, so stopping the server waits for nobody.
    m_http.reset();
    m_server.stop();
}

std::shared_ptr<const OpenAlexClient> FakeOpenAlex::client() const {
    return std::make_shared<const OpenAlexClient>(m_http, m_coordinator, 5, m_server.baseURL() + "/",
                                                  LocalCalendar("UTC"));
}

void FakeOpenAlex::answerISSN(const std::string& issn, std::vector<Answer> pages) {
    const std::lock_guard lock(m_mutex);
    m_answers["issn:" + issn] = std::move(pages);
}

void FakeOpenAlex::answerTopic(const std::string& topicID, std::vector<Answer> pages) {
    const std::lock_guard lock(m_mutex);
    m_answers["topic:" + topicID] = std::move(pages);
}

void FakeOpenAlex::answerSearch(std::vector<Answer> pages) {
    const std::lock_guard lock(m_mutex);
    m_answers["search"] = std::move(pages);
}

void FakeOpenAlex::holdRequests() {
    const std::lock_guard lock(m_mutex);
    m_holding = true;
}

void FakeOpenAlex::releaseRequests() {
    {
        // The flag changes under the lock so that a handler cannot miss it between checking and
        // sleeping.
        const std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    m_changed.notify_all();
}

void FakeOpenAlex::waitForRequests(std::size_t count) const {
    // The count runs from construction and is never reset; held requests are included, as they are
    // counted before they wait.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_arrived >= count; });
}

std::vector<std::string> FakeOpenAlex::filters() const {
    std::vector<std::string> result;
    for (const auto& request : m_server.requests()) {
        const auto found = request.query.find("filter");
        // A request without a filter adds an empty string, so positions match those of requests().
        result.push_back(found == request.query.end() ? "" : found->second);
    }
    return result;
}

Json FakeOpenAlex::work(const std::string& id, const std::optional<std::string>& issnL,
                        const std::string& date, int citations) {
    Json source = {{"display_name", "Journal " + issnL.value_or("without ISSN")}};
    if (issnL) {
        source["issn_l"] = *issnL;
    }
    return {{"id", "https://openalex.org/" + id},
            {"doi", "https://doi.org/10.1000/" + id},
            {"title", "Work " + id},
            {"publication_date", date},
            {"cited_by_count", citations},
            {"abstract_inverted_index", invertedAbstract()},
            {"primary_location", {{"landing_page_url", "https://example.org/" + id}, {"source", source}}},
            {"authorships", Json::array({{{"author", {{"display_name", "Ada Lovelace"}}}}})}};
}

FakeOpenAlex::Answer FakeOpenAlex::page(const std::vector<Json>& works) {
    return {200, Json{{"meta", {{"count", works.size()}}}, {"results", works}}.dump()};
}

void FakeOpenAlex::handle(const httplib::Request& request, httplib::Response& response) {
    const std::string filter = request.get_param_value("filter");
    std::string key = "search";
    // The ISSN is tried first, then the topic; a filter with neither, or none at all, is answered
    // as a search.
    if (const auto issn = filterValue(filter, "primary_location.source.issn:")) {
        key = "issn:" + *issn;
    } else if (const auto topic = filterValue(filter, "primary_topic.id:")) {
        key = "topic:" + *topic;
    }
    const std::size_t number =
        request.has_param("page") ? static_cast<std::size_t>(std::stoul(request.get_param_value("page"))) : 1;

    // This empty page stands when the key is unknown or the page number is 0 or beyond the list.
    Answer answer = page({});
    {
        std::unique_lock lock(m_mutex);
        // Arrival is announced before the wait so that waitForRequests() can see held requests;
        // test and handlers wait on the same condition variable, hence notify_all.
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_holding; });
        // Looked up after the wait, so answers set while a request was held still apply to it.
        const auto found = m_answers.find(key);
        if (found != m_answers.end() && number >= 1 && number <= found->second.size()) {
            answer = found->second[number - 1];
        }
    }
    response.status = answer.status;
    // With a charset the server sends the body uncompressed: its brotli
    // compression of a large page costs seconds under the sanitizers.
    response.set_content(answer.body, "application/json; charset=utf-8");
}

} // namespace vellicor::test
