/*
 * Runs AccountService against a fake cloud, an in-memory secret store and a clock moved by hand,
 * so most of the tests need neither a network nor real waiting. The fixture hands the same store,
 * cloud and clock to the services it makes, which lets a second service stand for a later launch
 * that knows only the stored record. A test typically signs in, moves the clock or changes how the
 * cloud answers, then makes one call and checks three things: the result or error, the requests
 * the cloud recorded, and the session left in the store. The fake numbers its tokens in the order
 * it issues them, so "access-2" proves that exactly one token was issued after the first sign-in.
 * The threaded tests hold the refresh reply back to fix the order of events.
 */
#include "Cloud/AccountService.h"

#include "Cloud/AccountRequestError.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Support/FakeClock.h"
#include "Support/InMemorySecretStore.h"
#include "Support/LoopbackServer.h"

#include "FakeCloudService.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::CloudAnswer;

// The fake clock, counting how often the service reads it. The service reads
// the clock under its lock right before it joins a refresh in flight, so a
// test can tell when a caller has joined.
class CountingClock {
public:
    // The function captures this, so the clock must stay in place and outlive each service that
    // was given it.
    NowFunction function() {
        return [this] {
            {
                // The inner block releases the mutex before the notification, so a woken waiter
                // does not run straight into a lock that is still held.
                const std::lock_guard lock(m_mutex);
                ++m_reads;
            }
            m_changed.notify_all();
            return m_clock.now();
        };
    }
    int reads() const {
        const std::lock_guard lock(m_mutex);
        return m_reads;
    }
    // Blocks until the clock has been read this many times in all.
    void waitForReads(int count) {
        // The count is a total since construction, not a number of further reads, so callers add
        // to an earlier reads() value. There is no timeout: if the reads do not come, the test
        // hangs instead of failing.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_reads >= count; });
    }
    void advance(std::chrono::milliseconds by) { m_clock.advance(by); }

private:
    test::FakeClock m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_reads = 0; // guarded by m_mutex
};

// Catches only AccountRequestError; another exception type passes through and fails the test in
// GoogleTest. The 0 returned when nothing is thrown is no HTTP status, so a comparison with 401
// fails as well.
template <class Body>
int accountStatusOf(Body body) {
    try {
        body();
    } catch (const AccountRequestError& error) {
        return error.status();
    }
    ADD_FAILURE() << "no AccountRequestError";
    return 0;
}

class AccountServiceTest : public ::testing::Test {
protected:
    // The blanks around the password are deliberate: a service that trimmed its input would send a
    // different password, and the body checks below would show it.
    void SetUp() override {
        m_cloud.addUser("reader@example.org", "  pass word ");
        m_service = makeService();
    }

    // Each call gives a service with empty memory over the shared store, so a session saved by one
    // service can be found by the next. A null device function is replaced by one returning
    // "device-1"; to test an empty identifier, pass a function that returns an empty string.
    std::unique_ptr<AccountService>
    makeService(std::optional<std::string> baseURL = test::FakeCloudService::baseURL,
                std::function<std::string()> device = nullptr) {
        if (!device) {
            device = [] { return std::string("device-1"); };
        }
        return std::make_unique<AccountService>(m_cloud.httpClient(), m_store, std::move(baseURL),
                                                std::move(device), m_clock.function(), "0.1.0", "书房的电脑");
    }

    AccountSnapshot signIn() {
        return m_service->authenticate("reader@example.org", "  pass word ", std::nullopt, false);
    }

    // Reads the store directly and not through the service, so a test sees what a later launch
    // would find. Without a record the result is nullopt, so tests that dereference it must have a
    // session stored at that point.
    std::optional<Json> storedSession() const {
        const auto contents = m_store->contents();
        const auto found = contents.find("account.session");
        if (found == contents.end()) {
            return std::nullopt;
        }
        return parseJSON(found->second);
    }

    test::FakeCloudService m_cloud;
    std::shared_ptr<test::InMemorySecretStore> m_store = std::make_shared<test::InMemorySecretStore>();
    CountingClock m_clock;
    // Declared after the cloud, the store and the clock, so it is destroyed before them; the clock
    // function it holds points into m_clock.
    std::unique_ptr<AccountService> m_service;
};

