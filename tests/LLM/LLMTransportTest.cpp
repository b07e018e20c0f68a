/*
 * Checks how one model request is built and sent, when a credential may be attached, and how a
 * status or a thrown error turns into an LLMRequestFailure. Most tests touch no network: a
 * scripted client returns or throws what the test chooses, and a fake clock gives date-based waits
 * exact values. Status classification and sending are tested apart, because performDataRequest
 * hands back error replies untouched and failureFromHTTPResponse interprets them. The last test is
 * the exception: it sends with the curl client while the environment names a loopback server as
 * proxy, and puts the environment back afterwards.
 */
#include "LLM/LLMTransport.h"

#include "Platform/AppError.h"
#include "Platform/CurlHttpClient.h"
#include "Platform/HttpError.h"
#include "Support/FakeClock.h"
#include "Support/LoopbackServer.h"

#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

const std::string transportProviderName = "Acme 模型";

class LLMTransportTest : public ::testing::Test {
protected:
    // Whole seconds, so HTTP dates (which carry none finer) give exact waits.
    test::FakeClock m_clock{dateFromMilliseconds(1'714'552'215'000)}; // Wed, 01 May 2024 08:30:15 GMT

    // Builds a transport whose every exchange runs the script. The script moves into a client that
    // the transport shares, so whatever a lambda captures by reference must live as long as the
    // transport is used.
    LLMTransport transportWith(test::ScriptedHttpClient::Script script,
                               LLMRequestRetryPolicy policy = LLMRequestRetryPolicy::defaultPolicy()) const {
        return LLMTransport(std::make_shared<test::ScriptedHttpClient>(std::move(script)), m_clock.function(),
                            std::move(policy));
    }

    // For tests of functions that should not send anything. An unexpected exchange throws
    // std::logic_error, which the transport does not translate, so it fails the test plainly
    // instead of passing for a network failure.
    LLMTransport transport() const {
        return transportWith(
            [](const HttpRequest&) -> HttpResponse { throw std::logic_error("no exchange"); });
    }
};

// The status decides first; the body matters just for 400, 415 and 422, where a sign of a refused
// response format turns invalidRequest into unsupportedFeature. A 404 that names json_object stays
// notFound, and a 418 with "response_format" stays unknown. Being a 5xx is not enough for a retry:
// 500, 502, 503 and 504 are retryable, while 501, 505 and 529 are not.
TEST_F(LLMTransportTest, StatusDecidesKindAndRetryable) {
    struct Case {
        int status;
        std::string body;
        LLMErrorKind kind;
        bool retryable;
    };
    const std::vector<Case> cases = {
        {400, R"({"error":{"message":"Invalid 'RESPONSE_FORMAT' value"}})", LLMErrorKind::unsupportedFeature,
         false},
        {400, R"({"error":{"message":"messages must not be empty"}})", LLMErrorKind::invalidRequest, false},
        {400, "", LLMErrorKind::invalidRequest, false},
        {415, "This model does not support JSON mode", LLMErrorKind::unsupportedFeature, false},
        {422, "invalid field: schema", LLMErrorKind::unsupportedFeature, false},
        {422, "unprocessable", LLMErrorKind::invalidRequest, false},
        {401, "bad key", LLMErrorKind::authentication, false},
        {403, "forbidden", LLMErrorKind::authentication, false},
        {404, R"({"error":"json_object is unknown"})", LLMErrorKind::notFound, false},
        {408, "", LLMErrorKind::rateLimited, true},
        {429, "slow down", LLMErrorKind::rateLimited, true},
        {500, "", LLMErrorKind::server, true},
        {502, "", LLMErrorKind::server, true},
        {503, "", LLMErrorKind::server, true},
        {504, "", LLMErrorKind::server, true},
        {501, "", LLMErrorKind::unknown, false},
        {505, "", LLMErrorKind::unknown, false},
        {529, "overloaded", LLMErrorKind::unknown, false},
        {418, "response_format", LLMErrorKind::unknown, false},
        {302, "", LLMErrorKind::unknown, false},
        {199, "", LLMErrorKind::unknown, false},
    };
    const auto transport = this->transport();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.status);
        const auto failure =
            transport.failureFromHTTPResponse(transportProviderName, row.status, row.body, std::nullopt);
        EXPECT_EQ(failure.errorKind, row.kind);
        EXPECT_EQ(failure.retryable, row.retryable);
        EXPECT_EQ(failure.statusCode, row.status);
        EXPECT_EQ(failure.providerName, transportProviderName);
        // The bodies of this table are short and on one line, so the excerpt equals them. A JSON
        // body is quoted whole; its inner message is not picked out.
        EXPECT_EQ(failure.sanitizedExcerpt, row.body);
        EXPECT_EQ(failure.message,
                  transportProviderName + " 请求失败（" + std::to_string(row.status) + "）：" + row.body);
        EXPECT_EQ(failure.retryAfterSeconds, std::nullopt);
    }
}

