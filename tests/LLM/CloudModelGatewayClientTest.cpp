/*
 * Drives the cloud gateway client over loopback HTTP and checks both what it sends and how it
 * reads replies. A test queues an answer if the default success will not do, calls send() or a
 * client built for another address, then compares the thrown failure or parsed response as a whole
 * value. Requests recorded by the TLS and plain servers show what left the client, and an empty
 * record proves that a refusal came before any traffic. The fixture shares one set of canned
 * answers between both servers and fixes the clock and the request ID, so that results can be
 * compared exactly.
 */
#include "LLM/CloudModelGatewayClient.h"

#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Domain/SanitizedExcerpt.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/FakeClock.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include "LLMLoopbackSupport.h"
#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

const std::string cloudGrant = "grant-secret-123";
// Built from cloudGrant, which must stay defined above it: namespace-scope objects in one file are
// initialized in order of definition.
const std::string cloudContextText = CloudLLMAuthorizationContext{cloudGrant, "device-9", "0.1.0"}.textForm();
// Returned by the ID generator that client() passes in, so the expected request body can name it
// literally.
constexpr const char* cloudRequestID = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
constexpr const char* cloudProvider = "Mosswick 云端自动模型";

// The default answer to a request. Its text has spaces and a newline around the JSON to show
// trimming, and "extra" is a field the client has to tolerate.
constexpr const char* cloudOkReply = R"({"provider_name":"DeepSeek","model":"deepseek-chat","route_id":"r-1",
    "text":"  {\"paperId\":\"42\"}\n","http_status":200,"usage":{"total_tokens":30},"extra":[1]})";

// The temperature and token limit set here reappear in the expected request body, while the model
// "auto" does not: the gateway picks the model. A baseURL is passed only to show that it is
// ignored.
LLMProfile cloudProfile(LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis,
                        std::optional<std::string> baseURL = std::nullopt) {
    LLMProfile profile;
    profile.id = "profile-cloud";
    profile.purpose = purpose;
    profile.provider = LLMProvider::mosswickCloud();
    profile.model = "auto";
    profile.baseURL = std::move(baseURL);
    profile.temperature = 0.3;
    profile.maxTokens = 4096;
    return profile;
}

const std::vector<OpenAIMessage> cloudTextMessages = {
    {"system", OpenAIMessageContent::text("只返回 JSON。")},
    {"user", OpenAIMessageContent::text("请分析。")},
};

// The same two turns, but with the user content as a list of parts; the image part is what should
// add "vision" to the capabilities.
const std::vector<OpenAIMessage> cloudImageMessages = {
    {"system", OpenAIMessageContent::text("只返回 JSON。")},
    {"user", OpenAIMessageContent::parts({OpenAIMessagePart::textPart("请分析。"),
                                          OpenAIMessagePart::imagePart("data:image/png;base64,AAAA")})},
};

// The configured cloud service address "https://cloud.test/api" reaches the
// TLS loopback server; "plain.test" reaches the plain one on port 80.
class CloudModelGatewayClientTest : public ::testing::Test {
protected:
    // The answers are installed before the servers start, so no request can arrive without a
    // handler. The client comes last because client() asks both servers for their mappings.
    void SetUp() override {
        m_answers.install(m_tls);
        m_answers.install(m_plain);
        m_tls.start();
        m_plain.start();
        m_client.emplace(client("https://cloud.test/api"));
    }

    // Makes a client whose host names resolve to the two loopback servers and which trusts the
    // test authority's certificate. The base address is not checked here, so tests can pass broken
    // ones and watch what the request does.
    CloudModelGatewayClient client(std::string base) const {
        auto session = test::makeTestHttpClient(
            &m_authority, {m_tls.mappingFor("cloud.test"), m_plain.mappingFor("plain.test", 80)});
        return CloudModelGatewayClient(LLMTransport(session, m_clock.function()), std::move(base),
                                       [] { return std::string(cloudRequestID); });
    }

