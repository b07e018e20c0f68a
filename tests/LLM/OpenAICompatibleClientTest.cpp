/*
 * Drives OpenAICompatibleClient through real HTTP exchanges with two loopback servers, one with
 * TLS and one without. A test queues answers, sends a request for a profile, then inspects the
 * recorded requests and the decoded response or failure. The profile says which provider and model
 * are wanted, and the installed test library shapes address, headers and body keys from that. The
 * fixture's servers share one answer queue, and their recorded requests pile up during a test, so
 * loops compare against a count taken beforehand.
 */
#include "LLM/OpenAICompatibleClient.h"

#include "Domain/SanitizedExcerpt.h"
#include "Domain/ScopedModelLibrary.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/FakeClock.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::readFixture;

// The message content is itself JSON in a string, so the text a caller gets back is
// {"status":"ok"}.
constexpr const char* okReply =
    R"({"choices":[{"message":{"role":"assistant","content":"{\"status\":\"ok\"}"}}]})";
// Names both 'response_format' and 'json_object', the words that set this rejection apart from
// other bad requests in the resend cases below.
constexpr const char* formatRejection =
    R"({"error":{"message":"'response_format' of type 'json_object' is not supported with this model."}})";

struct Answer {
    // With all arguments defaulted, a default Answer is the 200 okReply, which is what the server
    // handler falls back to when nothing is queued. Short braces such as {400, formatRejection}
    // set only what a case needs.
    Answer(int status = 200, std::string body = okReply, std::string retryAfter = {},
           std::string location = {})
        : status(status)
        , body(std::move(body))
        , retryAfter(std::move(retryAfter))
        , location(std::move(location)) {}
    int status;
    std::string body;
    std::string retryAfter; // sent when not empty
    std::string location;   // sent when not empty
};

// The temperature 0.3 and the limit 1234 are the values the body checks look for. Without a base
// address the client has to find one by provider.
LLMProfile profileFor(std::string provider, std::string model,
                      std::optional<std::string> baseURL = std::nullopt) {
    LLMProfile profile;
    profile.id = "profile-1";
    profile.provider = LLMProvider{std::move(provider)};
    profile.model = std::move(model);
    profile.baseURL = std::move(baseURL);
    profile.temperature = 0.3;
    profile.maxTokens = 1234;
    return profile;
}

const std::vector<OpenAIMessage> testMessages = {
    {"system", OpenAIMessageContent::text("Return only JSON.")},
    {"user", OpenAIMessageContent::text("Return exactly {\"status\":\"ok\"}.")},
};

Json parsedBody(const test::RecordedRequest& request) {
    auto body = parseJSON(request.body);
    // An ASSERT cannot be used in a function that returns a value, so a bad body is recorded as a
    // failure and comes back as null JSON.
    EXPECT_TRUE(body) << request.body;
    return body.value_or(Json());
}

std::optional<std::string> headerOf(const test::RecordedRequest& request, const std::string& name) {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::nullopt : std::optional(it->second);
}