TEST_F(AccountServiceTest, SignInSendsTheFormAndStoresTheSession) {
    EXPECT_FALSE(m_service->hasSession());
    EXPECT_EQ(signIn(), (AccountSnapshot{"acct-reader@example.org", "reader@example.org", "active"}));

    const auto requests = m_cloud.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/auth/login");
    // The comparison covers the whole object, so an additional or missing member fails too, and
    // the password must arrive with its blanks.
    EXPECT_EQ(parseJSON(requests[0].body), (Json{{"email", "reader@example.org"},
                                                 {"password", "  pass word "},
                                                 {"device_id", "device-1"},
                                                 {"device_name", "书房的电脑"}}));
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(requests[0].headers.find("X-Mosswick-Device-ID")->second, "device-1");
    EXPECT_EQ(requests[0].headers.find("X-Mosswick-App-Version")->second, "Mosswick");
    // Signing in is what yields a token, so this request must go out without one.
    EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);

    // The record holds the whole reply under the field names.
    EXPECT_EQ(
        storedSession(),
        (Json{{"accessToken", "access-1"},
              {"refreshToken", "refresh-1"},
              {"expiresIn", 3600},
              {"account",
               {{"id", "acct-reader@example.org"}, {"email", "reader@example.org"}, {"status", "active"}}}}));
    EXPECT_TRUE(m_service->hasSession());
}

// A missing confirmation is sent as an empty string, not left out and not filled in from the
// password, so the decision stays with the cloud service. The second case shows that a given value
// is passed on as it is.
TEST_F(AccountServiceTest, RegistrationSendsTheConfirmationEmptyWhenNoneIsGiven) {
    const struct {
        std::optional<std::string> confirmation;
        std::string sent;
    } cases[] = {{std::nullopt, ""}, {std::string("secret"), "secret"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Both cases share one cloud, so the request count is taken per round to prove that each
        // registration sends exactly one request.
        const auto before = m_cloud.requests().size();
        const auto account = m_service->authenticate("new@example.org", "secret", c.confirmation, true);
        EXPECT_EQ(account.email, "new@example.org");
        const auto requests = m_cloud.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, "/v1/auth/register");
        EXPECT_EQ(parseJSON(requests.back().body), (Json{{"email", "new@example.org"},
                                                         {"password", "secret"},
                                                         {"device_id", "device-1"},
                                                         {"device_name", "书房的电脑"},
                                                         {"password_confirmation", c.sent}}));
    }
}

// The identifier is checked before anything is sent, so the password does not leave the machine
// when the identifier cannot be read. The wrong password "x" plays no part, because the cloud is
// not reached.
TEST_F(AccountServiceTest, SignInWithoutADeviceIdentifierSendsNothing) {
    const auto service = makeService(test::FakeCloudService::baseURL, [] { return std::string(); });
    EXPECT_EQ(
        test::thrownAppError([&] { service->authenticate("reader@example.org", "x", std::nullopt, false); }),
        AppError::configuration("设备标识暂不可读，请解锁钥匙串后重试。"));
    EXPECT_TRUE(m_cloud.requests().empty());
}

TEST_F(AccountServiceTest, BaseAddressRules) {
    const auto missing = AppError::configuration("尚未配置账户服务地址。");
    const std::optional<std::string> unusable[] = {
        std::nullopt,
        "",
        "not an address",
        "ftp://cloud.test",
        "http://cloud.test",
        "https://user:pw@cloud.test",
        "https://cloud.test/?x=1",
        "https://cloud.test/#top",
    };
    // The service is built outside the checked call, which shows that an unusable address does not
    // make construction fail; the error comes with the first request. A missing address and a
    // malformed one give the same message.
    for (const auto& base : unusable) {
        SCOPED_TRACE(base.value_or("(none)"));
        const auto service = makeService(base);
        EXPECT_EQ(test::thrownAppError([&] { service->forgotPassword("reader@example.org"); }), missing);
    }
    EXPECT_TRUE(m_cloud.requests().empty());

    // A trailing "/" gives the same address as none.
    (void)makeService("https://cloud.test/")->forgotPassword("reader@example.org");
    (void)makeService("https://cloud.test")->forgotPassword("reader@example.org");
    EXPECT_EQ(m_cloud.calls(),
              (std::vector<std::string>{"POST /v1/auth/forgot-password", "POST /v1/auth/forgot-password"}));
}