// Both conditions must hold: the status is 400, 404, 415 or 422, and the body has one of the
// signs, in any case. "we do NOT SUPPORT that" with 400 counts, "rate limited" with 400 does not,
// and "response_format" with 401 does not. For 404 this answer differs from the error kind, which
// remains notFound whatever the body says.
TEST_F(LLMTransportTest, RejectedResponseFormatIsRecognisedOnlyForItsStatusesAndSigns) {
    struct Case {
        int status;
        std::string body;
        bool rejected;
    };
    const std::vector<Case> cases = {
        {400, "bad response_format", true},
        {400, "type JSON_OBJECT", true},
        {400, "Unsupported parameter: x", true},
        {400, "unsupported field", true},
        {400, "model does not support it", true},
        {400, "we do NOT SUPPORT that", true},
        {400, "Invalid field", true},
        {400, "invalid parameter", true},
        {400, "bad Schema", true},
        {404, "json_object", true},
        {415, "schema", true},
        {422, "schema", true},
        {400, "rate limited", false},
        {400, "", false},
        {401, "response_format", false},
        {429, "response_format", false},
        {500, "response_format", false},
        {200, "response_format", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
        EXPECT_EQ(LLMTransport::shouldRetryWithoutResponseFormat(row.status, row.body), row.rejected);
    }
}

// Three outcomes are kept apart. An absent or blank header gives no value. A number or an HTTP
// date gives a wait between 0 and 300 seconds. Anything else that is present, such as "soon", "-5"
// or an ISO date, gives the full 300, so an unreadable wish to wait is never taken as leave to go
// on at once.
TEST_F(LLMTransportTest, RetryAfterIsReadAsSecondsOrDateAndCappedAtFiveMinutes) {
    struct Case {
        const char* name;
        std::optional<std::string> header;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " \t ", std::nullopt},
        {"seconds", "30", 30.0},
        {"seconds with blanks", "  5 \n", 5.0},
        {"zero", "0", 0.0},
        {"fraction", "1.5", 1.5},
        {"exactly the cap", "300", 300.0},
        {"beyond the cap", "301", 300.0},
        {"huge", "99999999999999999999", 300.0},
        {"overflowing", "1e999", 300.0},
        {"infinite", "inf", 300.0},
        {"not a number", "nan", 300.0},
        {"negative", "-5", 300.0},
        {"word", "soon", 300.0},
        {"date two minutes ahead", "Wed, 01 May 2024 08:32:15 GMT", 120.0},
        {"date an hour ahead", "Wed, 01 May 2024 09:30:15 GMT", 300.0},
        {"date now", "Wed, 01 May 2024 08:30:15 GMT", 0.0},
        {"date in the past", "Wed, 01 May 2024 08:00:00 GMT", 0.0},
        {"date in another form", "2024-05-01T08:32:15Z", 300.0},
    };
    const auto transport = this->transport();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The dates are measured against the fake clock at 08:30:15: 08:32:15 gives 120, 09:30:15
        // would be 3600 and is cut to 300, and 08:00:00 is past and gives 0. The doubles can be
        // compared exactly because these values have exact binary forms.
        EXPECT_EQ(transport.retryAfterSeconds(row.header), row.seconds);
    }
}