    // Sends through the fixture's client, with defaults for whatever a test does not vary. The
    // fifth request argument, which permits the response format fallback, is fixed to false; a
    // test that needs it true calls m_client directly.
    LLMTextResponse send(const std::string& key = cloudContextText,
                         const std::vector<OpenAIMessage>& messages = cloudTextMessages,
                         bool includeResponseFormat = false, CloudLLMPhase phase = CloudLLMPhase::analyze,
                         AnalysisInputMode mode = AnalysisInputMode::abstract,
                         const LLMProfile& profile = cloudProfile()) {
        return m_client->request(profile, key, messages, includeResponseFormat, false, phase, mode);
    }

    // Lists the TLS server's requests first and the plain server's after them, so an index
    // reflects arrival order only within one server.
    std::vector<test::RecordedRequest> takeRequests() {
        auto requests = m_tls.requests();
        const auto plain = m_plain.requests();
        requests.insert(requests.end(), plain.begin(), plain.end());
        return requests;
    }

    // Declared before m_tls, which is constructed from it. The certificate names only
    // "cloud.test", since "plain.test" is reached without TLS.
    test::TestCertificateAuthority m_authority{{"cloud.test"}};
    test::LoopbackServer m_tls{m_authority};
    test::LoopbackServer m_plain;
    // A pushed answer serves one request; when none is queued, this success reply is given, as
    // often as it is needed.
    test::CannedAnswers m_answers{{200, cloudOkReply}};
    test::FakeClock m_clock;
    // Optional because it can only be built in SetUp, once the servers run.
    std::optional<CloudModelGatewayClient> m_client;
};

