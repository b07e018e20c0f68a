/*
 * Checks what signing out does to the store's own state, to the metadata file and stored
 * credentials, and to the requests that reach a fake issuer. A test signs in through the fixture,
 * calls signOut() and compares the returned bool, the account list, the stored credential and the
 * addresses asked for. When a token can be revoked, the store first fetches the issuer's discovery
 * document and then posts the refresh token to the endpoint named there. The local sign-out holds
 * even if that fails; the result is true for a confirmed revocation and also when there was no
 * account to sign out.
 */
#include "ChatGPTAuthServiceTest.h"

#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using Issuer = test::FakeChatGPTIssuer;

class ChatGPTSignOutTest : public ChatGPTAuthServiceTest {
protected:
    // Addresses asked for since the sign-in's token exchange and key set.
    std::vector<std::string> requestsAfterSignIn(std::size_t before) const {
        // The count must be taken after signIn() and before signOut(), because everything past
        // that index is put down to the sign-out.
        const auto urls = m_http->urls();
        return {urls.begin() + static_cast<std::ptrdiff_t>(before), urls.end()};
    }

    // The account has to stay in the list, without credentials and not active. The listed flag is
    // needed because the loop alone would pass if the account had vanished from the list.
    void expectSignedOutHere(const ChatGPTAuthService& store, const std::string& client) const {
        EXPECT_NE(store.activeID(), client);
        bool listed = false;
        for (const auto& account : store.accounts()) {
            if (account.id == client) {
                listed = true;
                EXPECT_FALSE(account.hasCredentials);
            }
        }
        EXPECT_TRUE(listed);
        EXPECT_EQ(storedCredential(client), std::nullopt);
    }
};

TEST_F(ChatGPTSignOutTest, WithoutAnActiveAccountNothingHappens) {
    // Signing out of a store that never had an account succeeds and doesn't even create the
    // metadata file.
    auto store = makeStore();
    EXPECT_TRUE(store->signOut());
    EXPECT_FALSE(std::filesystem::exists(metadataPath()));

    (void)signIn(*store);
    EXPECT_TRUE(store->signOut());
    // The first sign-out has already changed the file, so this content is the baseline: a second
    // sign-out must neither alter it nor send a request.
    const std::string file = test::readFileBytes(metadataPath());
    const auto before = m_http->urls().size();
    EXPECT_TRUE(store->signOut());
    EXPECT_EQ(m_http->urls().size(), before);
    EXPECT_EQ(test::readFileBytes(metadataPath()), file);
}

