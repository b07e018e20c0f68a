#include "Zotero/ZoteroWebAPIClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequest.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"
#include "Zotero/ZoteroHTTPFailure.h"
#include "Zotero/ZoteroWriteResponse.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>

namespace vellicor {
namespace {

struct WebAPIAnswer {
    WebAPIAnswer(int status = 200, std::string body = {}, std::string contentType = "application/json",
                 std::string location = {})
        : status(status)
        , body(std::move(body))
        , contentType(std::move(contentType))
        , location(std::move(location)) {}
    int status;
    std::string body;
    std::string contentType;
    std::string location; // sent when not empty
};

const char* const apiBase = "https://api.zotero.test/";

class ZoteroWebAPIClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* server : {&m_api, &m_uploads}) {
            const auto handler = [this](const httplib::Request&, httplib::Response& response) {
                WebAPIAnswer answer;
                {
                    const std::lock_guard lock(m_mutex);
                    answer = m_answer;
                }
                response.status = answer.status;
                if (!answer.location.empty()) {
                    response.set_header("Location", answer.location);
                }
                response.set_content(answer.body, answer.contentType);
            };
            server->server().Get(".*", handler);
            server->server().Post(".*", handler);
            server->server().Patch(".*", handler);
            server->start();
        }
        // The storage host is an outside host to the upload, though served from loopback.
        auto uploads = m_uploads.mappingFor("uploads.zotero.test");
        uploads.countsAsPublic = true;
        m_session = test::makeTestHttpClient(&m_authority, {m_api.mappingFor("api.zotero.test"), uploads});
    }

    ZoteroWebAPIClient client(std::string base = apiBase) const {
        return ZoteroWebAPIClient(m_session, std::move(base), std::nullopt,
                                  [] { return std::string("3F2504E0-4F89-41D3-9A0C-0305E82C3301"); });
    }

    void answer(WebAPIAnswer answer) {
        const std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }

    test::TestCertificateAuthority m_authority{{"api.zotero.test", "uploads.zotero.test"}};
    test::LoopbackServer m_api{m_authority};
    test::LoopbackServer m_uploads{m_authority};
    std::shared_ptr<HttpClient> m_session;

private:
    std::mutex m_mutex;
    WebAPIAnswer m_answer; // guarded by m_mutex
};

std::optional<std::string> headerOf(const test::RecordedRequest& request, const std::string& name) {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::nullopt : std::optional(it->second);
}

const AppError addressError = AppError::zotero("无法构造 Zotero Web API 请求地址。");