// Providers "acme", "beta" and "openrouter" of the test library and any
// address under "models.test" reach the TLS loopback server; "plain.test"
// reaches the plain one on port 80. Answers are served in the order queued,
// then `okReply`.
class OpenAICompatibleClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both servers draw from the same queue, so an answer goes to whichever of them is asked
        // next. Only POST is handled.
        for (auto* server : {&m_tls, &m_plain}) {
            server->server().Post(".*", [this](const httplib::Request&, httplib::Response& response) {
                Answer answer;
                {
                    // The handler runs on a server thread while the test thread may be queueing,
                    // hence the lock. It is released before the response is filled in, as `answer`
                    // is by then a private copy.
                    const std::lock_guard lock(m_mutex);
                    if (!m_answers.empty()) {
                        answer = std::move(m_answers.front());
                        m_answers.pop_front();
                    }
                }
                response.status = answer.status;
                if (!answer.retryAfter.empty()) {
                    response.set_header("Retry-After", answer.retryAfter);
                }
                if (!answer.location.empty()) {
                    response.set_header("Location", answer.location);
                }
                response.set_content(answer.body, "application/json");
            });
            server->start();
        }
        m_client.emplace(transport());
    }

    // Maps the test host names to the loopback ports. The timeout is a parameter so that the stall
    // test can use a short one instead of waiting for the default.
    LLMTransport transport(std::chrono::milliseconds timeout = LLMTransport::defaultRequestTimeout) const {
        auto session = test::makeTestHttpClient(
            &m_authority, {m_tls.mappingFor("acme.test"), m_tls.mappingFor("beta.test"),
                           m_tls.mappingFor("openrouter.test"), m_tls.mappingFor("models.test"),
                           m_plain.mappingFor("plain.test", 80)});
        return LLMTransport(session, m_clock.function(), LLMRequestRetryPolicy::defaultPolicy(), timeout);
    }

    void queue(std::vector<Answer> answers) {
        const std::lock_guard lock(m_mutex);
        // Appends, so an answer left over from one table row would be served to the next. A row
        // must not queue more answers than the requests it causes.
        m_answers.insert(m_answers.end(), answers.begin(), answers.end());
    }

    LLMTextResponse send(const LLMProfile& profile, const std::string& apiKey = "sk-test",
                         bool includeResponseFormat = false, bool allowFallback = false) {
        return m_client->request(profile, apiKey, testMessages, includeResponseFormat, allowFallback);
    }

    // Returns copies and clears nothing: a later call includes the earlier requests again. All
    // requests to the TLS server come first, then those to the plain one, so the order is that of
    // arrival only within one server.
    std::vector<test::RecordedRequest> takeRequests() {
        auto requests = m_tls.requests();
        const auto plain = m_plain.requests();
        requests.insert(requests.end(), plain.begin(), plain.end());
        return requests;
    }

    test::ScopedModelLibrary m_library{test::llmTestModelLibrary()};
    test::TestCertificateAuthority m_authority{{"acme.test", "beta.test", "openrouter.test", "models.test"}};
    test::LoopbackServer m_tls{m_authority};
    test::LoopbackServer m_plain;
    test::FakeClock m_clock;
    std::optional<OpenAICompatibleClient> m_client; // made once the servers listen

private:
    std::mutex m_mutex;
    std::deque<Answer> m_answers; // guarded by m_mutex
};

TEST_F(OpenAICompatibleClientTest, EndpointIsTheBaseAddressWithChatCompletionsOnItsPath) {
    struct Case {
        std::optional<std::string> base;
        std::string endpoint;
    };
    // The suffix is added to the path alone, so a query or fragment stays behind it, and a path
    // that already ends in it is left as it is. Blanks around the address are trimmed, and a blank
    // or absent one falls back to the provider's library address.
    const std::vector<Case> cases = {
        {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1/chat/completions", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com", "https://api.example.com/chat/completions"},
        {"https://api.example.com/", "https://api.example.com/chat/completions"},
        {"https://api.example.com/v1?api-version=2024-06-01",
         "https://api.example.com/v1/chat/completions?api-version=2024-06-01"},
        {"https://api.example.com/v1/chat/completions?api-version=1",
         "https://api.example.com/v1/chat/completions?api-version=1"},
        {"https://api.example.com/v1#top", "https://api.example.com/v1/chat/completions#top"},
        {"  http://127.0.0.1:11434/v1 \n", "http://127.0.0.1:11434/v1/chat/completions"},
        {"http://[::1]:8000", "http://[::1]:8000/chat/completions"},
        {std::nullopt, "https://acme.test/v1/chat/completions"},
        {" \t", "https://acme.test/v1/chat/completions"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base.value_or("(none)"));
        EXPECT_EQ(OpenAICompatibleClient::normalizedURL(profileFor("acme", "acme-chat", row.base)),
                  row.endpoint);
    }
    EXPECT_EQ(OpenAICompatibleClient::normalizedURL(profileFor("openai", "gpt", std::nullopt)),
              "https://api.openai.com/v1/chat/completions");
}