// A wait and the permission to retry are independent. The 401 keeps its 10 seconds although it is
// not retryable, so a caller has to look at `retryable` and not take the presence of a wait as a
// yes.
TEST_F(LLMTransportTest, RetryAfterIsKeptForEveryStatus) {
    const auto transport = this->transport();
    const auto unauthorised = transport.failureFromHTTPResponse(transportProviderName, 401, "no", "10");
    EXPECT_EQ(unauthorised.retryAfterSeconds, 10.0);
    EXPECT_FALSE(unauthorised.retryable);
    const auto limited = transport.failureFromHTTPResponse(transportProviderName, 429, "", "30");
    // Compares the whole failure, so each field is fixed. With an empty body the message simply
    // ends after the colon, and the excerpt is an empty string, not an absent one.
    EXPECT_EQ(limited, LLMRequestFailure(transportProviderName, transportProviderName + " 请求失败（429）：",
                                         LLMErrorKind::rateLimited, true, 429, 30.0, ""));
    const auto unavailable =
        transport.failureFromHTTPResponse(transportProviderName, 503, "", "Wed, 01 May 2024 08:32:15 GMT");
    EXPECT_EQ(unavailable.retryAfterSeconds, 120.0);
}

// The body is five lines of 199 letters, each with "\r\n", 1005 bytes in all. The excerpt stops at
// 240: 199 times "a", one blank for the line break, and 40 times "b". The pair "\r\n" must count
// as one blank, or the number of "b" would be 39.
TEST_F(LLMTransportTest, MessageQuotesOnlyTheExcerptOfALongBody) {
    std::string body;
    for (int line = 0; line < 5; ++line) {
        body += std::string(199, static_cast<char>('a' + line)) + "\r\n";
    }
    const auto failure = transport().failureFromHTTPResponse(transportProviderName, 500, body, std::nullopt);
    // An ASSERT, as the lines below dereference the optional.
    ASSERT_TRUE(failure.sanitizedExcerpt);
    EXPECT_EQ(failure.sanitizedExcerpt->size(), 240u);
    EXPECT_EQ(*failure.sanitizedExcerpt, std::string(199, 'a') + " " + std::string(40, 'b'));
    EXPECT_EQ(failure.message, transportProviderName + " 请求失败（500）：" + *failure.sanitizedExcerpt);
}

// 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is "(" and cannot continue it. replyText puts
// U+FFFD (EF BF BD) in place of the first byte and keeps the "(".
TEST_F(LLMTransportTest, ReplyTextIsRepairedButABodyThatIsNotUTF8IsNeverQuoted) {
    const std::string bytes = "{\"error\":\"\xC3\x28\"}";
    EXPECT_EQ(LLMTransport::replyText(bytes), "{\"error\":\"\xEF\xBF\xBD(\"}");
    EXPECT_EQ(LLMTransport::replyText("正常"), "正常");
    // The same bytes in a failed reply are treated more strictly: the excerpt is empty and the
    // message ends after the colon, with no repaired text in it.
    const auto failure = transport().failureFromHTTPResponse(transportProviderName, 502, bytes, {});
    EXPECT_EQ(failure.message, transportProviderName + " 请求失败（502）：");
    EXPECT_EQ(failure.sanitizedExcerpt, "");
}