TEST_F(ZoteroWebAPIClientTest, AddressesAreFormedAndEncoded) {
    const struct {
        const char* name;
        std::string base;
        std::string path;
        ZoteroWebAPIClient::QueryItems query;
        std::string expected;
    } cases[] = {
        {"no query, no question mark", apiBase, "keys/current", {}, "https://api.zotero.test/keys/current"},
        {"base without a final slash",
         "https://api.zotero.test",
         "users/1/groups",
         {{"v", "3"}, {"format", "json"}},
         "https://api.zotero.test/users/1/groups?v=3&format=json"},
        {"base with a path",
         "https://api.zotero.test/api/",
         "/groups/9/items",
         {},
         "https://api.zotero.test/api/groups/9/items"},
        {"query texts arrive intact",
         apiBase,
         "users/1/items",
         {{"v", "3"}, {"q", "Cities & climate: a=b+c/d 城市"}, {"limit", "25"}},
         "https://api.zotero.test/users/1/"
         "items?v=3&q=Cities%20%26%20climate%3A%20a%3Db%2Bc%2Fd%20%E5%9F%8E%E5%B8%82"
         "&limit=25"},
        {"a key cannot add a query or a fragment",
         apiBase,
         "users/1/items/AB?x#y%",
         {},
         "https://api.zotero.test/users/1/items/AB%3Fx%23y%25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client(c.base).makeURL(c.path, c.query), c.expected);
    }

    const struct {
        const char* name;
        std::string base;
        std::string path;
    } refused[] = {
        {"an empty key at the end", apiBase, "users/1/items/"},
        {"an empty key inside", apiBase, "users/1/items//file"},
        {"a key of two dots", apiBase, "users/1/items/../../keys/current"},
        {"a key of one dot", apiBase, "users/1/items/."},
        {"no path at all", apiBase, ""},
        {"not an address", "api.zotero.org", "keys/current"},
        {"another scheme", "ftp://api.zotero.test/", "keys/current"},
        {"user information", "https://user:secret@api.zotero.test/", "keys/current"},
        {"a base with a query", "https://api.zotero.test/?x=1", "keys/current"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            (void)client(c.base).makeURL(c.path);
            ADD_FAILURE() << "formed";
        } catch (const AppError& error) {
            EXPECT_EQ(error, addressError);
        }
    }
}

TEST_F(ZoteroWebAPIClientTest, RequestCarriesVersionKeyHeadersAndBody) {
    answer({200, R"({"success":{"0":"ABCD2345"}})"});
    const auto api = client();
    const auto response =
        api.perform(api.makeURL("users/1/items"), "POST", "P9NiFoyLeZu2bZNvvuQPDWsd ",
                    {{"Content-Type", "application/json"}, {"Zotero-Write-Token", api.makeWriteToken()}},
                    R"([{"itemType":"note","note":"报告"}])");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, R"({"success":{"0":"ABCD2345"}})");

    const auto recorded = m_api.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].target, "/users/1/items");
    EXPECT_EQ(headerOf(recorded[0], "Zotero-API-Key"), "P9NiFoyLeZu2bZNvvuQPDWsd");
    EXPECT_EQ(headerOf(recorded[0], "Zotero-API-Version"), "3");
    EXPECT_EQ(headerOf(recorded[0], "Content-Type"), "application/json");
    EXPECT_EQ(headerOf(recorded[0], "Zotero-Write-Token"), "3f2504e04f8941d39a0c0305e82c3301");
    EXPECT_EQ(recorded[0].body, R"([{"itemType":"note","note":"报告"}])");
}

// Hands every request to the test instead of a server: shows the header
// values exactly as given to the transport (a server trims trailing spaces).
class RecordingHttpClient final : public HttpClient {
public:
    std::vector<HttpRequest> requests;

protected:
    HttpResponse perform(const HttpRequest& request, const HttpChunkHandler&, std::stop_token) override {
        requests.push_back(request);
        HttpResponse response;
        response.statusCode = 204;
        return response;
    }
};

TEST(ZoteroWebAPIClientKeyTest, KeyIsSentExactlyAsGiven) {
    const auto transport = std::make_shared<RecordingHttpClient>();
    const ZoteroWebAPIClient api(transport, apiBase);
    (void)api.perform(api.makeURL("keys/current"), "GET", "P9NiFoyLeZu2bZNvvuQPDWsd ");
    ASSERT_EQ(transport->requests.size(), 1u);
    const auto& request = transport->requests[0];
    EXPECT_EQ(request.headers.value("Zotero-API-Key"), "P9NiFoyLeZu2bZNvvuQPDWsd ");
    EXPECT_FALSE(request.followRedirects);
    EXPECT_EQ(request.idleTimeout, std::chrono::seconds(60));
}

TEST_F(ZoteroWebAPIClientTest, KeyGoesOnlyToTheWebAPIAndOnlyWhenNotBlank) {
    answer({201, ""});
    const auto api = client();
    (void)api.perform(api.makeURL("keys/current"), "GET", " \t\n", {}, std::nullopt);
    (void)api.perform(api.makeURL("keys/current"), "GET", std::nullopt, {}, std::nullopt);
    // The upload address the service names lies on another host.
    (void)api.perform("https://uploads.zotero.test/upload?x=1", "POST", "secret-key",
                      {{"Content-Type", "application/octet-stream"}}, std::string("bytes"));

    const auto toAPI = m_api.requests();
    ASSERT_EQ(toAPI.size(), 2u);
    for (const auto& request : toAPI) {
        EXPECT_FALSE(headerOf(request, "Zotero-API-Key"));
        EXPECT_EQ(headerOf(request, "Zotero-API-Version"), "3");
    }
    const auto toUploads = m_uploads.requests();
    ASSERT_EQ(toUploads.size(), 1u);
    EXPECT_FALSE(headerOf(toUploads[0], "Zotero-API-Key"));
    EXPECT_EQ(toUploads[0].body, "bytes");
}