TEST_F(CloudModelGatewayClientTest, EndpointIsBuiltUnderTheConfiguredServiceAddress) {
    struct Case {
        std::string base;
        std::string endpoint;
    };
    // The path is appended once whether or not the base ends in a slash, and an address that
    // already is the endpoint only loses its surrounding whitespace. A query stays behind the
    // path: "/api?region=cn" becomes "/api/v1/llm/chat-completions?region=cn".
    const std::vector<Case> cases = {
        {"https://cloud.test", "https://cloud.test/v1/llm/chat-completions"},
        {"https://cloud.test/", "https://cloud.test/v1/llm/chat-completions"},
        {"https://cloud.test/api", "https://cloud.test/api/v1/llm/chat-completions"},
        {"https://cloud.test/api/", "https://cloud.test/api/v1/llm/chat-completions"},
        {" https://cloud.test/v1/llm/chat-completions\n", "https://cloud.test/v1/llm/chat-completions"},
        {"https://cloud.test/api?region=cn", "https://cloud.test/api/v1/llm/chat-completions?region=cn"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base);
        EXPECT_EQ(CloudModelGatewayClient::normalizedURL(row.base), row.endpoint);
    }
    // Blank text, a missing scheme, a missing host and plain prose all give the same error. It is
    // an AppError and not an LLMRequestFailure, because the configuration is at fault and no
    // provider was asked.
    for (const std::string bad : {"", "  ", "cloud.test/api", "https://", "not a url"}) {
        SCOPED_TRACE(bad);
        const auto error = test::thrownError<AppError>([&] {
            client(bad).request(cloudProfile(), cloudContextText, cloudTextMessages, false, false,
                                CloudLLMPhase::analyze, AnalysisInputMode::abstract);
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AppError::llm("Mosswick 云端模型服务地址无效。"));
    }
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(CloudModelGatewayClientTest, UnusableAuthorizationFailsBeforeAnythingIsSent) {
    // The key must be the text form of an authorization context with all three values non-blank.
    // The last two rows are valid JSON that still fails: one lacks the application version, the
    // other has every value but under camelCase names.
    const std::vector<std::string> keys = {
        "",
        "not json",
        "sk-plain-api-key",
        CloudLLMAuthorizationContext{"g", "   ", "0.1.0"}.textForm(),
        CloudLLMAuthorizationContext{"\n", "d", "0.1.0"}.textForm(),
        CloudLLMAuthorizationContext{"g", "d", ""}.textForm(),
        R"({"access_grant":"g","device_id":"d"})",
        R"({"accessGrant":"g","deviceID":"d","appVersion":"v"})",
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        const auto failure = test::thrownError<LLMRequestFailure>([&] { send(key); });
        ASSERT_TRUE(failure);
        // The failure carries no HTTP status and is not retryable, since repeating the request
        // cannot help until the user signs in. The fixed message also keeps the rejected key out
        // of the error.
        EXPECT_EQ(*failure,
                  LLMRequestFailure(cloudProvider, "Mosswick 云端模型缺少账户授权，请先登录账户后再试。",
                                    LLMErrorKind::authentication, false));
    }
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(CloudModelGatewayClientTest, SendsTheAuthorizationAndBodyAndReadsTheReply) {
    // The transport status is 201 while the body says 200, so the test can tell which of the two
    // the response reports.
    m_answers.push({201, R"({"provider_name":"DeepSeek","model":"deepseek-chat","route_id":"r-1",
        "text":"\n 答案 \n","http_status":200,"usage":{"total_tokens":30},"retry_after_seconds":7,
        "sanitized_excerpt":"摘\r\n要"})"});
    const auto response = send();
    // The status is the body's 200, not the transport's 201. The text loses its outer whitespace,
    // the CRLF inside the excerpt becomes one space, and token counts absent from the usage stay
    // empty instead of turning into 0.
    EXPECT_EQ(response, (LLMTextResponse{"DeepSeek", "deepseek-chat", "答案", 200, 7.0,
                                         LLMUsage{std::nullopt, std::nullopt, 30}, "摘 要"}));

    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/llm/chat-completions");
    // Only the grant goes into the bearer header, not the whole context text; device and version
    // travel in headers of their own.
    EXPECT_EQ(test::recordedHeader(requests[0], "Authorization"), "Bearer " + cloudGrant);
    EXPECT_EQ(test::recordedHeader(requests[0], "X-Mosswick-Device-ID"), "device-9");
    EXPECT_EQ(test::recordedHeader(requests[0], "X-Mosswick-App-Version"), "0.1.0");
    EXPECT_EQ(test::recordedHeader(requests[0], "Content-Type"), "application/json");
    // The whole body is compared, so any added field fails the test. In particular there is no
    // model and, because it was not asked for, no "response_format".
    EXPECT_EQ(test::recordedJSONBody(requests[0]), *parseJSON(R"({
        "request_id": "6F9619FF-8B86-4011-B42D-00C04FC964FF", "purpose": "abstract_analysis",
        "phase": "analyze", "input_mode": "abstract", "capabilities": ["text"],
        "messages": [{"role": "system", "content": "只返回 JSON。"}, {"role": "user", "content": "请分析。"}],
        "temperature": 0.3, "max_tokens": 4096, "allow_response_format_fallback": false})"));
}

TEST_F(CloudModelGatewayClientTest, RequestFieldsFollowTheCaller) {
    // A profile's own base address is never used: the grant goes only to the
    // configured cloud service.
    const auto profile = cloudProfile(LLMProfilePurpose::fullTextAnalysis, "https://elsewhere.test/v1");
    // Called directly because send() cannot turn the fallback on. Both flags are true here, so
    // each must show up in the body.
    m_client->request(profile, cloudContextText, cloudImageMessages, true, true, CloudLLMPhase::test,
                      AnalysisInputMode::fullTextPDF);
    send(cloudContextText, cloudTextMessages, true, CloudLLMPhase::repair, AnalysisInputMode::fullTextPDF);

    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = test::recordedJSONBody(requests[0]);
    EXPECT_EQ(requests[0].target, "/api/v1/llm/chat-completions");
    EXPECT_EQ(first.at("purpose"), "full_text_analysis");
    EXPECT_EQ(first.at("phase"), "test");
    EXPECT_EQ(first.at("input_mode"), "full_text_pdf");
    // Two plain strings in braces make a JSON array, whereas the doubled braces below hold one key
    // and value pair and make an object. The outer parentheses keep the commas from splitting the
    // macro's arguments.
    EXPECT_EQ(first.at("capabilities"), (Json{"text", "vision"}));
    EXPECT_EQ(first.at("response_format"), (Json{{"type", "json_object"}}));
    EXPECT_EQ(first.at("allow_response_format_fallback"), true);
    // Index 1 is the user message and, within it, index 1 is the image part after the text part.
    // The data URL has to arrive unchanged.
    EXPECT_EQ(first.at("messages").at(1).at("content").at(1).at("image_url").at("url"),
              "data:image/png;base64,AAAA");
    EXPECT_FALSE(first.contains("model_id"));
    // The input mode is again the full text PDF, yet the messages hold only text, so "vision" must
    // not be requested: capabilities follow the messages and not the mode.
    const Json second = test::recordedJSONBody(requests[1]);
    EXPECT_EQ(second.at("phase"), "repair");
    EXPECT_EQ(second.at("capabilities"), (Json{"text"}));
}

TEST_F(CloudModelGatewayClientTest, CapabilitiesAskForVisionOnlyForImageParts) {
    struct Case {
        const char* name;
        std::vector<OpenAIMessage> messages;
        std::vector<std::string> capabilities;
    };
    // "text" is present even for an empty list, and the order is fixed with "vision" last. The
    // last row has a plain text message first, so the search must go on past it.
    const std::vector<Case> cases = {
        {"no message", {}, {"text"}},
        {"text messages", cloudTextMessages, {"text"}},
        {"text parts only",
         {{"user", OpenAIMessageContent::parts({OpenAIMessagePart::textPart("a")})}},
         {"text"}},
        {"an image part in a later message", cloudImageMessages, {"text", "vision"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CloudModelGatewayClient::capabilities(row.messages), row.capabilities);
    }
}

// Each expected failure lists provider, message, kind, retryable, HTTP status, wait in seconds and
// excerpt. When the body is a well-formed gateway error, its message, retryable flag and wait are
// used, while the kind follows the status. Otherwise the status alone decides and the message
// quotes the body.
TEST_F(CloudModelGatewayClientTest, GatewayErrorBodiesAndOtherErrorReplies) {
    struct Case {
        const char* name;
        test::CannedAnswer answer;
        LLMRequestFailure expected;
    };
    const std::string html = "<html><body><h1>503 Service Temporarily Unavailable</h1></body></html>";
    // Limits, traced: a wait of 9999999 seconds becomes 300, and a 1500-letter message becomes 999
    // letters plus an ellipsis, as does the 4000-letter provider name. An empty provider name
    // falls back to the default one. A single field of the wrong type, such as "yes" for
    // retryable, disqualifies the whole body, so that 500 is retryable by its status.
    const std::vector<Case> cases = {
        {"409 is an authentication failure",
         {409,
          R"({"error_code":"session_conflict","message":"账户会话已在其他设备登录。","retryable":false})"},
         {cloudProvider, "账户会话已在其他设备登录。", LLMErrorKind::authentication, false, 409, std::nullopt,
          "账户会话已在其他设备登录。"}},
        {"501 is unknown",
         {501, R"({"error_code":"unsupported","message":"暂不支持。","retryable":false})"},
         {cloudProvider, "暂不支持。", LLMErrorKind::unknown, false, 501, std::nullopt, "暂不支持。"}},
        {"the body's retryable flag wins over the status",
         {503, R"({"error_code":"pool_empty","message":"模型池已耗尽。","retryable":false})"},
         {cloudProvider, "模型池已耗尽。", LLMErrorKind::server, false, 503, std::nullopt, "模型池已耗尽。"}},
        {"a retryable invalid request",
         {413, R"({"error_code":"too_large","message":"请求过大。","retryable":true})"},
         {cloudProvider, "请求过大。", LLMErrorKind::invalidRequest, true, 413, std::nullopt, "请求过大。"}},
        {"named provider and its wait",
         {429, R"({"error_code":"rate","message":"稍后再试。","retryable":true,"retry_after_seconds":20,
                   "provider_name":"DeepSeek","route_id":"r-2"})"},
         {"DeepSeek", "稍后再试。", LLMErrorKind::rateLimited, true, 429, 20.0, "稍后再试。"}},
        {"an absurd wait is capped",
         {429,
          R"({"error_code":"rate","message":"稍后再试。","retryable":true,"retry_after_seconds":9999999})"},
         {cloudProvider, "稍后再试。", LLMErrorKind::rateLimited, true, 429, 300.0, "稍后再试。"}},
        {"a blank message still says what failed",
         {500, R"({"error_code":"x","message":" ","retryable":true,"provider_name":""})"},
         {cloudProvider, std::string(cloudProvider) + " 请求失败（500）。", LLMErrorKind::server, true, 500,
          std::nullopt, ""}},
        {"an HTML 503 falls back to the transport's classification",
         {503, html, {{"Retry-After", "30"}}, "text/html"},
         {cloudProvider, std::string(cloudProvider) + " 请求失败（503）：" + sanitizedExcerpt(html),
          LLMErrorKind::server, true, 503, 30.0, sanitizedExcerpt(html)}},
        {"an error body of another form",
         {422, R"({"detail":[{"msg":"field required"}]})"},
         {cloudProvider,
          std::string(cloudProvider) + R"( 请求失败（422）：{"detail":[{"msg":"field required"}]})",
          LLMErrorKind::invalidRequest, false, 422, std::nullopt,
          R"({"detail":[{"msg":"field required"}]})"}},
        {"a gateway body with a wrong type",
         {500, R"({"error_code":"x","message":"失败","retryable":"yes"})"},
         {cloudProvider,
          std::string(cloudProvider) +
              R"( 请求失败（500）：{"error_code":"x","message":"失败","retryable":"yes"})",
          LLMErrorKind::server, true, 500, std::nullopt,
          R"({"error_code":"x","message":"失败","retryable":"yes"})"}},
        {"a long message and provider name are quoted in part",
         {500, Json{{"error_code", "x"},
                    {"message", std::string(1500, 'm')},
                    {"retryable", false},
                    {"provider_name", std::string(4000, 'p')}}
                   .dump()},
         {std::string(999, 'p') + "…", std::string(999, 'm') + "…", LLMErrorKind::server, false, 500,
          std::nullopt, sanitizedExcerpt(std::string(1500, 'm'))}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // One answer is queued per row. If the client repeated a retryable request by itself, the
        // repeat would get the default success and no failure would be thrown.
        m_answers.push(row.answer);
        const auto failure = test::thrownError<LLMRequestFailure>([&] { send(); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, row.expected);
        EXPECT_EQ(failure->message.find(cloudGrant), std::string::npos);
    }
}

TEST_F(CloudModelGatewayClientTest, UnreadableOrEmptySuccessReplies) {
    // Fills in what unreadable replies have in common: status 200, not retryable, and the default
    // provider, because a body that cannot be read cannot name one. Only the excerpt differs.
    const auto unreadable = [](std::optional<std::string> excerpt) {
        return LLMRequestFailure(cloudProvider, "Mosswick 云端模型服务返回了无法解析的响应。",
                                 LLMErrorKind::invalidResponse, false, 200, std::nullopt, std::move(excerpt));
    };
    const std::string withoutRoute = R"({"provider_name":"P","model":"m","text":"t","http_status":200})";
    const std::string wrongType =
        R"({"provider_name":"P","model":"m","route_id":"r","text":"t","http_status":"200"})";
    // Balanced brackets nested 100,000 deep. Handling them by plain recursion could exhaust the
    // stack, so the reply has to end as an ordinary failure.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    struct Case {
        const char* name;
        std::string body;
        LLMRequestFailure expected;
    };
    // An empty body has an empty excerpt, while invalid UTF-8 has none at all. The blank text row
    // is readable, so it gets its own error kind and names "Qwen", the provider that answered.
    const std::vector<Case> cases = {
        {"missing route id", withoutRoute, unreadable(withoutRoute)},
        {"status of the wrong type", wrongType, unreadable(wrongType)},
        {"not JSON", "<html>\r\nbad gateway\n</html>", unreadable("<html> bad gateway </html>")},
        {"empty body", "", unreadable("")},
        {"invalid UTF-8 has no excerpt", "\xff\xfe{", unreadable(std::nullopt)},
        {"deeply nested", deep, unreadable(sanitizedExcerpt(deep))},
        {"blank text names the answering provider",
         R"({"provider_name":"Qwen","model":"qwen","route_id":"r","text":" \n ","http_status":200})",
         LLMRequestFailure("Qwen", "Mosswick 云端模型返回了空内容。", LLMErrorKind::emptyResponse, false,
                           200)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_answers.push({200, row.body});
        const auto failure = test::thrownError<LLMRequestFailure>([&] { send(); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, row.expected);
    }
}

TEST_F(CloudModelGatewayClientTest, ReplyWithoutExcerptOrUsageGetsItsOwnExcerpt) {
    // Ten lines of 99 equal letters and a newline make 1000 characters, with a different letter
    // per line so that the cut can be located.
    std::string text;
    for (int line = 0; line < 10; ++line) {
        text += std::string(99, static_cast<char>('a' + line)) + "\n";
    }
    m_answers.push(
        {200,
         Json{{"provider_name", "P"}, {"model", "m"}, {"route_id", "r"}, {"text", text}, {"http_status", 200}}
             .dump()});
    const auto response = send();
    EXPECT_EQ(response.usage, std::nullopt);
    EXPECT_EQ(response.retryAfterSeconds, std::nullopt);
    // The excerpt is made from the reply's text, with newlines turned into spaces and a cut at 240
    // characters: 99 + 1 + 99 + 1 + 40. No ellipsis marks the cut.
    EXPECT_EQ(response.sanitizedExcerpt,
              std::string(99, 'a') + " " + std::string(99, 'b') + " " + std::string(40, 'c'));
}

TEST_F(CloudModelGatewayClientTest, GrantIsNeverSentInTheClear) {
    // "plain.test" is mapped to the running plain server, so a request that did go out would be
    // recorded; the empty list below therefore proves the refusal came first.
    const auto error = test::thrownError<AppError>([&] {
        client("http://plain.test/api")
            .request(cloudProfile(), cloudContextText, cloudTextMessages, false, false,
                     CloudLLMPhase::analyze, AnalysisInputMode::abstract);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AppError::Kind::llm);
    EXPECT_EQ(error->message().find(cloudGrant), std::string::npos);
    EXPECT_TRUE(takeRequests().empty());

    // A cloud service on this machine (a development server) may use plain http.
    const auto local = client("http://127.0.0.1:" + std::to_string(m_plain.port()));
    // The address names the server's real port, so no host mapping is involved. The expected text
    // is the default reply's, with its outer whitespace trimmed.
    EXPECT_EQ(local
                  .request(cloudProfile(), cloudContextText, cloudTextMessages, false, false,
                           CloudLLMPhase::analyze, AnalysisInputMode::abstract)
                  .text,
              R"({"paperId":"42"})");
    ASSERT_EQ(m_plain.requests().size(), 1u);
}

TEST_F(CloudModelGatewayClientTest, UnreachableServiceIsARetryableNetworkFailure) {
    // Nothing listens on this port, so the connection itself fails. The address is acceptable,
    // which makes this an LLMRequestFailure rather than the AppError for a bad address.
    const auto unreachable = client("http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()));
    const auto failure = test::thrownError<LLMRequestFailure>([&] {
        unreachable.request(cloudProfile(), cloudContextText, cloudTextMessages, false, false,
                            CloudLLMPhase::analyze, AnalysisInputMode::abstract);
    });
    ASSERT_TRUE(failure);
    // No status is given because no reply arrived, and the failure is retryable since the service
    // may come back.
    EXPECT_EQ(*failure, LLMRequestFailure(cloudProvider,
                                          std::string(cloudProvider) + " 连接不稳定：无法连接到接口服务器。",
                                          LLMErrorKind::network, true));
}

} // namespace
} // namespace vellicor
