#pragma once

// Shared pieces of the full-text resolver tests: an in-memory store with the
// merge rules of the database, a scripted HTTP client, and a fixture that
// serves Unpaywall, OpenAlex and several publisher hosts over TLS from one
// loopback server.

#include "Domain/FullTextResolutionResult.h"
#include "Domain/PaperRecord.h"
#include "Platform/HttpClient.h"
#include "Platform/LocalCalendar.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/FullTextStore.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/TemporaryDirectory.h"
#include "Support/TestCertificateAuthority.h"

#include "Platform/Json.h"
#include "Support/FakeSleep.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vellicor::test {

// The store of the resolver kept in memory, with the database's rules: day
// rows keyed by the UTC day, counts that only grow, a sticky high-risk mark
// and a retry-after time that only moves later. Failures can be injected.
class FakeFullTextStore : public FullTextStore {
public:
    struct PaperWrite {
        std::int64_t paperID = 0;
        std::string workflowID;
        FullTextResolutionResult result;
    };

    bool isUnpaywallLookupBudgetReached(int limit, Date now) override {
        const std::lock_guard lock(m_mutex);
        return m_lookups[dayKey(now)] >= std::max(limit, 1);
    }

    bool consumeUnpaywallLookupBudget(int limit, Date now) override {
        const std::lock_guard lock(m_mutex);
        ++m_consumeCalls;
        int& count = m_lookups[dayKey(now)];
        if (count >= std::max(limit, 1)) {
            return false;
        }
        ++count;
        return true;
    }

    PDFHostProtectionState pdfHostProtectionState(const std::string& host, Date now) override {
        const std::lock_guard lock(m_mutex);
        return stateLocked(host, now);
    }

    PDFHostProtectionState recordPDFHostAttempt(const std::string& host, int manualIncrement,
                                                bool markHighRisk, std::optional<Date> retryAfterUntil,
                                                Date now) override {
        const std::lock_guard lock(m_mutex);
        if (m_failRecords) {
            throw AppError::database("SQLite 执行失败: disk I/O error [INSERT INTO pdf_host_daily_state]");
        }
        const std::string key = normalized(host);
        if (key.empty()) {
            return stateLocked(host, now);
        }
        m_attempts.push_back(key);
        auto& state = m_hosts[{dayKey(now), key}];
        state.host = key;
        state.dayKey = dayKey(now);
        ++state.totalAttemptCount;
        state.manualAttemptCount += manualIncrement;
        merge(state, markHighRisk, retryAfterUntil);
        return state;
    }

    void updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                 std::optional<Date> retryAfterUntil, Date now) override {
        const std::lock_guard lock(m_mutex);
        for (const auto& host : hosts) {
            const std::string key = normalized(host);
            if (key.empty()) {
                continue;
            }
            auto& state = m_hosts[{dayKey(now), key}];
            state.host = key;
            state.dayKey = dayKey(now);
            merge(state, markHighRisk, retryAfterUntil);
        }
    }

    void updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper) override {
        const std::lock_guard lock(m_mutex);
        if (m_failPaperWrites > 0) {
            --m_failPaperWrites;
            throw AppError::database("SQLite 执行失败: database is locked [UPDATE papers]");
        }
        m_paperWrites.push_back({paper.id, paper.workflowID, result});
    }

    // --- Test controls -----------------------------------------------------------------

    void setLookups(Date day, int count) {
        const std::lock_guard lock(m_mutex);
        m_lookups[dayKey(day)] = count;
    }
    int lookups(Date day) {
        const std::lock_guard lock(m_mutex);
        return m_lookups[dayKey(day)];
    }
    int consumeCalls() {
        const std::lock_guard lock(m_mutex);
        return m_consumeCalls;
    }
    void setHostState(const PDFHostProtectionState& state, Date day) {
        const std::lock_guard lock(m_mutex);
        auto copy = state;
        copy.dayKey = dayKey(day);
        m_hosts[{copy.dayKey, copy.host}] = copy;
    }
    // Hosts in the order attempts were recorded.
    std::vector<std::string> attempts() {
        const std::lock_guard lock(m_mutex);
        return m_attempts;
    }
    std::vector<PaperWrite> paperWrites() {
        const std::lock_guard lock(m_mutex);
        return m_paperWrites;
    }
    void failRecords(bool fail) {
        const std::lock_guard lock(m_mutex);
        m_failRecords = fail;
    }
    void failPaperWrites(int count) {
        const std::lock_guard lock(m_mutex);
        m_failPaperWrites = count;
    }

    static std::string dayKey(Date date) { return LocalCalendar("UTC").dayKey(date); }