TEST_F(ZoteroWebAPIClientTest, AddressOffTheAPIOriginLeadingToThisMachineIsRefusedUnsent) {
    answer({201, ""});
    // Here the storage host's name resolves to loopback, as it is.
    const ZoteroWebAPIClient api(
        test::makeTestHttpClient(
            &m_authority, {m_api.mappingFor("api.zotero.test"), m_uploads.mappingFor("uploads.zotero.test")}),
        apiBase);
    // The Web API itself lies where the user configured it, loopback included.
    (void)api.perform(api.makeURL("keys/current"), "GET", std::nullopt);
    EXPECT_EQ(m_api.requests().size(), 1u);
    try {
        (void)api.perform("https://uploads.zotero.test/upload", "POST", std::nullopt,
                          {{"Content-Type", "application/octet-stream"}}, std::string("bytes"));
        ADD_FAILURE() << "sent";
    } catch (const AppError& error) {
        EXPECT_EQ(error,
                  AppError::zotero("无法连接到 Zotero Web API：服务器地址指向本机或内部网络，已拒绝连接。"));
    }
    EXPECT_TRUE(m_uploads.requests().empty());
}

TEST_F(ZoteroWebAPIClientTest, RedirectIsNotFollowedAndTheKeyStaysHome) {
    answer({302, "", "text/plain", "https://uploads.zotero.test/elsewhere"});
    const auto api = client();
    try {
        (void)api.perform(api.makeURL("keys/current"), "GET", "secret-key");
        ADD_FAILURE() << "no failure";
    } catch (const ZoteroHTTPFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 302);
        EXPECT_EQ(failure.message(), "Zotero Web API 请求失败（302）。");
    }
    EXPECT_TRUE(m_uploads.requests().empty());
}

TEST_F(ZoteroWebAPIClientTest, RefusedRepliesGiveTheTextOfTheirStatus) {
    const struct {
        const char* name;
        WebAPIAnswer answer;
        std::string expected;
    } cases[] = {
        {"message trimmed",
         {403, R"({"message":"  Forbidden \n"})"},
         "Zotero Web API 请求失败（403）：Forbidden"},
        {"message before error",
         {403, R"({"error":"E","message":"M"})"},
         "Zotero Web API 请求失败（403）：M"},
        {"error when the message is blank",
         {404, R"({"error":" Not found ","message":"  "})"},
         "Zotero Web API 请求失败（404）：Not found"},
        {"empty body", {500, ""}, "Zotero Web API 请求失败（500）。"},
        {"blank body", {503, " \r\n\t"}, "Zotero Web API 请求失败（503）。"},
        {"plain text trimmed",
         {412, "\n Item has been modified since specified version (expected 3, found 4)\n", "text/plain"},
         "Zotero Web API 请求失败（412）：Item has been modified since specified version (expected 3, found "
         "4)"},
        {"a JSON text that is not the error record",
         {400, R"("oops")"},
         R"(Zotero Web API 请求失败（400）："oops")"},
        {"a mistyped message falls back to the body",
         {413, R"({"message":5})"},
         R"(Zotero Web API 请求失败（413）：{"message":5})"},
        {"invalid UTF-8 is not quoted",
         {502, "\xFF\xFE bad", "text/plain"},
         "Zotero Web API 请求失败（502）。"},
        {"a long body is quoted in part",
         {500, std::string(1 << 20, 'y'), "text/plain"},
         "Zotero Web API 请求失败（500）：" + std::string(999, 'y') + "…"},
        {"a long message is quoted in part",
         {403, R"({"message":")" + std::string(5000, 'm') + R"("})"},
         "Zotero Web API 请求失败（403）：" + std::string(999, 'm') + "…"},
    };
    const auto api = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        try {
            (void)api.perform(api.makeURL("users/1/items"), "GET", "k");
            ADD_FAILURE() << "no failure";
        } catch (const ZoteroHTTPFailure& failure) {
            EXPECT_EQ(failure.kind(), AppError::Kind::zotero);
            EXPECT_EQ(failure.statusCode(), c.answer.status);
            EXPECT_EQ(failure.message(), c.expected);
        }
        EXPECT_EQ(ZoteroWebAPIClient::errorMessage(c.answer.body, c.answer.status), c.expected);
    }
}

