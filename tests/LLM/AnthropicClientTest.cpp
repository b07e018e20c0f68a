#include "LLM/AnthropicClient.h"

#include "Domain/SanitizedExcerpt.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/FakeClock.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include "LLMLoopbackSupport.h"
#include "LLMTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::readFixture;

LLMProfile anthropicProfile(std::optional<std::string> baseURL, std::string model = "claude-test") {
    LLMProfile profile;
    profile.id = "profile-a";
    profile.provider = LLMProvider::anthropic();
    profile.model = std::move(model);
    profile.baseURL = std::move(baseURL);
    profile.temperature = 0.3;
    profile.maxTokens = 2048;
    return profile;
}

const std::vector<AnthropicContent> anthropicTestContent = {
    AnthropicContent::textBlock("请分析。"),
    AnthropicContent::imageDataURL("data:image/png;base64,iVBORw0KGgo="),
};

// The built-in address and "claude.test" reach the TLS loopback server,
// "plain.test" the plain one on port 80; both answer the recorded reply
// unless a test queues other answers.
class AnthropicClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_answers.install(m_tls);
        m_answers.install(m_plain);
        m_tls.start();
        m_plain.start();
        auto session = test::makeTestHttpClient(&m_authority, {m_tls.mappingFor("api.anthropic.com"),
                                                               m_tls.mappingFor("claude.test"),
                                                               m_plain.mappingFor("plain.test", 80)});
        m_client.emplace(LLMTransport(session, m_clock.function()));
    }

    LLMTextResponse send(const LLMProfile& profile, const std::string& key = "sk-ant-test",
                         const std::string& system = "系统提示") {
        return m_client->request(profile, key, system, anthropicTestContent);
    }

    std::vector<test::RecordedRequest> takeRequests() {
        auto requests = m_tls.requests();
        const auto plain = m_plain.requests();
        requests.insert(requests.end(), plain.begin(), plain.end());
        return requests;
    }

    test::TestCertificateAuthority m_authority{{"api.anthropic.com", "claude.test"}};
    test::LoopbackServer m_tls{m_authority};
    test::LoopbackServer m_plain;
    test::CannedAnswers m_answers{{200, readFixture("anthropic/message_nonstream.json")}};
    test::FakeClock m_clock;
    std::optional<AnthropicClient> m_client;
};