TEST_F(OpenAICompatibleClientTest, UnusableBaseAddressFailsBeforeAnythingIsSent) {
    struct Case {
        std::string provider;
        std::optional<std::string> base;
    };
    // Blanks are trimmed only at the ends, so "v1 beta" fails. The rest lack a scheme or host,
    // have a host with non-ASCII letters or braces, a scheme starting with a digit, or a port that
    // is no number or exceeds 65535. "acme" has a usable library address, yet it must not silently
    // replace a base the user mistyped.
    const std::vector<Case> cases = {
        {"custom_x", std::nullopt}, // no library entry and no built-in address
        {"custom_x", "   "},
        {"acme", "not a url"},
        {"acme", "models.test/v1"},
        {"acme", "https://"},
        {"acme", "https:///v1"},
        {"acme", "https://:443/v1"},
        {"acme", "https://models.test/v1 beta"},
        {"acme", "https://模型.test/v1"},
        {"acme", "1https://models.test"},
        {"acme", "https://models.test:99999/v1"},
        {"acme", "https://models.test:x/v1"},
        {"acme", "https://models.test{x}/v1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base.value_or("(none)"));
        const auto error =
            test::thrownError<AppError>([&] { send(profileFor(row.provider, "m", row.base)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AppError::llm("模型 Base URL 无效。"));
    }
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(OpenAICompatibleClientTest, RequestGoesToTheEndpointOfTheBaseAddress) {
    struct Case {
        std::string base;
        std::string target;
    };
    const std::vector<Case> cases = {
        {"https://models.test/v1", "/v1/chat/completions"},
        {"https://models.test/v1/", "/v1/chat/completions"},
        {"https://models.test", "/chat/completions"},
        {"https://models.test/openai/v1?api-version=2024-06-01",
         "/openai/v1/chat/completions?api-version=2024-06-01"},
        {"https://models.test/v1/chat/completions?tenant=7", "/v1/chat/completions?tenant=7"},
    };
    // The replies do not matter here; with nothing queued each send gets okReply and returns
    // normally.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base);
        send(profileFor("custom_x", "m", row.base));
    }
    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), cases.size());
    // All rows use the TLS server and are sent one after another, so request i belongs to case i.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, cases[i].target);
    }
}

TEST_F(OpenAICompatibleClientTest, SendsTheProfileAndMessagesAndReadsTheRecordedReply) {
    queue({{200, readFixture("openai/chat_completion_nonstream.json")}});
    const auto response = send(profileFor("acme", "acme-chat"), "sk-acme");

    // The provider appears under its library display name, not its id "acme". With no Retry-After
    // header the wait is empty, and the usage 14 + 7 = 21 comes from the reply.
    EXPECT_EQ(response,
              (LLMTextResponse{"Acme 模型", "acme-chat", "The capital of France is Paris.", 200, std::nullopt,
                               LLMUsage{14, 7, 21}, "The capital of France is Paris."}));
    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    EXPECT_EQ(headerOf(requests[0], "Content-Type"), "application/json");
    EXPECT_EQ(headerOf(requests[0], "Authorization"), "Bearer sk-acme");
    EXPECT_FALSE(headerOf(requests[0], "X-Title"));
    // Compares the whole body, so any additional key, not just a wrong value, makes this fail.
    EXPECT_EQ(parsedBody(requests[0]), *parseJSON(R"({
        "model": "acme-chat", "temperature": 0.3, "max_tokens": 1234,
        "messages": [{"role": "system", "content": "Return only JSON."},
                     {"role": "user", "content": "Return exactly {\"status\":\"ok\"}."}]})"));
}