private:
    static std::string normalized(const std::string& host) { return lowercased(trimmed(host)); }

    static void merge(PDFHostProtectionState& state, bool markHighRisk, std::optional<Date> retryAfterUntil) {
        state.isHighRisk = state.isHighRisk || markHighRisk;
        if (retryAfterUntil && (!state.retryAfterUntil || *state.retryAfterUntil <= *retryAfterUntil)) {
            state.retryAfterUntil = retryAfterUntil;
        }
    }

    PDFHostProtectionState stateLocked(const std::string& host, Date now) {
        const std::string key = normalized(host);
        const auto found = m_hosts.find({dayKey(now), key});
        if (found != m_hosts.end()) {
            return found->second;
        }
        PDFHostProtectionState state;
        state.host = key;
        state.dayKey = dayKey(now);
        return state;
    }

    std::mutex m_mutex;
    std::map<std::string, int> m_lookups;                                          // guarded by m_mutex
    int m_consumeCalls = 0;                                                        // guarded by m_mutex
    std::map<std::pair<std::string, std::string>, PDFHostProtectionState> m_hosts; // guarded by m_mutex
    std::vector<std::string> m_attempts;                                           // guarded by m_mutex
    std::vector<PaperWrite> m_paperWrites;                                         // guarded by m_mutex
    bool m_failRecords = false;                                                    // guarded by m_mutex
    int m_failPaperWrites = 0;                                                     // guarded by m_mutex
};

// An HTTP client whose answers are scripted one by one: each call takes the
// next step, which returns a response or throws. Records every request.
class ScriptedHttpClient : public HttpClient {
public:
    using Step = std::function<HttpResponse(const HttpRequest&)>;

    void add(Step step) {
        const std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    void addStatus(int status, std::string body = {}) {
        add([status, body](const HttpRequest& request) {
            HttpResponse response;
            response.statusCode = status;
            response.body = body;
            response.finalURL = request.url;
            return response;
        });
    }
    void addFailure(HttpErrorKind kind) {
        add([kind](const HttpRequest&) -> HttpResponse { throw HttpError(kind); });
    }
    std::vector<HttpRequest> requests() {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

protected:
    HttpResponse perform(const HttpRequest& request, const HttpChunkHandler&, std::stop_token stop) override {
        Step step;
        {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            if (m_steps.empty()) {
                throw HttpError(HttpErrorKind::cannotConnect, "no scripted answer left");
            }
            step = std::move(m_steps.front());
            m_steps.pop_front();
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        return step(request);
    }

private:
    std::mutex m_mutex;
    std::deque<Step> m_steps;            // guarded by m_mutex
    std::vector<HttpRequest> m_requests; // guarded by m_mutex
};

// One answer of the loopback server.
using Route = std::function<void(const httplib::Request&, httplib::Response&)>;

inline Route serve(int status, std::string body, std::string contentType = "application/pdf") {
    return [status, body = std::move(body),
            contentType = std::move(contentType)](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, contentType);
    };
}

inline Route redirectTo(std::string location) {
    return [location = std::move(location)](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(location, 302);
    };
}

// Serves "https://<host>/<path>" for the Unpaywall and OpenAlex APIs
// ("api.test") and the publishers "publisher.example",
// "cdn.publisher.example", "other.example", "www.pnas.org" and "doi.org", all from one
// TLS loopback server. Routes may change while the server runs.
class FullTextServiceFixture : public SandboxTest {
protected:
    static std::vector<std::string> hostNames() {
        return {"api.test",      "publisher.example", "cdn.publisher.example",
                "other.example", "www.pnas.org",      "doi.org"};
    }

    FullTextServiceFixture()
        : m_authority(hostNames())
        , m_server(m_authority) {
        m_server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Route route;
            {
                const std::lock_guard lock(m_routesMutex);
                std::string host = request.get_header_value("Host");
                host = host.substr(0, host.find(':'));
                const auto found = m_routes.find(host + request.path);
                if (found != m_routes.end()) {
                    route = found->second;
                }
            }
            if (route) {
                route(request, response);
            } else {
                response.status = 404;
                response.set_content("not here", "text/plain");
            }
        });
        m_server.start();
        std::vector<HttpHostMapping> mappings;
        for (const auto& host : hostNames()) {
            mappings.push_back(m_server.mappingFor(host));
        }
        // The publishers are outside hosts to the downloads, though served from loopback.
        m_http = makeTestHttpClient(&m_authority, mappings, MappedHosts::countAsPublic);
    }
    ~FullTextServiceFixture() override {
        // Close the client's pooled connections first: the server would otherwise
        // wait out their keep-alive time when it stops. Then stop it before the
        // routes go away.
        m_http.reset();
        m_server.stop();
    }

    // Answers GET https://<hostAndPath> (host followed by the path, no query).
    void route(const std::string& hostAndPath, Route answer) {
        const std::lock_guard lock(m_routesMutex);
        m_routes[hostAndPath] = std::move(answer);
    }

    // Requests the server saw as "host/path", in order.
    std::vector<std::string> requested() const {
        std::vector<std::string> result;
        for (const auto& request : m_server.requests()) {
            std::string host = request.headers.find("Host")->second;
            result.push_back(host.substr(0, host.find(':')) + request.path);
        }
        return result;
    }
    std::vector<RecordedRequest> recordedRequests() const { return m_server.requests(); }

    AppPaths paths() const {
        return {sandbox() / "app", sandbox() / "app" / "app.db", sandbox() / "reports",
                sandbox() / "app" / "PaperPDFCache"};
    }