TEST_F(AnthropicClientTest, EndpointAlwaysAddsTheVersionSegment) {
    struct Case {
        std::optional<std::string> base;
        std::string endpoint;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "https://api.anthropic.com/v1/messages"},
        {" \n", "https://api.anthropic.com/v1/messages"},
        {"https://claude.test", "https://claude.test/v1/messages"},
        {"https://claude.test/", "https://claude.test/v1/messages"},
        {"https://claude.test/v1", "https://claude.test/v1/v1/messages"},
        {"https://claude.test/v1/", "https://claude.test/v1/v1/messages"},
        {"https://claude.test/v1/messages", "https://claude.test/v1/messages"},
        {" https://claude.test/proxy?tenant=7 ", "https://claude.test/proxy/v1/messages?tenant=7"},
        {"https://claude.test/v1/messages?beta=true", "https://claude.test/v1/messages?beta=true"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base.value_or("(none)"));
        EXPECT_EQ(AnthropicClient::normalizedURL(anthropicProfile(row.base)), row.endpoint);
    }
    for (const std::string bad : {"not a url", "claude.test/v1", "https://", "https://claude .test"}) {
        SCOPED_TRACE(bad);
        const auto error = test::thrownError<AppError>([&] { send(anthropicProfile(bad)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AppError::llm("Anthropic Base URL 无效。"));
    }
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(AnthropicClientTest, SendsTheMessagesRequestAndReadsTheRecordedReply) {
    m_answers.push({200, readFixture("anthropic/message_nonstream.json"), {{"Retry-After", "5"}}});
    const auto response = send(anthropicProfile(std::nullopt));

    // A successful reply's "Retry-After" is not read on this path.
    EXPECT_EQ(response,
              (LLMTextResponse{"Claude（旧配置）", "claude-test", "The capital of France is Paris.", 200,
                               std::nullopt, LLMUsage{20, 10, 30}, "The capital of France is Paris."}));
    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/messages");
    EXPECT_EQ(test::recordedHeader(requests[0], "Content-Type"), "application/json");
    EXPECT_EQ(test::recordedHeader(requests[0], "x-api-key"), "sk-ant-test");
    EXPECT_EQ(test::recordedHeader(requests[0], "anthropic-version"), "2023-06-01");
    EXPECT_FALSE(test::recordedHeader(requests[0], "Authorization"));
    EXPECT_EQ(test::recordedJSONBody(requests[0]), *parseJSON(R"({
        "model": "claude-test", "max_tokens": 2048, "temperature": 0.3, "system": "系统提示",
        "messages": [{"role": "user", "content": [
            {"type": "text", "text": "请分析。"},
            {"type": "image", "source": {"type": "base64", "media_type": "image/png", "data": "iVBORw0KGgo="}}]}]})"));
}

TEST_F(AnthropicClientTest, BodyAlwaysHasSystemAndTheFixedTemperatureAndNeverAResponseFormat) {
    send(anthropicProfile("https://claude.test", "kimi-k2.5-like"), "sk", "");
    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    const Json body = test::recordedJSONBody(requests[0]);
    EXPECT_EQ(body.at("system"), "");
    EXPECT_EQ(body.at("temperature"), 1.0);
    EXPECT_EQ(body.at("messages").size(), 1u);
    EXPECT_FALSE(body.contains("response_format"));
}

TEST_F(AnthropicClientTest, BaseAddressesWithAndWithoutVersionPath) {
    for (const std::string base :
         {"https://claude.test", "https://claude.test/v1", "https://claude.test/v1/messages"}) {
        send(anthropicProfile(base));
    }
    const auto requests = takeRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/v1/messages");
    EXPECT_EQ(requests[1].target, "/v1/v1/messages");
    EXPECT_EQ(requests[2].target, "/v1/messages");
}

TEST_F(AnthropicClientTest, TextBlocksAreJoinedAndThinkingBlocksSkipped) {
    m_answers.push({200, R"({"id":"msg_1","type":"message","role":"assistant","content":[
        {"type":"thinking","thinking":"让我想想……","signature":"EqQBCkYIBxgCKkB"},
        {"type":"text","text":"  第一段"},
        {"type":"text","text":"第二段\n"}],
        "usage":{"input_tokens":100,"output_tokens":20,"cache_read_input_tokens":5}})"});
    const auto response = send(anthropicProfile("https://claude.test"));
    EXPECT_EQ(response.text, "第一段\n第二段");
    EXPECT_EQ(response.usage, (LLMUsage{100, 20, 120}));
    EXPECT_EQ(response.sanitizedExcerpt, "第一段 第二段");
}

TEST_F(AnthropicClientTest, ReplyWithoutTextIsAnEmptyResponse) {
    const std::vector<std::string> bodies = {
        R"({"content":[{"type":"text","text":" \n "}]})",
        R"({"content":[{"type":"thinking","thinking":"…"}]})",
        R"({"content":[{"type":"text","text":null}]})",
        R"({"content":[]})",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        m_answers.push({200, body});
        const auto failure =
            test::thrownError<LLMRequestFailure>([&] { send(anthropicProfile("https://claude.test")); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, LLMRequestFailure("Claude（旧配置）", "Anthropic 返回了空内容。",
                                              LLMErrorKind::emptyResponse, false));
    }
}

TEST_F(AnthropicClientTest, UndecodableSuccessReplyIsAnInvalidResponseWithAChineseMessage) {
    const std::vector<std::string> bodies = {
        "",
        "not json",
        R"({"id":"msg_1"})",
        R"({"content":null})",
        R"({"content":"text"})",
        R"({"content":[{"text":"no type"}]})",
        R"({"content":[{"type":"text","text":7}]})",
        std::string(100'000, '[') + std::string(100'000, ']'),
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.substr(0, 40));
        m_answers.push({200, body});
        const auto failure =
            test::thrownError<LLMRequestFailure>([&] { send(anthropicProfile("https://claude.test")); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorKind, LLMErrorKind::invalidResponse);
        EXPECT_FALSE(failure->retryable);
        EXPECT_TRUE(failure->message.ends_with(" 返回了无法解析的响应。")) << failure->message;
        EXPECT_EQ(failure->sanitizedExcerpt, sanitizedExcerpt(body));
    }
}

TEST_F(AnthropicClientTest, ErrorRepliesAreClassifiedByTheTransport) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string retryAfter;
        LLMErrorKind kind;
        bool retryable;
        std::optional<double> retryAfterSeconds;
    };
    const std::vector<Case> cases = {
        {"529 overloaded keeps its wait", 529, readFixture("anthropic/error_529_overloaded.json"), "30",
         LLMErrorKind::unknown, false, 30.0},
        {"429 rate limit", 429, readFixture("anthropic/error_429_rate_limit_error.json"), "12",
         LLMErrorKind::rateLimited, true, 12.0},
        {"404 unknown model", 404, readFixture("anthropic/error_404_not_found_error.json"), "",
         LLMErrorKind::notFound, false, std::nullopt},
        {"500", 500, "internal", "", LLMErrorKind::server, true, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        test::CannedAnswer answer{row.status, row.body};
        if (!row.retryAfter.empty()) {
            answer.headers = {{"Retry-After", row.retryAfter}};
        }
        m_answers.push(answer);
        const auto failure = test::thrownError<LLMRequestFailure>(
            [&] { send(anthropicProfile("https://claude.test"), "sk-hidden"); });
        ASSERT_TRUE(failure);
        const std::string excerpt = sanitizedExcerpt(row.body);
        EXPECT_EQ(*failure, LLMRequestFailure(
                                "Claude（旧配置）",
                                "Claude（旧配置） 请求失败（" + std::to_string(row.status) + "）：" + excerpt,
                                row.kind, row.retryable, row.status, row.retryAfterSeconds, excerpt));
        EXPECT_EQ(failure->message.find("sk-hidden"), std::string::npos);
    }
}

TEST_F(AnthropicClientTest, EmptyKeyIsStillSentAndItsRefusalIsAnAuthenticationFailure) {
    m_answers.push(
        {401,
         R"({"type":"error","error":{"type":"authentication_error","message":"x-api-key header is required"}})"});
    const auto failure =
        test::thrownError<LLMRequestFailure>([&] { send(anthropicProfile("https://claude.test"), ""); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorKind, LLMErrorKind::authentication);
    EXPECT_FALSE(failure->retryable);
    // The loopback server's parser drops empty fields, so the field is
    // checked on the prepared request (the transport sends it as "x-api-key:").
    const auto prepared = m_client->prepareRequest(anthropicProfile("http://plain.test"), "");
    EXPECT_EQ(prepared.headers.values("x-api-key"), std::vector<std::string>{""});
    EXPECT_EQ(prepared.headers.value("anthropic-version"), "2023-06-01");
}

TEST_F(AnthropicClientTest, KeyIsNeverSentInTheClear) {
    const auto error =
        test::thrownError<AppError>([&] { send(anthropicProfile("http://plain.test"), "sk-ant-secret"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AppError::Kind::configuration);
    EXPECT_EQ(error->message().find("sk-ant-secret"), std::string::npos);
    EXPECT_TRUE(takeRequests().empty());

    // Plain http on this machine is allowed.
    const auto local = "http://127.0.0.1:" + std::to_string(m_plain.port());
    EXPECT_EQ(send(anthropicProfile(local), "sk-local").text, "The capital of France is Paris.");
    ASSERT_EQ(m_plain.requests().size(), 1u);
    EXPECT_EQ(test::recordedHeader(m_plain.requests()[0], "x-api-key"), "sk-local");
}

TEST_F(AnthropicClientTest, RefusedConnectionIsARetryableNetworkFailure) {
    const auto base = "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort());
    const auto failure = test::thrownError<LLMRequestFailure>([&] { send(anthropicProfile(base)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure,
              LLMRequestFailure("Claude（旧配置）", "Claude（旧配置） 连接不稳定：无法连接到接口服务器。",
                                LLMErrorKind::network, true));
}

TEST(AnthropicUsageTest, UsageTable) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<LLMUsage> usage;
    };
    const std::vector<Case> cases = {
        {"both counts", R"({"usage":{"input_tokens":100,"output_tokens":20}})", LLMUsage{100, 20, 120}},
        {"only output", R"({"usage":{"output_tokens":20}})", LLMUsage{std::nullopt, 20, 20}},
        {"no counts", R"({"usage":{"service_tier":"standard"}})", LLMUsage{}},
        {"counts of the wrong type", R"({"usage":{"input_tokens":"100","output_tokens":2.5}})", LLMUsage{}},
        {"sum that does not fit", R"({"usage":{"input_tokens":9223372036854775807,"output_tokens":1}})",
         LLMUsage{9223372036854775807, 1, std::nullopt}},
        {"no usage", R"({"content":[]})", std::nullopt},
        {"usage not an object", R"({"usage":[1,2]})", std::nullopt},
        {"top level not an object", R"([{"usage":{"input_tokens":1}}])", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        {"invalid UTF-8 elsewhere", "{\"x\":\"\xff\",\"usage\":{\"input_tokens\":3}}",
         LLMUsage{3, std::nullopt, 3}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AnthropicClient::extractUsage(row.body), row.usage);
    }
}

} // namespace
} // namespace vellicor