TEST_F(AccountServiceTest, PlainHTTPReachesALoopbackServiceOnly) {
    test::LoopbackServer plain;
    plain.serveBytes("/v1/auth/forgot-password", R"({"message":"已发送。"})", "application/json");
    plain.start();
    AccountService service(
        test::makeTestHttpClient(), m_store, plain.baseURL(), [] { return std::string("d"); },
        m_clock.function());
    EXPECT_EQ(service.forgotPassword("reader@example.org"), "已发送。");
    EXPECT_EQ(plain.requests().size(), 1u);
}

// A 307 asks the client to repeat the same method and body at the new address, which here would
// send the password there. The service has to treat the status as a plain failure, and the single
// recorded call shows that the target was not contacted.
TEST_F(AccountServiceTest, RedirectsAreNeverFollowed) {
    m_cloud.script("POST", "/v1/auth/login",
                   {307, "", "text/plain", {{"Location", "https://cloud.test/v1/elsewhere"}}});
    EXPECT_EQ(test::thrownAppError([&] { signIn(); }).message(), "账户请求失败（307）。");
    EXPECT_EQ(m_cloud.calls(), std::vector<std::string>{"POST /v1/auth/login"});
    EXPECT_FALSE(m_service->hasSession());
}

// The message is chosen in steps. A "detail" that is a string wins, even when empty; otherwise a
// string "message" is used; otherwise a general text with the status number. In the second case
// detail is a list, so "请检查输入。" from message is shown. Long texts are cut to 1000 characters: 3000
// x become 999 and an ellipsis. In the last case the escape character becomes a blank, and the one
// left by the final control character is trimmed off.
TEST_F(AccountServiceTest, RefusalMessages) {
    const struct {
        const char* name;
        CloudAnswer answer;
        std::string message;
    } cases[] = {
        {"detail text", {401, R"({"detail":"邮箱或密码错误。","message":"ignored"})"}, "邮箱或密码错误。"},
        {"detail list, message text",
         {422, R"({"detail":[{"msg":"bad"}],"message":"请检查输入。"})"},
         "请检查输入。"},
        {"detail list only", {422, R"({"detail":[{"msg":"bad"}]})"}, "账户请求失败（422）。"},
        {"empty detail wins", {400, R"({"detail":"","message":"m"})"}, ""},
        {"not JSON", {500, "<html>Internal Server Error</html>", "text/html"}, "账户请求失败（500）。"},
        {"empty object", {503, "{}"}, "账户请求失败（503）。"},
        {"not an object", {500, R"(["detail"])"}, "账户请求失败（500）。"},
        {"invalid UTF-8", {500, "{\"detail\":\"\xff\"}"}, "账户请求失败（500）。"},
        {"truncated", {500, R"({"detail":"cut)"}, "账户请求失败（500）。"},
        {"a long detail is quoted in part",
         {403, Json{{"detail", std::string(3000, 'x')}}.dump()},
         std::string(999, 'x') + "…"},
        {"control characters in a message become blanks",
         {403, Json{{"message", "bad\u001b[2Jnews\u0007"}}.dump()},
         "bad [2Jnews"},
    };
    // Planted straight into the store, so that there is a session which a refused sign-in could
    // wrongly remove.
    m_store->save("{\"accessToken\":\"a\",\"refreshToken\":\"r\"}", "account.session");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A scripted answer serves one request and is then used up, so each round sets its own.
        m_cloud.script("POST", "/v1/auth/login", c.answer);
        try {
            signIn();
            ADD_FAILURE() << "no failure";
        } catch (const AccountRequestError& error) {
            EXPECT_EQ(error.status(), c.answer.status);
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // A refused sign-in leaves a stored session alone.
    EXPECT_TRUE(m_store->contents().contains("account.session"));
}

// A 200 status alone is not success. An empty body, a missing account, a number in place of the
// refresh token and nesting 5000 levels deep are reported as the same network error, and none may
// leave a half-filled session behind.
TEST_F(AccountServiceTest, SuccessfulRepliesThatDoNotDecodeFailWithAChineseMessage) {
    const CloudAnswer answers[] = {
        {200, ""},
        {200, R"({"access_token":"a","refresh_token":"r","expires_in":60})"},
        {200,
         R"({"access_token":"a","refresh_token":7,"expires_in":60,"account":{"id":"i","email":"e","status":"s"}})"},
        {200, std::string(5000, '[') + std::string(5000, ']')},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.body.substr(0, 60));
        m_cloud.script("POST", "/v1/auth/login", answer);
        EXPECT_EQ(test::thrownAppError([&] { signIn(); }),
                  AppError::network("账户服务返回的数据无法读取，请稍后再试。"));
        EXPECT_FALSE(m_service->hasSession());
    }
    // Too large to be read at all: the transport says so.
    m_cloud.script("POST", "/v1/auth/login", {200, std::string(2 * 1024 * 1024, ' ')});
    const auto tooLarge = test::thrownError<AppError>([&] { signIn(); });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->message(), "响应内容超出允许的大小。");
    EXPECT_FALSE(m_service->hasSession());
}

