/*
 * Runs UnpaywallClient against a loopback HTTPS server that records requests and gives whatever
 * answer the test has set. A lookup checks its input, passes the request gate, calls the hook,
 * sends the request and turns the JSON into a result or an error. The client and the gate share
 * one fake clock, and the fake sleep moves it, so spacing and cool-downs are tested without real
 * waiting. Tests that look up repeatedly often advance the clock by a second first, which lets the
 * gate admit the next lookup at once.
 */
#include "Retrieval/UnpaywallClient.h"

#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Retrieval/UnpaywallHTTPFailure.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include "Support/FakeSleep.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::readFixture;

struct UnpaywallAnswer {
    // The defaults and the implicit conversion let a test write {404, body} and leave out
    // Retry-After.
    UnpaywallAnswer(int status = 200, std::string body = {}, std::string retryAfter = {})
        : status(status)
        , body(std::move(body))
        , retryAfter(std::move(retryAfter)) {}
    int status;
    std::string body;
    std::string retryAfter; // sent when not empty
};

// The result when nothing was found: it keeps the DOI and has no PDF address, no landing page and
// no candidates.
UnpaywallLookupResult emptyResult(const std::string& doi) {
    return {doi, std::nullopt, std::nullopt, {}};
}

// Member order matters: the server is built from the authority, the sleep from the clock, and the
// gate from both clock and sleep, so each must be declared after what it uses.
class UnpaywallClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler runs on a server thread while the test may set the next answer, so it copies
        // the answer under the lock and builds the response from the copy.
        m_server.server().Get(R"(/v2/.*)", [this](const httplib::Request&, httplib::Response& response) {
            UnpaywallAnswer answer;
            {
                const std::lock_guard lock(m_mutex);
                answer = m_answer;
            }
            response.status = answer.status;
            if (!answer.retryAfter.empty()) {
                response.set_header("Retry-After", answer.retryAfter);
            }
            response.set_content(answer.body, "application/json");
        });
        m_server.start();
        // The base address ends in a slash, yet requests arrive at /v2/..., so the client has to
        // join the two without doubling it.
        m_client.emplace(httpClient(), m_gate, "https://api.test/", m_clock.function());
    }

    // Trusts the test authority and sends "api.test" to the loopback server.
    std::shared_ptr<HttpClient> httpClient() const {
        return test::makeTestHttpClient(&m_authority, {m_server.mappingFor("api.test")});
    }

    // Stays in force for later requests until it is replaced.
    void answer(UnpaywallAnswer answer) {
        const std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }

    // Counts hook calls, so a test can tell a lookup refused before the hook from one that went on
    // to send.
    UnpaywallLookupResult lookup(const std::string& doi = "10.1073/pnas.1414271111",
                                 const std::string& email = "reader@example.org") {
        return m_client->lookupPDF(doi, email, [this] { ++m_hookCalls; });
    }

    std::vector<test::RecordedRequest> requests() const { return m_server.requests(); }

    test::TestCertificateAuthority m_authority;
    test::LoopbackServer m_server{m_authority};
    test::FakeClock m_clock;
    test::FakeSleep m_sleep{m_clock};
    // Starts must be at least 1.0 second apart, measured on the fake clock.
    std::shared_ptr<UnpaywallRequestGate> m_gate =
        std::make_shared<UnpaywallRequestGate>(1.0, m_clock.function(), m_sleep.function());
    std::optional<UnpaywallClient> m_client; // made once the server listens
    int m_hookCalls = 0;

private:
    std::mutex m_mutex;
    UnpaywallAnswer m_answer; // guarded by m_mutex
};

TEST_F(UnpaywallClientTest, BlankDOIGivesAnEmptyResultWithoutTouchingAnything) {
    // The email is blank too, yet no configuration error comes: the DOI is checked first. The
    // result carries the trimmed DOI, here an empty string.
    EXPECT_EQ(lookup(" \n ", "  "), emptyResult(""));
    EXPECT_EQ(m_hookCalls, 0);
    EXPECT_TRUE(requests().empty());
    answer({200, readFixture("unpaywall/v2_doi_closed_a.json")});
    (void)lookup();
    // The clock has not moved since the blank lookup. Had that one been admitted, this one would
    // have had to wait out the interval.
    EXPECT_TRUE(m_sleep.waits().empty()); // the gate had admitted nothing before
}

TEST_F(UnpaywallClientTest, BlankEmailIsAConfigurationFailure) {
    try {
        (void)lookup("10.1/x", " \t");
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::configuration("请先填写 Unpaywall 联系邮箱。"));
    }
    // The email is checked before admission, so a missing setting costs neither a hook call nor a
    // request.
    EXPECT_EQ(m_hookCalls, 0);
    EXPECT_TRUE(requests().empty());
}