TEST_F(OpenAICompatibleClientTest, ModelLibraryShapesHeadersTokenLimitAndTemperature) {
    struct Case {
        const char* name;
        std::string provider;
        std::string model;
        std::string key;
        std::vector<std::pair<std::string, std::string>> headers; // expected
        std::vector<std::string> absentHeaders;
        Json bodyKeys; // expected values of these keys
        std::vector<std::string> absentKeys;
    };
    // Empty lists mean that a row makes no claim about that aspect. Model ids are matched by exact
    // case, so "ACME-THINK" gets none of the switches of "acme-think" and keeps the profile's 0.3.
    // The Kimi row shows a fixed 1.0 replacing 0.3 even for a provider outside the library. A key
    // of nothing but whitespace counts as no key, so no Authorization header goes out.
    const std::vector<Case> cases = {
        {"plain model",
         "acme",
         "acme-chat",
         "sk-1",
         {{"Authorization", "Bearer sk-1"}},
         {"X-Title", "api-key"},
         Json{{"max_tokens", 1234}, {"temperature", 0.3}},
         {"max_completion_tokens", "thinking"}},
        {"fixed temperature", "acme", "acme-fixed", "sk-1", {}, {}, Json{{"temperature", 0.6}}, {}},
        {"omitted temperature", "acme", "acme-notemp", "sk-1", {}, {}, Json::object(), {"temperature"}},
        {"thinking switches",
         "acme",
         "acme-think",
         "sk-1",
         {},
         {},
         Json{{"thinking", {{"type", "enabled"}}}, {"reasoning_effort", "high"}, {"temperature", 0.3}},
         {}},
        {"model id in other letter case",
         "acme",
         "ACME-THINK",
         "sk-1",
         {},
         {},
         Json{{"temperature", 0.3}},
         {"thinking", "reasoning_effort"}},
        {"bare key and completion-token field",
         "beta",
         "beta-1",
         "k-2",
         {{"api-key", "k-2"}},
         {"Authorization"},
         Json{{"max_completion_tokens", 1234}},
         {"max_tokens"}},
        {"provider outside the library",
         "custom_x",
         "m",
         "k-3",
         {{"Authorization", "Bearer k-3"}},
         {"X-Title"},
         Json{{"max_tokens", 1234}},
         {}},
        {"built-in fixed temperature",
         "custom_x",
         "Kimi-K2.5-preview",
         "",
         {},
         {"Authorization"},
         Json{{"temperature", 1.0}},
         {}},
        {"blank key", "acme", "acme-chat", " \n\t", {}, {"Authorization"}, Json::object(), {}},
        {"openrouter without key",
         "openrouter",
         "router-1",
         "",
         {{"X-Title", "Vellicor"}},
         {"Authorization"},
         Json::object(),
         {}},
        {"openrouter with key",
         "openrouter",
         "router-1",
         "or-1",
         {{"X-Title", "Vellicor"}, {"Authorization", "Bearer or-1"}},
         {},
         Json::object(),
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // "custom_x" has no address of its own, so it needs one here; the other providers use
        // their library address.
        const auto base =
            row.provider == "custom_x" ? std::optional<std::string>("https://models.test/v1") : std::nullopt;
        const auto before = takeRequests().size();
        send(profileFor(row.provider, row.model, base), row.key);
        const auto requests = takeRequests();
        // Exactly one new request per row, which makes back() the right one: all these hosts lead
        // to the TLS server.
        ASSERT_EQ(requests.size(), before + 1);
        const auto& request = requests.back();
        for (const auto& [name, value] : row.headers) {
            EXPECT_EQ(headerOf(request, name), value) << name;
        }
        for (const auto& name : row.absentHeaders) {
            EXPECT_FALSE(headerOf(request, name)) << name;
        }
        const Json body = parsedBody(request);
        EXPECT_EQ(body.at("model"), row.model);
        for (const auto& [key, value] : row.bodyKeys.items()) {
            // A missing key reads as null here, so it shows up as a plain mismatch instead of an
            // exception that would end the loop.
            EXPECT_EQ(body.value(key, Json()), value) << key;
        }
        for (const auto& key : row.absentKeys) {
            EXPECT_FALSE(body.contains(key)) << key;
        }
        EXPECT_FALSE(body.contains("response_format"));
    }
}

TEST_F(OpenAICompatibleClientTest, RejectedResponseFormatIsResentOnceOnlyWhenAllowed) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool allowFallback;
        std::size_t requests;
        std::optional<LLMErrorKind> failure; // else the answer "ok"
    };
    // A resend needs permission, a status of 400 or 404, and a body that names the format. In the
    // first row the single queued 400 is used up, so the resend meets okReply and succeeds. With
    // two rejections queued the second one is final, and its own status decides the error kind, as
    // the 404 row shows. The 500 row carries the same text as the first but is not resent.
    const std::vector<Case> cases = {
        {"connection test resends without the format", {{400, formatRejection}}, true, 2, std::nullopt},
        {"analysis leaves it to the next attempt",
         {{400, formatRejection}},
         false,
         1,
         LLMErrorKind::unsupportedFeature},
        {"one resend at most",
         {{400, formatRejection}, {400, formatRejection}},
         true,
         2,
         LLMErrorKind::unsupportedFeature},
        {"a 404 naming the format is resent and stays not found",
         {{404, R"({"error":"json_object unknown"})"}, {404, "no such model"}},
         true,
         2,
         LLMErrorKind::notFound},
        {"another rejection is not resent",
         {{400, R"({"error":"messages too long"})"}},
         true,
         1,
         LLMErrorKind::invalidRequest},
        {"a server error is not resent", {{500, formatRejection}}, true, 1, LLMErrorKind::server},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto before = takeRequests().size();
        queue(row.answers);
        const auto profile = profileFor("acme", "acme-chat");
        if (row.failure) {
            const auto failure =
                test::thrownError<LLMRequestFailure>([&] { send(profile, "sk-1", true, row.allowFallback); });
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->errorKind, *row.failure);
        } else {
            EXPECT_EQ(send(profile, "sk-1", true, row.allowFallback).text, R"({"status":"ok"})");
        }
        auto requests = takeRequests();
        // Drops the requests of earlier rows, so that index 0 is this row's first attempt and
        // index 1 its resend.
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_EQ(requests.size(), row.requests);
        EXPECT_EQ(parsedBody(requests[0]).at("response_format"), (Json{{"type", "json_object"}}));
        // The resend must be the same request with nothing but the format taken out, and it must
        // still carry the key.
        if (requests.size() == 2) {
            Json first = parsedBody(requests[0]);
            first.erase("response_format");
            EXPECT_EQ(parsedBody(requests[1]), first);
            EXPECT_EQ(headerOf(requests[1], "Authorization"), "Bearer sk-1");
        }
    }
}