// A new service has the stored tokens but cannot tell how old the access token is, so it renews
// before the first use: access-1 is not sent at all, and the account request already carries
// access-2.
TEST_F(AccountServiceTest, FreshServiceReadsTheStoredSessionAndRefreshesBeforeItsFirstUse) {
    signIn();
    const auto relaunched = makeService();
    EXPECT_TRUE(relaunched->hasSession());
    EXPECT_EQ(relaunched->restore(),
              (AccountSnapshot{"acct-reader@example.org", "reader@example.org", "active"}));
    EXPECT_EQ(m_cloud.calls(),
              (std::vector<std::string>{"POST /v1/auth/login", "POST /v1/auth/refresh", "GET /v1/account"}));
    const auto refresh = m_cloud.requests()[1];
    EXPECT_EQ(parseJSON(refresh.body), (Json{{"refresh_token", "refresh-1"}, {"device_id", "device-1"}}));
    EXPECT_EQ(refresh.headers.count("Authorization"), 0u);
    EXPECT_EQ(m_cloud.requests()[2].headers.find("Authorization")->second, "Bearer access-2");
    // The renewed refresh token has to reach the store as well; otherwise the next launch would
    // start again from refresh-1.
    EXPECT_EQ(storedSession()->at("refreshToken"), "refresh-2");
}

// Having no session is a normal result for restore(), reported as nullopt, whereas snapshot() in
// the same state fails with status 401.
TEST_F(AccountServiceTest, RestoreWithoutASessionSendsNothing) {
    EXPECT_EQ(m_service->restore(), std::nullopt);
    EXPECT_TRUE(m_cloud.requests().empty());
}

// The window is how long a token is used after it was issued. A lifetime of 3600 s is capped at
// 840 s; 300 s less a margin of 60 s gives 240 s; for 60 s the margin would leave nothing, so half
// the lifetime, 30 s, is used.
TEST_F(AccountServiceTest, AccessTokenIsReusedForTheWindowThenRefreshed) {
    const struct {
        std::int64_t expiresIn;
        std::chrono::seconds window;
    } cases[] = {
        {3600, 840s}, // the fixed window
        {300, 240s},  // lifetime less the margin
        {60, 30s},    // a short lifetime: half of it
        {0, 0s},      // no lifetime: renewed on every use
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // Must come before signIn(), because the lifetime travels in the sign-in reply. Each round
        // signs in again, which replaces the session and starts a new window.
        m_cloud.setExpiresIn(c.expiresIn);
        signIn();
        const auto signedIn = m_cloud.requests().size();
        // Skipped for a zero window, where the step of window less one second would move the clock
        // backwards.
        if (c.window > 0s) {
            m_clock.advance(c.window - 1s);
            EXPECT_EQ(m_service->cloudAuthorization().accessGrant, m_cloud.currentAccessToken());
            EXPECT_EQ(m_cloud.requests().size(), signedIn);
            // The end of the window is exclusive: with 3600 s the token is still reused at 839 s,
            // and at exactly 840 s it is renewed.
            m_clock.advance(1s);
        }
        const auto context = m_service->cloudAuthorization();
        ASSERT_EQ(m_cloud.requests().size(), signedIn + 1);
        EXPECT_EQ(m_cloud.calls().back(), "POST /v1/auth/refresh");
        EXPECT_EQ(context.accessGrant, m_cloud.currentAccessToken());
    }
}

