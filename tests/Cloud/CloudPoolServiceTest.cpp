/*
 * Exercises CloudPoolService against a fake cloud reached over loopback, checking the request it
 * sends, how the reply decodes and which AppError comes out when the service refuses or answers
 * with something unreadable. Each test registers an answer on the fake, calls the service with a
 * base address and an authorisation, then looks at the result and at the requests the fake
 * recorded. The fixture is built afresh for each test, so request counts start at zero. One test
 * replaces the fake with a raw server because it needs the bytes as sent.
 */
#include "Cloud/CloudPoolService.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"

#include "FakeCloudService.h"
#include "Support/RawRequestServer.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::CloudAnswer;

// The middle field, the device identifier, is empty on purpose:
// EmptyDeviceIdentifierIsSentAsAnEmptyField depends on it.
const CloudLLMAuthorizationContext poolAuth{"grant-1", "", "0.1.0"};

// The second model spells its reason key in camel case and carries an unknown "extra" key, so
// decoding has to accept both.
const char* const poolReply = R"({
  "models": [
    {"id": "m1", "name": "自动", "provider": "p", "model": "x-1", "capabilities": ["text"],
     "purposes": ["abstract_analysis"], "available": true, "unavailable_reason": null},
    {"id": "m2", "name": "视觉", "provider": "p", "model": "x-2", "capabilities": ["text", "image"],
     "purposes": [], "available": false, "unavailableReason": "维护中", "extra": 1}
  ],
  "quota": {"used_tokens": 1200, "reserved_tokens": 300, "remaining_tokens": 0, "resets_at": "2024-06-01T00:00:00Z",
            "token_limit": 1500},
  "balance_note": "本月额度"
})";

class CloudPoolServiceTest : public ::testing::Test {
protected:
    test::FakeCloudService m_cloud;
    // Members are initialised in declaration order, so m_cloud must stay above m_service, which
    // takes its client from it.
    CloudPoolService m_service{m_cloud.httpClient()};
    const std::string m_base = test::FakeCloudService::baseURL;
};

TEST_F(CloudPoolServiceTest, PoolRequestCarriesTheAuthorisationAndDecodes) {
    m_cloud.serve("GET", "/v1/llm/pool", {200, poolReply});
    const auto pool = m_service.snapshot(m_base, poolAuth);
    ASSERT_EQ(pool.models.size(), 2u);
    EXPECT_EQ(pool.models[0].unavailableReason, std::nullopt);
    EXPECT_EQ(pool.models[1].unavailableReason, "维护中");
    EXPECT_EQ(pool.models[1].capabilities, (std::vector<std::string>{"text", "image"}));
    // The reply has no key for the fourth field, which therefore stays nullopt, while a remaining
    // count of 0 is kept as a real value.
    EXPECT_EQ(pool.quota, (SharedCloudQuota{1200, 300, 0, std::nullopt, "2024-06-01T00:00:00Z", 1500}));
    EXPECT_EQ(pool.balanceNote, "本月额度");

    const auto request = m_cloud.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/llm/pool");
    EXPECT_EQ(request.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer grant-1");
    EXPECT_EQ(request.headers.find("X-Mosswick-App-Version")->second, "0.1.0");
}

TEST_F(CloudPoolServiceTest, EmptyDeviceIdentifierIsSentAsAnEmptyField) {
    // The loopback server's parser drops empty fields, so read the bytes themselves.
    const std::string body = poolReply;
    // Content-Length counts bytes, which size() gives; the Chinese characters in the body take
    // three bytes each in UTF-8.
    test::RawRequestServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    CloudPoolService service(test::makeTestHttpClient());
    EXPECT_EQ(service.snapshot(raw.baseURL(), poolAuth).balanceNote, "本月额度");
    const auto request = raw.request();
    EXPECT_TRUE(request.starts_with("GET /v1/llm/pool HTTP/1.1\r\n")) << request;
    // The line break directly after the colon means that the header must be present with no value,
    // not even a space.
    EXPECT_NE(request.find("\r\nX-Mosswick-Device-ID:\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAuthorization: Bearer grant-1\r\n"), std::string::npos) << request;
}

TEST_F(CloudPoolServiceTest, BaseAddressPathIsKept) {
    m_cloud.serve("GET", "/gateway/v1/llm/pool", {200, poolReply});
    (void)m_service.snapshot("https://cloud.test/gateway", poolAuth);
    EXPECT_EQ(m_cloud.requests().back().target, "/gateway/v1/llm/pool");
    // Plain http to this host throws before anything is sent, so the count below still shows just
    // the first call.
    EXPECT_THROW((void)m_service.snapshot("http://cloud.test", poolAuth), AppError);
    EXPECT_EQ(m_cloud.requests().size(), 1u);
}

// A 404 has a fixed message whatever its body. Otherwise a text "detail", a text "message" or the
// "msg" inside a detail list is shown, and failing these a general message with the status: 422
// with [{"loc":["query"]}] ends in （422）.
TEST_F(CloudPoolServiceTest, RefusalMessages) {
    const struct {
        const char* name;
        CloudAnswer answer;
        std::string message;
    } cases[] = {
        {"404 whatever the body says", {404, R"({"detail":"no pool"})"}, "云端模型服务暂不可用。"},
        {"detail text", {402, R"({"detail":"额度已用完。"})"}, "额度已用完。"},
        {"message text", {429, R"({"message":"请求过于频繁。"})"}, "请求过于频繁。"},
        {"validation list", {422, R"({"detail":[{"loc":["query"],"msg":"字段缺失"}]})"}, "字段缺失"},
        {"validation list without msg",
         {422, R"({"detail":[{"loc":["query"]}]})"},
         "云端模型请求失败（422）。"},
        {"validation list of texts", {422, R"({"detail":["x"]})"}, "云端模型请求失败（422）。"},
        {"empty list", {422, R"({"detail":[]})"}, "云端模型请求失败（422）。"},
        {"empty body", {500, ""}, "云端模型请求失败（500）。"},
        {"401 leaves the session to the caller", {401, R"({"detail":"未授权。"})"}, "未授权。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each scripted answer is used up by one request, so every case meets its own answer.
        m_cloud.script("GET", "/v1/llm/pool", c.answer);
        try {
            (void)m_service.snapshot(m_base, poolAuth);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::llm(c.message));
        }
    }
}

// All of these arrive with status 200, so the error comes from decoding and not from the status.
// Missing quota keys fail the whole reply; no partial snapshot is returned.
TEST_F(CloudPoolServiceTest, RepliesThatDoNotDecode) {
    const CloudAnswer answers[] = {
        {200, ""},
        {200, R"({"models":[],"quota":{"used_tokens":1},"balance_note":"x"})"},
        {200, R"({"models":{},"quota":{},"balance_note":"x"})"},
        {200, "\xef\xbb\xbf{}"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.body);
        m_cloud.script("GET", "/v1/llm/pool", answer);
        EXPECT_EQ(test::thrownAppError([&] { (void)m_service.snapshot(m_base, poolAuth); }),
                  AppError::llm("云端模型服务返回的数据无法读取，请稍后再试。"));
    }
}

TEST_F(CloudPoolServiceTest, GenericRequestSendsItsBody) {
    m_cloud.serve("POST", "/v1/llm/echo", {200, R"({"ok":true})"});
    const auto reply = m_service.request<Json>("echo", "POST", std::string(R"({"a":1})"), m_base, poolAuth);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(reply, (Json{{"ok", true}}));
    EXPECT_EQ(m_cloud.requests().back().body, R"({"a":1})");
}

} // namespace
} // namespace vellicor