// The detail shown to the user is chosen by the error kind. The text inside the HttpError must not
// appear, and comparing the whole failure proves it, since "curl: secret detail" in any field
// would break the equality. The first five kinds are retryable under the default policy, the other
// four are not.
TEST_F(LLMTransportTest, TransportErrorsBecomeNetworkFailuresWithTheirDetail) {
    struct Case {
        HttpErrorKind kind;
        std::string detail;
        bool retryable;
    };
    const std::vector<Case> cases = {
        {HttpErrorKind::timedOut, "请求超时。", true},
        {HttpErrorKind::tlsFailure, "TLS 安全连接失败。", true},
        {HttpErrorKind::connectionLost, "网络连接在传输过程中中断。", true},
        {HttpErrorKind::cannotConnect, "无法连接到接口服务器。", true},
        {HttpErrorKind::hostNotFound, "无法解析接口服务器地址。", true},
        {HttpErrorKind::invalidRequest, "网络请求的地址或参数无效。", false},
        {HttpErrorKind::tooLarge, "响应内容超出允许的大小。", false},
        {HttpErrorKind::redirectRefused, "服务器重定向到了不安全的地址，已拒绝。", false},
        {HttpErrorKind::other, "网络请求失败。", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.detail);
        const auto transport = transportWith(
            [&](const HttpRequest&) -> HttpResponse { throw HttpError(row.kind, "curl: secret detail"); });
        const auto failure = test::thrownError<LLMRequestFailure>([&] {
            transport.performDataRequest(transport.jsonPost("https://a.test/"), transportProviderName);
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, LLMRequestFailure(transportProviderName,
                                              transportProviderName + " 连接不稳定：" + row.detail,
                                              LLMErrorKind::network, row.retryable));
    }
}

// The same error goes through two policies, so the result can come from nothing but the policy.
// tooLarge serves well for this: the default policy does not retry it, and here it becomes
// retryable by being listed.
TEST_F(LLMTransportTest, RetryableTransportErrorsFollowThePolicy) {
    const auto script = [](const HttpRequest&) -> HttpResponse { throw HttpError(HttpErrorKind::tooLarge); };
    const auto strict = transportWith(script, LLMRequestRetryPolicy{});
    const auto lenient = transportWith(script, LLMRequestRetryPolicy{{HttpErrorKind::tooLarge}});
    const auto request = strict.jsonPost("https://a.test/");
    EXPECT_FALSE(test::thrownError<LLMRequestFailure>([&] {
                     strict.performDataRequest(request, transportProviderName);
                 })->retryable);
    EXPECT_TRUE(test::thrownError<LLMRequestFailure>([&] {
                    lenient.performDataRequest(request, transportProviderName);
                })->retryable);
}

// HttpError is the type that gets translated. A cancellation has to arrive as itself, because as a
// network failure it could be retried although the user had stopped the work.
TEST_F(LLMTransportTest, OtherErrorsAndCancellationPassUnchanged) {
    const auto cancelled =
        transportWith([](const HttpRequest&) -> HttpResponse { throw CancellationError(); });
    const auto broken =
        transportWith([](const HttpRequest&) -> HttpResponse { throw std::runtime_error("handler failed"); });
    const auto request = cancelled.jsonPost("https://a.test/");
    EXPECT_THROW(cancelled.performDataRequest(request, transportProviderName), CancellationError);
    EXPECT_THROW(broken.performDataRequest(request, transportProviderName), std::runtime_error);
}

// None of these numbers has the three digits of an HTTP status. The failure is not retryable, and
// its message lacks the provider name, which is still found in the providerName field.
TEST_F(LLMTransportTest, AnAnswerWithoutHTTPStatusIsAnInvalidResponse) {
    for (const int status : {0, 42, 1000}) {
        SCOPED_TRACE(status);
        const auto transport = transportWith([&](const HttpRequest&) {
            HttpResponse response;
            response.statusCode = status;
            return response;
        });
        const auto failure = test::thrownError<LLMRequestFailure>([&] {
            transport.performDataRequest(transport.jsonPost("https://a.test/"), transportProviderName);
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, LLMRequestFailure(transportProviderName, "模型接口未返回有效 HTTP 响应。",
                                              LLMErrorKind::invalidResponse, false));
    }
}

// A 503 is returned, not thrown: the caller needs the status, the headers and the body together to
// build the failure or to try again without a format. Comparing `sent` with the request shows that
// nothing was added or changed on the way out.
TEST_F(LLMTransportTest, RepliesOfAnyStatusAreReturnedAsTheyAre) {
    HttpResponse answer;
    answer.statusCode = 503;
    answer.body = "busy";
    answer.headers.set("Retry-After", "7");
    // Optional, so that a script that was never called leaves it empty and the comparison at the
    // end fails.
    std::optional<HttpRequest> sent;
    const auto transport = transportWith([&](const HttpRequest& request) {
        sent = request;
        return answer;
    });
    auto request = transport.jsonPost("https://a.test/v1/chat/completions");
    request.body = httpJSONBody("{}");
    EXPECT_EQ(transport.performDataRequest(request, transportProviderName), answer);
    EXPECT_EQ(sent, request);
}

// jsonPost just builds a request and sends nothing, so the client can do without a script and, in
// the last check, the transport even without a client.
TEST_F(LLMTransportTest, JSONPostNeverFollowsRedirectsAndBoundsTheReply) {
    const LLMTransport transport(std::make_shared<test::ScriptedHttpClient>(nullptr), m_clock.function(),
                                 LLMRequestRetryPolicy::defaultPolicy(), 3s);
    const auto request = transport.jsonPost("https://a.test/x");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://a.test/x");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // The request carries the prompt and often a key, so a redirect must not take them to another
    // address than the one that was checked.
    EXPECT_FALSE(request.followRedirects);
    // The one timeout given to the transport serves both for connecting and for silence during the
    // reply; without an argument the idle limit is 90 seconds.
    EXPECT_EQ(request.connectTimeout, 3s);
    EXPECT_EQ(request.idleTimeout, 3s);
    EXPECT_EQ(request.maximumBodySize, LLMTransport::maximumReplyBytes);
    EXPECT_EQ(LLMTransport(nullptr).jsonPost("https://a.test/").idleTimeout, 90s);
}

TEST_F(LLMTransportTest, ACredentialTravelsOnlyOverHTTPSOrToThisMachine) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://api.example.com/v1/chat/completions", true},
        {"https://api.example.com/v1/chat/completions?api-version=2024-06-01", true},
        {"http://127.0.0.1:11434/v1/chat/completions", true},
        {"http://localhost:8080/chat/completions", true},
        {"http://[::1]:8080/chat/completions", true},
        {"http://api.example.com/v1/chat/completions", false},
        {"http://192.168.1.20:11434/v1/chat/completions", false},
        {"http://127.0.0.1.example.com/v1/chat/completions", false},
        {"http://user@127.0.0.1/v1/chat/completions", false},
        {"ftp://127.0.0.1/v1/chat/completions", false},
        {"HTTP://api.example.com/v1", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        // A new request for each row, because attachCredential writes into the one it is given.
        HttpRequest request = transport().jsonPost(row.url);
        if (row.allowed) {
            LLMTransport::attachCredential(request, "Authorization", "Bearer sk-secret");
            EXPECT_EQ(request.headers.value("Authorization"), "Bearer sk-secret");
            continue;
        }
        try {
            LLMTransport::attachCredential(request, "Authorization", "Bearer sk-secret");
            // Reached when no exception came, which would mean that the key had been accepted for
            // a refused address.
            ADD_FAILURE() << "the key was attached";
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::configuration);
            EXPECT_EQ(error.message(),
                      "模型 Base URL 必须使用 HTTPS（仅本机地址可使用 HTTP），否则无法安全发送 API Key。");
        }
        // The rule must be applied before the header is set. A throw after that would leave the
        // key in a request that the caller could still send.
        EXPECT_FALSE(request.headers.contains("Authorization"));
    }
}