TEST_F(AccountServiceTest, CloudAuthorizationCarriesTheDeviceAndVersion) {
    const auto noDevice = std::make_unique<AccountService>(
        m_cloud.httpClient(), m_store, test::FakeCloudService::baseURL, [] { return std::string(); },
        m_clock.function(), "");
    // The 401 is raised by the service itself, since the cloud records no request. Callers can
    // therefore handle "not signed in" like a refusal from the cloud.
    EXPECT_EQ(accountStatusOf([&] { noDevice->cloudAuthorization(); }), 401);
    EXPECT_EQ(test::thrownAppError([&] { noDevice->cloudAuthorization(); }).message(), "请先登录账户。");
    EXPECT_TRUE(m_cloud.requests().empty());

    signIn();
    // 20 s lies well inside the 840 s window, so m_service still hands out access-1 without a
    // refresh. The service without a device then finds the session m_service stored, although it
    // found none earlier, and renews it for its own first use, which gives access-2.
    m_clock.advance(20s);
    EXPECT_EQ(m_service->cloudAuthorization(),
              (CloudLLMAuthorizationContext{"access-1", "device-1", "0.1.0"}));
    // An empty device identifier goes in as it is; an empty version becomes "development".
    EXPECT_EQ(noDevice->cloudAuthorization(), (CloudLLMAuthorizationContext{"access-2", "", "development"}));
    EXPECT_EQ(m_cloud.calls(), (std::vector<std::string>{"POST /v1/auth/login", "POST /v1/auth/refresh"}));
}

TEST_F(AccountServiceTest, ConcurrentCallersShareOneRefresh) {
    signIn();
    // One second past the 840 s window, so the next call has to refresh.
    m_clock.advance(841s);
    m_cloud.holdRefreshes();

    std::string first;
    std::jthread starter([&] { first = m_service->cloudAuthorization().accessGrant; });
    // The starter's refresh must have reached the cloud before the reads are sampled. Sampled
    // earlier, the starter's own clock read could be counted as one of the waiters'.
    m_cloud.waitForRefreshes(1);
    // Each caller reads the clock once, under the service's lock, before it
    // joins the refresh in flight; the refresh cannot finish while it is held.
    const int reads = m_clock.reads();
    constexpr int waiters = 3;
    // Sized before the threads start, so each thread writes to its own element and the vector is
    // not reallocated under them.
    std::vector<std::string> tokens(waiters);
    std::vector<std::jthread> threads;
    for (int i = 0; i < waiters; ++i) {
        threads.emplace_back(
            [&, i] { tokens[static_cast<std::size_t>(i)] = m_service->cloudAuthorization().accessGrant; });
    }
    // Releasing the refresh before the three callers have joined would let a late one find the new
    // token already in place, and the test would pass without having tested the sharing.
    m_clock.waitForReads(reads + waiters);
    m_cloud.releaseRefreshes();
    starter.join();
    // Destroying a jthread joins it, so the tokens are complete before they are compared.
    threads.clear();

    EXPECT_EQ(first, "access-2");
    EXPECT_EQ(tokens, std::vector<std::string>(waiters, "access-2"));
    EXPECT_EQ(m_cloud.calls(), (std::vector<std::string>{"POST /v1/auth/login", "POST /v1/auth/refresh"}));
}

// The clock has not moved, so the service still takes its token for good and learns otherwise only
// from the 401. It then refreshes and repeats the same request with the new token, and the caller
// sees just the final result.
TEST_F(AccountServiceTest, RefusedBearerTokenIsRenewedOnceAndTheRequestSentAgain) {
    signIn();
    m_cloud.revokeAccessToken();
    EXPECT_EQ(m_service->snapshot().email, "reader@example.org");
    EXPECT_EQ(m_cloud.calls(), (std::vector<std::string>{"POST /v1/auth/login", "GET /v1/account",
                                                         "POST /v1/auth/refresh", "GET /v1/account"}));
    EXPECT_EQ(m_cloud.requests()[3].headers.find("Authorization")->second, "Bearer access-2");
    EXPECT_EQ(storedSession()->at("accessToken"), "access-2");
}