TEST_F(UnpaywallClientTest, RequestCarriesTheEncodedDOIAndTheEncodedEmail) {
    answer({200, readFixture("unpaywall/v2_doi_closed_a.json")});
    (void)lookup(" 10.1000/ab c<d>;x ", " first+last@example.org ");
    const auto recorded = requests();
    ASSERT_EQ(recorded.size(), 1u);
    // Outer spaces are trimmed before encoding. In the path the space and angle brackets are
    // escaped while the slash and semicolon stay. In the query the plus must become %2B, because a
    // bare plus would be read back as a space.
    EXPECT_EQ(recorded[0].target, "/v2/10.1000/ab%20c%3Cd%3E;x?email=first%2Blast@example.org");
    EXPECT_EQ(recorded[0].query.find("email")->second, "first+last@example.org");
    EXPECT_EQ(recorded[0].headers.find("Accept")->second, "application/json");
    EXPECT_EQ(recorded[0].headers.find("Accept-Language")->second, "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
    EXPECT_NE(recorded[0].headers.find("User-Agent")->second.find("Mozilla/5.0"), std::string::npos);
    EXPECT_EQ(m_hookCalls, 1);
}

TEST_F(UnpaywallClientTest, RecordedAnswers) {
    // The gold and hybrid records offer no PDF address but still supply a landing page; the closed
    // ones supply neither. The DOI in the result is the one asked for, not the one in the record.
    const struct {
        const char* fixture;
        UnpaywallLookupResult expected;
    } cases[] = {
        {"unpaywall/v2_doi_bronze_with_url_for_pdf.json",
         {"10.1/x",
          "https://www.pnas.org/content/pnas/111/45/E4832.full.pdf",
          "https://doi.org/10.1073/pnas.1414271111",
          {{"https://www.pnas.org/content/pnas/111/45/E4832.full.pdf",
            "https://doi.org/10.1073/pnas.1414271111"}}}},
        {"unpaywall/v2_doi_gold_no_pdf_url.json",
         {"10.1/x", std::nullopt, "https://doi.org/10.1016/j.xgen.2025.100814", {}}},
        {"unpaywall/v2_doi_hybrid.json",
         {"10.1/x", std::nullopt, "https://doi.org/10.1016/j.addr.2015.01.008", {}}},
        {"unpaywall/v2_doi_closed_a.json", {"10.1/x", std::nullopt, std::nullopt, {}}},
        {"unpaywall/v2_doi_closed_b.json", {"10.1/x", std::nullopt, std::nullopt, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        answer({200, readFixture(c.fixture)});
        m_clock.advance(1s);
        EXPECT_EQ(lookup("10.1/x"), c.expected);
    }
}

TEST_F(UnpaywallClientTest, AnswerBeyondTheSizeLimitIsRefused) {
    const std::string record = readFixture("unpaywall/v2_doi_closed_a.json");
    // Trailing spaces are valid JSON padding, so size alone decides. This body is one byte over
    // the limit; the one further down is exactly at the limit and is accepted. The record itself
    // must be shorter than the limit, or the unsigned subtraction would wrap.
    answer({200, record + std::string(UnpaywallClient::maximumAnswerBytes + 1 - record.size(), ' ')});
    try {
        lookup("10.1/x");
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.httpKind(), HttpErrorKind::tooLarge);
    }
    m_clock.advance(1s);
    answer({200, record + std::string(UnpaywallClient::maximumAnswerBytes - record.size(), ' ')});
    EXPECT_EQ(lookup("10.1/x"), emptyResult("10.1/x"));
}

// Builds one location object. A missing PDF address is written as an explicit null, while a
// missing landing page or url leaves its key out, so both forms of absence are exercised.
Json location(std::optional<std::string> pdf, std::optional<std::string> landing = std::nullopt,
              std::optional<std::string> url = std::nullopt) {
    Json json = {{"url_for_pdf", nullptr}, {"host_type", "repository"}};
    if (pdf) {
        json["url_for_pdf"] = *pdf;
    }
    if (landing) {
        json["url_for_landing_page"] = *landing;
    }
    if (url) {
        json["url"] = *url;
    }
    return json;
}

// Candidates are taken from the best location first, then from the list in order, up to six.
// Addresses with ftp and local hosts are passed over. The first candidate's address is also the
// result's PDF address.
TEST_F(UnpaywallClientTest, CandidatesLandingPagesAndTheirFallback) {
    const struct {
        const char* name;
        Json body;
        UnpaywallLookupResult expected;
    } cases[] = {
        {"best location repeated in the list gives one candidate",
         {{"best_oa_location", location("http://publisher.example/a.pdf#x", "https://publisher.example/a")},
          {"oa_locations",
           {location("https://publisher.example/a.pdf", "https://other.example/a"),
            location("https://other.example/b.pdf", std::nullopt, "http://other.example/b")}}},
         {"10.1/x",
          "https://publisher.example/a.pdf",
          "https://publisher.example/a",
          {{"https://publisher.example/a.pdf", "https://publisher.example/a"},
           {"https://other.example/b.pdf", "https://other.example/b"}}}},
        {"more than six addresses give the first six",
         {{"best_oa_location", nullptr},
          {"oa_locations",
           {location("https://h.example/1.pdf"), location("https://h.example/2.pdf"),
            location("https://h.example/3.pdf"), location("https://h.example/4.pdf"),
            location("https://h.example/5.pdf"), location("https://h.example/6.pdf"),
            location("https://h.example/7.pdf")}}},
         {"10.1/x",
          "https://h.example/1.pdf",
          std::nullopt,
          {{"https://h.example/1.pdf", std::nullopt},
           {"https://h.example/2.pdf", std::nullopt},
           {"https://h.example/3.pdf", std::nullopt},
           {"https://h.example/4.pdf", std::nullopt},
           {"https://h.example/5.pdf", std::nullopt},
           {"https://h.example/6.pdf", std::nullopt}}}},
        {"a location with only url supplies the landing page, not a candidate",
         {{"oa_locations", {location(std::nullopt, std::nullopt, "  https://repo.example/item  ")}}},
         {"10.1/x", std::nullopt, "https://repo.example/item", {}}},
        {"first candidate without landing page takes the best location's, trimmed and not secured",
         {{"best_oa_location", location(std::nullopt, " http://landing.example/p ")},
          {"oa_locations", {location("ftp://x.example/a.pdf"), location("https://cdn.example/a.pdf")}}},
         {"10.1/x",
          "https://cdn.example/a.pdf",
          "http://landing.example/p",
          {{"https://cdn.example/a.pdf", std::nullopt}}}},
        {"a blank best landing page ends the search",
         {{"best_oa_location", location(std::nullopt, "   ")},
          {"oa_locations", {location(std::nullopt, "https://later.example/p")}}},
         {"10.1/x", std::nullopt, std::nullopt, {}}},
        {"local addresses are never candidates",
         {{"oa_locations", {location("https://127.0.0.1/a.pdf"), location("https://localhost/b.pdf")}}},
         {"10.1/x", std::nullopt, std::nullopt, {}}},
        {"null best location and no locations",
         {{"best_oa_location", nullptr}, {"oa_locations", Json::array()}},
         {"10.1/x", std::nullopt, std::nullopt, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer({200, c.body.dump()});
        m_clock.advance(1s);
        EXPECT_EQ(lookup("10.1/x"), c.expected);
    }
}

TEST_F(UnpaywallClientTest, UndecodableAnswersFail) {
    // All three come with status 200. The first lacks oa_locations, which is required even though
    // it may be empty; the second has a number where a string belongs; the third is not JSON.
    for (const std::string& body :
         std::vector<std::string>{R"({"best_oa_location": null})",
                                  R"({"oa_locations": [{"url_for_pdf": 7}]})", "<html>not json</html>"}) {
        SCOPED_TRACE(body);
        answer({200, body});
        m_clock.advance(1s);
        EXPECT_THROW((void)lookup(), JSONDecodeError);
    }
}

TEST_F(UnpaywallClientTest, NotFoundIsAnEmptyResultThatStillCountsForSpacing) {
    answer({404, readFixture("unpaywall/error_404_unknown_doi.json")});
    EXPECT_EQ(lookup("10.1038/s41557-019-0236-7"), emptyResult("10.1038/s41557-019-0236-7"));
    EXPECT_EQ(lookup("10.1038/s41557-019-0236-7"), emptyResult("10.1038/s41557-019-0236-7"));
    // The first lookup starts at once and the second waits the full interval, so a 404 uses up a
    // start like any other answer.
    EXPECT_EQ(m_sleep.total(), 1s);
    EXPECT_EQ(m_hookCalls, 2);
}

TEST_F(UnpaywallClientTest, ErrorStatusQuotesTheBodyAndSetsNoCooldown) {
    answer({422, readFixture("unpaywall/error_422_bad_email.json")});
    auto failure = test::thrownError<UnpaywallHTTPFailure>([&] { (void)lookup(); });
    EXPECT_EQ(failure->statusCode(), 422);
    // The body is quoted in full here because it is within the 1000-character limit shown by the
    // next answer, where 1200 characters are cut to 1000.
    EXPECT_EQ(failure->message(),
              "Unpaywall 请求失败（422）：" + readFixture("unpaywall/error_422_bad_email.json"));

    answer({503, std::string(1200, 'x')});
    m_clock.advance(1s);
    failure = test::thrownError<UnpaywallHTTPFailure>([&] { (void)lookup(); });
    EXPECT_EQ(failure->message(), "Unpaywall 请求失败（503）：" + std::string(1000, 'x'));
    EXPECT_FALSE(failure->retryAfterUntil());
    // Without a cool-down the gate's end time stays in the past, even after a 503.
    EXPECT_LT(m_gate->cooldownUntil(), m_clock.now());

    // The length is passed explicitly as nine bytes. The body is not valid UTF-8, so the message
    // ends after the colon instead of quoting it.
    answer({500, std::string("\xFF\xFE broken", 9)});
    m_clock.advance(1s);
    EXPECT_EQ(test::thrownError<UnpaywallHTTPFailure>([&] { (void)lookup(); })->message(),
              "Unpaywall 请求失败（500）：");
}

TEST_F(UnpaywallClientTest, TooManyRequestsStartsTheCooldown) {
    // The wait is held between 60 seconds and 24 hours, and an absent or unreadable header gives
    // 60 seconds. For the first date, 08:33:15.000 minus 08:30:15.123 is 179.877 seconds, which
    // lies within the range and is used as it is.
    const struct {
        const char* retryAfter;
        std::chrono::milliseconds cooldown; // from the start at 08:30:15.123
    } cases[] = {
        {"120", 120s},
        {"5", 60s},
        {"-5", 60s},
        {"", 60s},
        {"soon", 60s},
        {"Wed, 01 May 2024 08:33:15 GMT", 179'877ms},
        {"Thu, 01 Jan 2260 00:00:00 GMT", 24h}, // centuries ahead: a day at most
        {"1e12", 24h},
        {"Wed, 31 Dec 9999 23:59:59 GMT", 60s}, // beyond the clock: unreadable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retryAfter);
        // The previous case left the clock just before the end of its cool-down, so each case sets
        // it back and takes a new gate with no cool-down of its own.
        m_clock.set(dateFromMilliseconds(1'714'552'215'123));
        auto gate = std::make_shared<UnpaywallRequestGate>(1.0, m_clock.function(), m_sleep.function());
        UnpaywallClient client(httpClient(), gate, "https://api.test/", m_clock.function());
        answer({429, "slow down", c.retryAfter});
        // The server keeps its record across the cases, so requests are counted from here.
        const std::size_t requestsBefore = requests().size();
        int hookCalls = 0;
        const auto failure = test::thrownError<UnpaywallHTTPFailure>(
            [&] { (void)client.lookupPDF("10.1/x", "a@b.org", [&] { ++hookCalls; }); });
        EXPECT_EQ(failure->statusCode(), 429);
        EXPECT_EQ(failure->message(), "Unpaywall 请求失败（429）：slow down");
        // A new gate admits its first lookup without waiting, so the clock still shows the time at
        // which the answer arrived.
        const Date expected = m_clock.now() + c.cooldown;
        EXPECT_EQ(gate->cooldownUntil(), expected);

        // Within the cool-down a lookup fails at once, without the hook or a request.
        m_clock.set(expected - 1ms);
        const auto refused = test::thrownError<UnpaywallHTTPFailure>(
            [&] { (void)client.lookupPDF("10.1/x", "a@b.org", [&] { ++hookCalls; }); });
        EXPECT_EQ(refused->message(), "Unpaywall 查询正在冷却，请稍后再试。");
        EXPECT_EQ(hookCalls, 1);
        EXPECT_EQ(requests().size(), requestsBefore + 1);
    }
}

TEST_F(UnpaywallClientTest, FailingHookSendsNothingAndFreesTheGate) {
    answer({200, readFixture("unpaywall/v2_doi_closed_a.json")});
    // The hook runs after admission and before sending, so its error reaches the caller and no
    // request goes out.
    EXPECT_THROW(
        m_client->lookupPDF("10.1/x", "a@b.org", [] { throw AppError::database("budget store down"); }),
        AppError);
    EXPECT_TRUE(requests().empty());
    // An error that is not a 429 answer leaves no cool-down, so the next lookup has only the
    // interval to wait for. It would never be admitted if the failed one still held the gate.
    EXPECT_LT(m_gate->cooldownUntil(), m_clock.now());
    (void)lookup();
    EXPECT_EQ(m_sleep.total(), 1s); // still spaced from the failed admission
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(UnpaywallClientTest, UnusableBaseAddressIsANetworkFailure) {
    // The address is rejected while the request is being built, so this client needs no mapping to
    // the loopback server.
    UnpaywallClient client(test::makeTestHttpClient(), m_gate, "not an address", m_clock.function());
    try {
        (void)client.lookupPDF("10.1/x", "a@b.org", [] {});
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::network("无法构造 Unpaywall 请求地址。"));
    }
}

} // namespace
} // namespace vellicor