    // A policy without the 2 s wait before each download, so the recorded
    // waits of a test are only its retries.
    static FullTextFetchRetryPolicy quickPolicy() {
        auto policy = FullTextFetchRetryPolicy::standard();
        policy.initialDownloadDelay = std::chrono::nanoseconds(0);
        return policy;
    }

    FullTextResolverService
    makeService(FullTextFetchRetryPolicy retryPolicy = FullTextFetchRetryPolicy::standard(),
                FullTextDownloadProtectionPolicy protectionPolicy = {},
                std::shared_ptr<HttpClient> unpaywallSession = nullptr) {
        UnpaywallClient unpaywall(unpaywallSession ? unpaywallSession : m_http, m_gate, "https://api.test/",
                                  m_clock.function());
        return FullTextResolverService(m_store, paths(), std::move(unpaywall), m_http, m_ingestion,
                                       m_requestCoordinator, m_downloadCoordinator, std::move(retryPolicy),
                                       protectionPolicy, m_serviceSleep.function(), m_clock.function(),
                                       "https://api.test/");
    }

    // A stored paper of workflow "wf-1" with a DOI and nothing fetched yet.
    static PaperRecord paper(std::int64_t id = 42) {
        PaperRecord record;
        record.id = id;
        record.workflowID = "wf-1";
        record.openAlexID = "https://openalex.org/W" + std::to_string(id);
        record.issn = "1234-5678";
        record.citation.title = "A paper";
        record.abstract = "An abstract long enough for the paper to be stored.";
        record.citation.url = "https://doi.org/10.1000/example";
        record.citation.doi = "10.1000/example";
        return record;
    }

    // The Unpaywall answer of the test DOI with the given PDF addresses.
    void unpaywallOffers(const std::vector<std::pair<std::string, std::optional<std::string>>>& locations,
                         const std::optional<std::string>& bestLanding = std::nullopt) {
        Json oaLocations = Json::array();
        for (const auto& [pdf, landing] : locations) {
            Json location = {{"url_for_pdf", pdf}};
            if (landing) {
                location["url_for_landing_page"] = *landing;
            }
            oaLocations.push_back(location);
        }
        Json body = {{"oa_locations", oaLocations}};
        if (bestLanding) {
            body["best_oa_location"] = {{"url_for_pdf", nullptr}, {"url_for_landing_page", *bestLanding}};
        }
        route("api.test/v2/10.1000/example", serve(200, body.dump(), "application/json"));
    }

    // The OpenAlex answer of the test DOI with the given open PDF addresses.
    void openAlexOffers(const std::vector<std::string>& pdfs) {
        Json locations = Json::array();
        for (const auto& pdf : pdfs) {
            locations.push_back({{"is_oa", true}, {"pdf_url", pdf}});
        }
        const Json body = {{"doi", "https://doi.org/10.1000/example"}, {"locations", locations}};
        route("api.test/works/https://doi.org/10.1000/example", serve(200, body.dump(), "application/json"));
    }

    static std::string pdfBytes() { return readFixture("pdfs/tracemonkey.pdf"); }

    FakeClock m_clock;
    // Page sampling of the services `makeService` builds; its reader
    // validates downloads and cached files too.
    PDFIngestionService m_ingestion;
    FakeSleep m_serviceSleep{m_clock};
    FakeSleep m_gateSleep{m_clock};
    FakeSleep m_pacingSleep{m_clock};
    std::shared_ptr<FakeFullTextStore> m_store = std::make_shared<FakeFullTextStore>();
    std::shared_ptr<UnpaywallRequestGate> m_gate =
        std::make_shared<UnpaywallRequestGate>(1.0, m_clock.function(), m_gateSleep.function());
    std::shared_ptr<GlobalRequestCoordinator> m_requestCoordinator =
        std::make_shared<GlobalRequestCoordinator>(GlobalRequestCoordinatorPolicies::unthrottled(),
                                                   [](std::chrono::nanoseconds, std::stop_token) {});
    std::shared_ptr<PDFDownloadCoordinator> m_downloadCoordinator = std::make_shared<PDFDownloadCoordinator>(
        PDFDownloadCoordinatorPolicy::live(), m_pacingSleep.function(), monotonicFunction(m_clock),
        [](SecondsRange range) { return range.lowerBound; }, m_clock.function());

    TestCertificateAuthority m_authority;
    LoopbackServer m_server;
    std::shared_ptr<HttpClient> m_http;

private:
    std::mutex m_routesMutex;
    std::map<std::string, Route> m_routes; // guarded by m_routesMutex
};

} // namespace vellicor::test

namespace vellicor {

// The one fixture of every FullTextResolverService test file (gtest wants one
// fixture class per suite across files). Lookups can go to a scripted
// Unpaywall client instead of the loopback server.
class FullTextResolverServiceTest : public test::FullTextServiceFixture {
protected:
    FullTextResolverService scriptedLookupService() {
        return makeService(FullTextFetchRetryPolicy::standard(), {}, m_unpaywall);
    }

    std::shared_ptr<test::ScriptedHttpClient> m_unpaywall = std::make_shared<test::ScriptedHttpClient>();
};

} // namespace vellicor