// With both tokens revoked, the account request is refused and so is the refresh that follows.
// That is final: the record is deleted and the caller is told to sign in again.
TEST_F(AccountServiceTest, RefusedRefreshEndsTheSession) {
    signIn();
    m_cloud.revokeAccessToken();
    m_cloud.revokeRefreshToken();
    EXPECT_EQ(test::thrownAppError([&] { m_service->snapshot(); }).message(), "登录已过期，请重新登录。");
    EXPECT_FALSE(m_store->contents().contains("account.session"));
    EXPECT_FALSE(m_service->hasSession());

    // From here on the failure is local. The message changes from "expired" to "sign in first",
    // and the request count must not grow.
    const auto sent = m_cloud.requests().size();
    EXPECT_EQ(accountStatusOf([&] { m_service->snapshot(); }), 401);
    EXPECT_EQ(test::thrownAppError([&] { m_service->snapshot(); }).message(), "请先登录账户。");
    EXPECT_EQ(m_cloud.requests().size(), sent);
}

TEST_F(AccountServiceTest, RenewedTokenRefusedAgainEndsTheSession) {
    signIn();
    // Scripted twice, once for the first attempt and once for the repeat after the refresh. The
    // second 401 ends the session instead of starting another refresh, which rules out an endless
    // loop, and the cloud's own text is shown.
    m_cloud.script("GET", "/v1/account", {401, R"({"detail":"账户已停用。"})"});
    m_cloud.script("GET", "/v1/account", {401, R"({"detail":"账户已停用。"})"});
    EXPECT_EQ(test::thrownAppError([&] { m_service->snapshot(); }).message(), "账户已停用。");
    EXPECT_EQ(m_cloud.calls(), (std::vector<std::string>{"POST /v1/auth/login", "GET /v1/account",
                                                         "POST /v1/auth/refresh", "GET /v1/account"}));
    EXPECT_FALSE(m_service->hasSession());
}

// Only a 401 ends a session; server trouble must not sign the user out. At 900 s the token is past
// its window, so the first snapshot() fails in the refresh with 500. The second one refreshes
// successfully and then meets a 503, and the renewed access-2 stays stored despite that failure.
TEST_F(AccountServiceTest, OtherFailuresLeaveTheSessionAsItWas) {
    signIn();
    m_clock.advance(900s);
    m_cloud.script("POST", "/v1/auth/refresh", {500, "oops", "text/plain"});
    EXPECT_EQ(test::thrownAppError([&] { m_service->snapshot(); }).message(), "账户请求失败（500）。");
    m_cloud.script("GET", "/v1/account", {503, R"({"message":"维护中。"})"});
    EXPECT_EQ(test::thrownAppError([&] { m_service->snapshot(); }).message(), "维护中。");
    EXPECT_TRUE(m_service->hasSession());
    EXPECT_EQ(storedSession()->at("accessToken"), "access-2");
}

// The sign-in has to finish while the refresh is still held, so the service must not keep its lock
// during a network call; if it did, this test would hang. The second sign-in is issued access-2,
// which is why that token marks the new session.
TEST_F(AccountServiceTest, NewSignInDuringARefreshIsNeverOverwrittenByIt) {
    signIn();
    m_clock.advance(900s);
    m_cloud.holdRefreshes();
    std::string token;
    std::jthread refresher([&] { token = m_service->cloudAuthorization().accessGrant; });
    m_cloud.waitForRefreshes(1);

    m_cloud.addUser("second@example.org", "pw");
    EXPECT_EQ(m_service->authenticate("second@example.org", "pw", std::nullopt, false).email,
              "second@example.org");
    m_cloud.releaseRefreshes();
    // The thread writes token, so it must be joined before the value is read.
    refresher.join();

    // The old session's refresh was dropped; its caller got the new session's token.
    EXPECT_EQ(token, "access-2");
    EXPECT_EQ(storedSession()->at("account").at("email"), "second@example.org");
    EXPECT_EQ(storedSession()->at("accessToken"), "access-2");
}

TEST_F(AccountServiceTest, PasswordResetMessage) {
    EXPECT_EQ(m_service->forgotPassword("reader@example.org"), "请查收密码重置邮件。");
    // The scripted text differs from the first one, which proves that the message is taken from
    // the reply.
    m_cloud.script("POST", "/v1/auth/forgot-password", {200, R"({"message":"邮件已发送。"})"});
    EXPECT_EQ(m_service->forgotPassword("reader@example.org"), "邮件已发送。");
    const auto request = m_cloud.requests().back();
    EXPECT_EQ(parseJSON(request.body), (Json{{"email", "reader@example.org"}}));
    EXPECT_EQ(request.headers.count("Authorization"), 0u);
}