TEST_F(OpenAICompatibleClientTest, RecordedRepliesDecodeWithTheirUsage) {
    struct Case {
        const char* fixture;
        std::string text;
        LLMUsage usage;
    };
    const std::vector<Case> cases = {
        {"openai/chat_completion_nonstream.json", "The capital of France is Paris.", {14, 7, 21}},
        {"openai/chat_completion_image_url_data_uri.json", "This vegetable is a potato.", {515, 6, 521}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fixture);
        // The third value is a Retry-After header. It is read on a successful reply too and
        // becomes 5.0 seconds.
        queue({{200, readFixture(row.fixture), "5"}});
        const auto response = send(profileFor("acme", "acme-chat"));
        EXPECT_EQ(response.text, row.text);
        EXPECT_EQ(response.usage, row.usage);
        EXPECT_EQ(response.model, "acme-chat"); // the reply's own "model" is not taken
        EXPECT_EQ(response.httpStatus, 200);
        EXPECT_EQ(response.retryAfterSeconds, 5.0);
        EXPECT_EQ(response.sanitizedExcerpt, row.text);
    }
}

TEST_F(OpenAICompatibleClientTest, RecordedErrorRepliesAreClassified) {
    struct Case {
        const char* fixture;
        int status;
        std::string retryAfter;
        LLMErrorKind kind;
        bool retryable;
        std::optional<double> retryAfterSeconds;
    };
    // Of these four only the 429 may be tried again. Its header "20" becomes 20.0 seconds, while
    // an empty string here means that no header is sent and no wait is reported.
    const std::vector<Case> cases = {
        {"openai/error_401_invalid_api_key.json", 401, "", LLMErrorKind::authentication, false, std::nullopt},
        {"openai/error_404_model_not_found.json", 404, "", LLMErrorKind::notFound, false, std::nullopt},
        {"openai/error_429_tokens_per_min.json", 429, "20", LLMErrorKind::rateLimited, true, 20.0},
        {"openai/responses_error_400_unknown_model.json", 400, "", LLMErrorKind::invalidRequest, false,
         std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fixture);
        const std::string body = readFixture(row.fixture);
        queue({{row.status, body, row.retryAfter}});
        const auto failure = test::thrownError<LLMRequestFailure>(
            [&] { send(profileFor("acme", "acme-chat"), "sk-do-not-show"); });
        ASSERT_TRUE(failure);
        // Uses the same function that is expected to shape the message, so this test pins how the
        // message is put together, not what the excerpt removes.
        const std::string excerpt = sanitizedExcerpt(body);
        EXPECT_EQ(*failure,
                  LLMRequestFailure("Acme 模型",
                                    "Acme 模型 请求失败（" + std::to_string(row.status) + "）：" + excerpt,
                                    row.kind, row.retryable, row.status, row.retryAfterSeconds, excerpt));
        EXPECT_EQ(failure->message.find("sk-do-not-show"), std::string::npos);
    }
}