TEST_F(ZoteroWebAPIClientTest, VersionConflictIsRecognisedByTheStatusNotByTheText) {
    const auto statusOf = [&](WebAPIAnswer reply) {
        answer(std::move(reply));
        const auto api = client();
        try {
            (void)api.perform(api.makeURL("users/1/items/ABCD2345"), "PATCH", "k",
                              {{"If-Unmodified-Since-Version", "3"}}, std::string("{}"));
        } catch (const ZoteroHTTPFailure& failure) {
            return failure.statusCode();
        }
        return 0;
    };
    EXPECT_EQ(statusOf({412, ""}), 412);
    EXPECT_EQ(statusOf({500, R"({"message":"upstream answered 412"})"}), 500);
}

TEST_F(ZoteroWebAPIClientTest, TransportFailureAndCancellation) {
    const auto api = client();
    const auto url = api.makeURL("keys/current");
    m_api.stop();
    try {
        (void)api.perform(url, "GET", "secret-key");
        ADD_FAILURE() << "no failure";
    } catch (const ZoteroHTTPFailure&) {
        ADD_FAILURE() << "a transport failure has no status";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::zotero("无法连接到 Zotero Web API：无法连接到服务器。"));
    }

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(
        (void)api.perform(api.makeURL("keys/current"), "GET", "k", {}, std::nullopt, stop.get_token()),
        CancellationError);
}

TEST_F(ZoteroWebAPIClientTest, WriteTokensAreFreshLowerCaseHex) {
    const ZoteroWebAPIClient api(m_session, apiBase);
    std::set<std::string> tokens;
    for (int i = 0; i < 100; ++i) {
        const auto token = api.makeWriteToken();
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 100u);
}

TEST_F(ZoteroWebAPIClientTest, FirstCreatedObjectOfAWriteReply) {
    using Success = std::map<std::string, std::string>;
    using Successful = std::map<std::string, ZoteroCreatedObject>;
    using Failed = std::map<std::string, ZoteroWriteFailure>;
    const struct {
        const char* name;
        ZoteroWriteResponse reply;
        std::string key;     // expected key, or
        std::string failure; // expected message
    } cases[] = {
        {"success",
         {Success{{"0", "AAAA2222"}}, Successful{{"0", {"BBBB2222"}}}, std::nullopt},
         "AAAA2222",
         ""},
        {"only successful", {std::nullopt, Successful{{"0", {"BBBB2222"}}}, std::nullopt}, "BBBB2222", ""},
        {"success without index 0 falls through",
         {Success{{"1", "AAAA2222"}}, Successful{{"0", {"BBBB2222"}}}, std::nullopt},
         "BBBB2222",
         ""},
        {"the failure's text, trimmed",
         {Success{}, std::nullopt, Failed{{"0", {"  Bad item \n"}}}},
         "",
         "Bad item"},
        {"a long failure text is quoted in part",
         {Success{}, std::nullopt, Failed{{"0", {std::string(2000, 'f')}}}},
         "",
         std::string(999, 'f') + "…"},
        {"a blank failure gives the fallback",
         {std::nullopt, std::nullopt, Failed{{"0", {" "}}}},
         "",
         "创建 Zotero 条目失败。"},
        {"nothing for index 0",
         {Success{{"1", "A"}}, Successful{}, Failed{{"1", {"x"}}}},
         "",
         "创建 Zotero 条目失败。"},
        {"empty reply", {}, "", "创建 Zotero 条目失败。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(ZoteroWebAPIClient::createdObjectKey(c.reply, "创建 Zotero 条目失败。"), c.key);
            EXPECT_TRUE(c.failure.empty());
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::zotero(c.failure));
        }
    }
}

} // namespace
} // namespace vellicor