// An empty body on success is accepted here, unlike at sign-in, where the reply has to deliver
// tokens. After the change the user has to sign in again with the new password.
TEST_F(AccountServiceTest, PasswordChangeWithAnEmptyReplyEndsTheLocalSession) {
    signIn();
    m_service->changePassword("  pass word ", "new secret", "new secret");
    const auto request = m_cloud.requests().back();
    EXPECT_EQ(request.target, "/v1/account/password");
    EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer access-1");
    EXPECT_EQ(parseJSON(request.body), (Json{{"current_password", "  pass word "},
                                             {"password", "new secret"},
                                             {"password_confirmation", "new secret"}}));
    EXPECT_EQ(m_cloud.passwordOf("reader@example.org"), "new secret");
    EXPECT_FALSE(m_service->hasSession());
    EXPECT_FALSE(m_store->contents().contains("account.session"));
}

// A body that is present but not JSON leaves it unclear whether the change took place, so it is
// reported as an error and the session stays.
TEST_F(AccountServiceTest, PasswordChangeReplyThatIsNotJSONKeepsTheSession) {
    signIn();
    m_cloud.script("POST", "/v1/account/password", {200, "done", "text/plain"});
    EXPECT_EQ(test::thrownAppError([&] { m_service->changePassword("a", "b", "b"); }),
              AppError::network("账户服务返回的数据无法读取，请稍后再试。"));
    EXPECT_TRUE(m_service->hasSession());
}

TEST_F(AccountServiceTest, SignOutTellsTheServiceAndClearsTheKeyring) {
    // Planted first, so that the check below can tell deleting the session record from emptying
    // the whole store.
    m_store->save("device-uuid", "account.device_id");
    signIn();
    m_service->logout();
    EXPECT_EQ(m_cloud.calls().back(), "POST /v1/auth/logout");
    EXPECT_EQ(m_cloud.requests().back().body, "{}");
    EXPECT_EQ(m_cloud.requests().back().headers.find("Authorization")->second, "Bearer access-1");
    EXPECT_FALSE(m_store->contents().contains("account.session"));
    EXPECT_TRUE(m_store->contents().contains("account.device_id")); // the installation keeps its identifier
    EXPECT_FALSE(m_service->hasSession());
}

// The failed request is swallowed: logout() does not throw, and the local record goes even though
// the cloud could not be told.
TEST_F(AccountServiceTest, SignOutWithoutNetworkStillEndsTheLocalSession) {
    signIn();
    // Nothing listens at this address.
    const auto offline = makeService("https://127.0.0.1:1");
    EXPECT_TRUE(offline->hasSession());
    offline->logout();
    EXPECT_FALSE(offline->hasSession());
    EXPECT_FALSE(m_store->contents().contains("account.session"));
}

TEST_F(AccountServiceTest, KeyringFailures) {
    m_store->setSavesFail(true);
    EXPECT_EQ(test::thrownAppError([&] { signIn(); }), AppError::configuration("无法将凭据写入 Keychain。"));
    // Still signed out after the failed save: the new session must not count in memory when it
    // could not be stored.
    EXPECT_FALSE(m_service->hasSession()); // memory unchanged
    m_store->setSavesFail(false);

    m_store->setLoadsFail(true);
    // An unreadable keyring is an error, not "signed out"; otherwise a locked keyring would look
    // like a missing session.
    EXPECT_THROW(m_service->hasSession(), AppError);
    m_store->setLoadsFail(false);

    // A record without a refresh token cannot be renewed, so it is reported as damaged instead of
    // being treated as absent.
    m_store->save("{\"accessToken\":\"a\"}", "account.session");
    EXPECT_EQ(test::thrownAppError([&] { (void)m_service->hasSession(); }),
              AppError::configuration("已保存的云端账户会话无法读取，请退出后重新登录。"));
    // Signing out removes even a damaged record.
    m_service->logout();
    EXPECT_FALSE(m_service->hasSession());
}

// The record mixes both spellings and has no account, so neither one uniform style nor the account
// is required. A record that could not be read would make hasSession() throw, as in
// KeyringFailures.
TEST_F(AccountServiceTest, StoredSessionIsReadWithEitherKeySpelling) {
    m_store->save(R"({"access_token":"a","refresh_token":"refresh-9","expiresIn":1})", "account.session");
    EXPECT_TRUE(m_service->hasSession());
}

} // namespace
} // namespace vellicor