// Sets or clears one environment variable for the life of a test.
class EnvironmentVariable {
public:
    // An absent value clears the variable. The old value is copied into a string at once, because
    // the pointer from getenv may no longer hold after the setenv or unsetenv that follows.
    EnvironmentVariable(const char* name, const std::optional<std::string>& value)
        : m_name(name) {
        if (const char* previous = std::getenv(name)) {
            m_previous = previous;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Puts back the state found at the start. A variable that was not set is removed again, since
    // an empty value is not the same as none to programs that read it.
    ~EnvironmentVariable() { m_previous ? ::setenv(m_name, m_previous->c_str(), 1) : ::unsetenv(m_name); }
    // A copy would restore the variable a second time, possibly over a newer value, so copying is
    // ruled out.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_previous;
};

// Plain http carries a key only to this machine, but a proxy of the
// environment may be another machine: the key went to it in clear for every
// loopback spelling but "localhost", "127.0.0.1" and "::1". A loopback server
// stands in for the proxy; it must receive nothing from any spelling the key
// rule lets through, while an outside address still goes through it.
TEST_F(LLMTransportTest, AKeyForThisMachineNeverPassesThroughAProxyOfTheEnvironment) {
    test::LoopbackServer proxy;
    // No routes are registered, so each request ends in this handler. The 502 with its own text
    // marks an answer as coming from the proxy.
    proxy.server().set_error_handler([](const httplib::Request&, httplib::Response& response) {
        response.status = 502;
        response.set_content("proxy stand-in", "text/plain");
    });
    proxy.start();
    // Both variables point to the server, so http addresses would go there by either of them. The
    // proxy has to be started first, as its address is needed here.
    const EnvironmentVariable httpProxy("http_proxy", proxy.baseURL());
    const EnvironmentVariable allProxy("all_proxy", proxy.baseURL());
    // An exemption list from the machine that runs the tests could keep loopback addresses away
    // from the proxy and let the test pass for that reason alone. Both spellings are therefore
    // cleared.
    const EnvironmentVariable noProxy("no_proxy", std::nullopt);
    const EnvironmentVariable noProxyUpper("NO_PROXY", std::nullopt);
    auto client = std::make_shared<CurlHttpClient>(CurlHttpClientOptions{});
    const LLMTransport transport(client, m_clock.function(), LLMRequestRetryPolicy::defaultPolicy(), 5s);
    // A port with no listener: a direct connection is refused, so the proxy is the one place from
    // which an answer could come.
    const std::string port = std::to_string(test::closedLoopbackPort());

    const std::vector<std::string> hosts = {
        "localhost", "LocalHost",       "127.0.0.1", "127.0.0.2",
        "127.1.2.3", "127.255.255.254", "[::1]",     "[0:0:0:0:0:0:0:1]",
        "[::0:1]",   "[0000::0001]",    "[0:0::1]",  "[0000:0000:0000:0000:0000:0000:0000:0001]",
    };
    for (const auto& scheme : {"http", "HTTP"}) {
        for (const auto& host : hosts) {
            const std::string url = std::string(scheme) + "://" + host + ":" + port + "/v1/chat/completions";
            SCOPED_TRACE(url);
            HttpRequest request = transport.jsonPost(url);
            // The precondition of each row: the key rule must let the address through. A spelling
            // it refused would never carry a key, and the check below would say nothing about it.
            ASSERT_NO_THROW(LLMTransport::attachCredential(request, "Authorization", "Bearer sk-secret"));
            request.body = httpJSONBody("{}");
            // Counted anew for each address, so a single leak is reported for its own URL and not
            // for all that follow.
            const auto before = proxy.requests().size();
            try {
                client->send(request);
            } catch (const HttpError&) {
                // Nothing listens at the address itself: refused, as it should be.
            }
            const auto seen = proxy.requests();
            // The text after << is evaluated when the check fails. The list has then grown and
            // back() has an entry to show; on success it is not touched.
            EXPECT_EQ(seen.size(), before) << "the proxy was asked for " << seen.back().target;
        }
    }

    // The stand-in is the proxy in use: an outside address (no key) reaches it.
    HttpRequest outside = transport.jsonPost("http://models.example/v1/chat/completions");
    // Without this counter-check the loop would also pass if the client ignored the environment
    // altogether. The outside name need not resolve here, because the proxy receives the full URL
    // and answers in its place.
    outside.body = httpJSONBody("{}");
    const auto before = proxy.requests().size();
    EXPECT_EQ(client->send(outside).statusCode, 502);
    ASSERT_EQ(proxy.requests().size(), before + 1);
    EXPECT_FALSE(proxy.requests().back().headers.contains("Authorization"));
}

} // namespace
} // namespace vellicor