TEST_F(OpenAICompatibleClientTest, RefusedConnectionIsARetryableNetworkFailure) {
    const auto base = "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/v1";
    // A key is given over plain http, which is accepted for a loopback address; the failure
    // therefore comes from the connection. "local_x" is not in the library, so its id stands in
    // for a display name. No status or wait is expected, as no reply arrived.
    const auto failure =
        test::thrownError<LLMRequestFailure>([&] { send(profileFor("local_x", "llama", base), "sk-local"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, LLMRequestFailure("local_x", "local_x 连接不稳定：无法连接到接口服务器。",
                                          LLMErrorKind::network, true));
}

TEST_F(OpenAICompatibleClientTest, StalledProviderTimesOutAsARetryableNetworkFailure) {
    std::promise<void> release;
    // The handler must be copyable to be stored by the server, and a plain future is not; a
    // shared_future can be copied into the lambda.
    std::shared_future<void> released = release.get_future().share();
    test::LoopbackServer stalled;
    // One request per connection: the server is not to wait for another on
    // the connection the client gave up on.
    stalled.server().set_keep_alive_max_count(1);
    stalled.server().Post(".*", [released](const httplib::Request&, httplib::Response& response) {
        released.wait(); // answers only once the test is over
        response.set_content(okReply, "application/json");
    });
    stalled.start();
    // Lets the handler go before the server (declared earlier) is stopped, however the test ends.
    struct Releaser {
        std::promise<void>& promise;
        ~Releaser() { promise.set_value(); }
    } releaser{release};
    // Needs its own client with a timeout of one second, and so calls request directly, since
    // send() uses m_client with the default timeout. The handler never answers before the test
    // ends, so the timeout is the only way out.
    const OpenAICompatibleClient client(transport(1s));
    const auto base = "http://127.0.0.1:" + std::to_string(stalled.port()) + "/v1";
    const auto failure = test::thrownError<LLMRequestFailure>(
        [&] { client.request(profileFor("acme", "acme-chat", base), "sk", testMessages, false, false); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, LLMRequestFailure("Acme 模型", "Acme 模型 连接不稳定：请求超时。",
                                          LLMErrorKind::network, true));
}

TEST_F(OpenAICompatibleClientTest, KeyIsNeverSentInTheClearNorAfterARedirect) {
    // "plain.test" is no loopback address, so plain http with a key is refused as a configuration
    // error before sending, and the message must not quote the key.
    const auto error = test::thrownError<AppError>(
        [&] { send(profileFor("custom_x", "m", "http://plain.test/v1"), "sk-secret"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AppError::Kind::configuration);
    EXPECT_EQ(error->message().find("sk-secret"), std::string::npos);
    EXPECT_TRUE(takeRequests().empty());

    // Without a key nothing needs protecting.
    send(profileFor("custom_x", "m", "http://plain.test/v1"), "");
    ASSERT_EQ(m_plain.requests().size(), 1u);
    EXPECT_FALSE(headerOf(m_plain.requests()[0], "Authorization"));

    // A 307 asks the client to repeat the POST, body included, at the new address. It has to
    // surface as a failure with its status instead.
    queue({{307, "", "", "https://models.test/elsewhere"}});
    const auto redirected = test::thrownError<LLMRequestFailure>(
        [&] { send(profileFor("custom_x", "m", "https://models.test/v1"), "sk-secret"); });
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->statusCode, 307);
    EXPECT_EQ(redirected->errorKind, LLMErrorKind::unknown);
    // The redirect target maps to this same server, so a followed redirect would be recorded here
    // as "/elsewhere".
    for (const auto& request : m_tls.requests()) {
        EXPECT_NE(request.path, "/elsewhere");
    }
}

TEST_F(OpenAICompatibleClientTest, BodyThatCannotBeWrittenSendsNothing) {
    auto profile = profileFor("acme", "acme-chat");
    // JSON has no way to write infinity. "acme-chat" takes its temperature from the profile, so
    // the value does reach the body; a model with a fixed or omitted temperature would not show
    // this.
    profile.temperature = std::numeric_limits<double>::infinity();
    const auto error = test::thrownError<AppError>([&] { send(profile); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AppError::llm("无法生成模型请求。"));
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(OpenAICompatibleClientTest, StoppedRequestIsCancelled) {
    // The stop is requested before the call, so the outcome does not depend on timing. It must
    // surface as CancellationError, not as a request failure that a caller might retry.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(m_client->request(profileFor("acme", "acme-chat"), "sk", testMessages, false, false,
                                   stop.get_token()),
                 CancellationError);
}

} // namespace
} // namespace vellicor