TEST_F(ChatGPTSignOutTest, RevocationOnlyToTheIssuersOwnHttpsHost) {
    // Takes Json rather than a string so that a case can also put a number where the endpoint
    // belongs.
    const auto discovery = [](const Json& endpoint) {
        return Json{{"issuer", "https://auth.test"}, {"revocation_endpoint", endpoint}}.dump();
    };
    // Revocation counts as confirmed only on status 200; 204 and 400 are sent but not confirmed.
    // In the other cases just the discovery address is asked for, so the refresh token goes
    // nowhere. The endpoint must be https with the issuer's host and port: port 8443 on auth.test
    // is refused, and so is auth.test written before an @, since the host is then other.test.
    const struct {
        const char* name;
        int discoveryStatus;
        std::string discoveryBody;
        int revocationStatus;
        bool discoveryUnreachable;
        bool confirmed;
        std::vector<std::string> requests;
    } cases[] = {
        {"revocation answered 200",
         200,
         discovery(Issuer::revocationURL),
         200,
         false,
         true,
         {Issuer::discoveryURL, Issuer::revocationURL}},
        {"revocation answered 400",
         200,
         discovery(Issuer::revocationURL),
         400,
         false,
         false,
         {Issuer::discoveryURL, Issuer::revocationURL}},
        {"revocation answered 204",
         200,
         discovery(Issuer::revocationURL),
         204,
         false,
         false,
         {Issuer::discoveryURL, Issuer::revocationURL}},
        {"discovery unreachable",
         200,
         discovery(Issuer::revocationURL),
         200,
         true,
         false,
         {Issuer::discoveryURL}},
        {"discovery answered 404",
         404,
         discovery(Issuer::revocationURL),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"discovery not JSON", 200, "<html>", 200, false, false, {Issuer::discoveryURL}},
        {"discovery truncated",
         200,
         R"({"revocation_endpoint":"https://auth.te)",
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"discovery an array", 200, "[]", 200, false, false, {Issuer::discoveryURL}},
        {"no revocation endpoint",
         200,
         R"({"issuer":"https://auth.test"})",
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"endpoint not text", 200, discovery(42), 200, false, false, {Issuer::discoveryURL}},
        {"endpoint not an address",
         200,
         discovery("oauth/revoke"),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"endpoint over http",
         200,
         discovery("http://auth.test/oauth/revoke"),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"endpoint on another host",
         200,
         discovery("https://other.test/oauth/revoke"),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"endpoint on another port of the issuer's host",
         200,
         discovery("https://auth.test:8443/oauth/revoke"),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"issuer's host as user information",
         200,
         discovery("https://auth.test@other.test/oauth/revoke"),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
        {"the real document of another issuer",
         200,
         test::readFixture("openid/google_discovery.json"),
         200,
         false,
         false,
         {Issuer::discoveryURL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The issuer and the metadata file are shared by all cases, so both answers are set anew
        // before each sign-in, which uses the same client app_1 again.
        m_issuer.answerDiscovery(c.discoveryStatus, c.discoveryBody);
        m_issuer.answerRevocation(c.revocationStatus);
        if (c.discoveryUnreachable) {
            m_http->fail(Issuer::discoveryURL, HttpErrorKind::cannotConnect);
        }
        auto store = makeStore(std::nullopt);
        (void)signIn(*store);
        const auto before = m_http->urls().size();
        EXPECT_EQ(store->signOut(), c.confirmed);
        expectSignedOutHere(*store, "app_1");
        EXPECT_EQ(requestsAfterSignIn(before), c.requests);
        // Two addresses mean that the revocation was sent, so the issuer's last request is the one
        // whose body carries the token.
        if (c.requests.size() == 2) {
            EXPECT_EQ(m_issuer.requests().back().body,
                      "client_id=app_1&token=rt-1&token_type_hint=refresh_token");
        }
        // The next makeStore() needs a client on which no failure is set; otherwise the
        // unreachable discovery could carry over into the cases after it.
        m_http = std::make_shared<test::GatedHttpClient>(m_issuer.httpClient());
    }
}

TEST_F(ChatGPTSignOutTest, UnreadableCredentialSignsOutWithoutRequests) {
    (void)signIn(*makeStore());
    // The account is still listed in the file as the active one, but its credential is gone. With
    // no refresh token to revoke, signOut() returns false without asking for the discovery
    // document, yet still clears the account in memory and in the file.
    m_secrets->deleteSecret("chatgpt.oauth.app_1");
    auto reloaded = makeStore();
    const auto before = m_http->urls().size();
    EXPECT_FALSE(reloaded->signOut());
    expectSignedOutHere(*reloaded, "app_1");
    EXPECT_EQ(m_http->urls().size(), before);
    EXPECT_EQ(storedFile()["accounts"][0]["hasCredentials"], false);
    EXPECT_FALSE(storedFile().contains("activeID"));
}

TEST_F(ChatGPTSignOutTest, FailedFileWriteIsReportedAfterTheLocalSignOut) {
    auto store = makeStore();
    (void)signIn(*store);
    // A directory in the file's place makes the save fail. The error must come after the
    // credential is deleted and the account deactivated, and before any request to the issuer.
    std::filesystem::remove(metadataPath());
    std::filesystem::create_directory(metadataPath()); // nothing can replace it
    const auto before = m_http->urls().size();
    EXPECT_EQ(storeErrorMessage([&] { (void)store->signOut(); }), "无法保存 ChatGPT 账户信息。");
    expectSignedOutHere(*store, "app_1");
    EXPECT_EQ(m_http->urls().size(), before);
}

TEST_F(ChatGPTSignOutTest, SignedOutAccountStaysListedAndOthersKeepTheirTokens) {
    auto store = makeStore();
    (void)signIn(*store, "app_1");
    (void)signIn(*store, "app_2", grantWith([](GrantReply& r) {
        // The second sign-in makes app_2 the active account, so signOut() without an argument acts
        // on it. Its own refresh token, rt-b, shows in the request body which account was revoked.
        r.subject = "user-2";
        r.refreshToken = "rt-b";
    }));
    EXPECT_TRUE(store->signOut());
    EXPECT_EQ(m_issuer.requests().back().body, "client_id=app_2&token=rt-b&token_type_hint=refresh_token");
    expectSignedOutHere(*store, "app_2");
    EXPECT_EQ(store->activeID(), std::nullopt);
    EXPECT_EQ(storeErrorMessage([&] { (void)store->activate("app_2"); }), "请先重新登录此 ChatGPT 账户。");
    // A new store reads the accounts from disk, so this compares what was saved with what is held
    // in memory.
    EXPECT_EQ(makeStore()->accounts(), store->accounts());

    EXPECT_EQ(storedCredential("app_1")->refreshToken, "rt-1");
    EXPECT_EQ(store->activate("app_1"), "siwc:app_1");
    EXPECT_EQ(store->accessToken("siwc:app_1"), "at-1");
}

TEST_F(ChatGPTSignOutTest, InactiveAccountCanBeSignedOutToo) {
    auto store = makeStore();
    (void)signIn(*store, "app_1");
    (void)signIn(*store, "app_2", grantWith([](GrantReply& r) {
        r.subject = "user-2";
        r.accessToken = "at-b";
    }));
    // Naming an inactive account revokes that account's token, rt-1, and leaves app_2 active, both
    // here and in a store loaded afresh.
    EXPECT_TRUE(store->signOut("app_1"));
    EXPECT_EQ(m_issuer.requests().back().body, "client_id=app_1&token=rt-1&token_type_hint=refresh_token");
    expectSignedOutHere(*store, "app_1");
    EXPECT_EQ(store->activeID(), "app_2");
    EXPECT_EQ(store->accessToken("siwc:app_2"), "at-b");
    EXPECT_EQ(makeStore()->activeID(), "app_2");

    // Naming the active account is the plain sign-out.
    EXPECT_TRUE(store->signOut("app_2"));
    expectSignedOutHere(*store, "app_2");
    EXPECT_EQ(store->activeID(), std::nullopt);
}

TEST_F(ChatGPTSignOutTest, UnknownAccountOnlyLosesALeftoverKeyringItem) {
    auto store = makeStore();
    (void)signIn(*store, "app_1");
    // No account app_9 is listed; there is just a keyring item under its name. signOut() deletes
    // the item and returns true, with no request and no change to the file or the active account.
    m_secrets->save("{}", "chatgpt.oauth.app_9");
    const std::string file = test::readFileBytes(metadataPath());
    const auto before = m_http->urls().size();
    EXPECT_TRUE(store->signOut("app_9"));
    EXPECT_FALSE(m_secrets->contents().contains("chatgpt.oauth.app_9"));
    EXPECT_EQ(m_http->urls().size(), before);
    EXPECT_EQ(test::readFileBytes(metadataPath()), file);
    EXPECT_EQ(store->activeID(), "app_1");
}

} // namespace
} // namespace vellicor
