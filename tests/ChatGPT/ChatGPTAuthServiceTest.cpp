/*
 * Drives real account stores against a loopback issuer and checks what they report, what the
 * metadata file holds and what reaches the secret store. A sign-in makes an attempt, sets the
 * issuer's answer for it and passes the matching callback to `complete`; `signIn` does these in
 * that order. A second store over the same path stands for a restart, so its answers come from
 * disk. Failure tests compare the exact message and then look at what was left behind, often a
 * placeholder account without credentials. The last two tests need no store: they cover the
 * account label and the JSON form of the credential.
 */
#include "ChatGPTAuthServiceTest.h"

#include "Platform/Json.h"
#include "Platform/KeychainService.h"
#include "Platform/Uuid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

namespace vellicor {
namespace {

namespace fs = std::filesystem;

TEST_F(ChatGPTAuthServiceTest, HostIdentifierIsWrittenOnEveryCallAndKeptAcrossReloads) {
    auto store = makeStore();
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_EQ(store->activeID(), std::nullopt);
    EXPECT_FALSE(fs::exists(metadataPath())); // nothing is written at construction

    const std::string hostID = store->hostID();
    // The generator yields upper-case text, so this also shows that the store lowers the case. Its
    // counter starts anew with each store, which makes the number 2 predictable.
    EXPECT_EQ(hostID, "urn:uuid:abcdef00-0000-4000-8000-000000000002"); // the first UUID is the revision
    // The prefix `urn:uuid:` has 9 characters and the UUID 36.
    EXPECT_EQ(hostID.size(), 45u);
    EXPECT_EQ(store->hostID(), hostID);
    // The mask leaves out bits beyond the permission set; what remains must be exactly 0600, with
    // nothing for group or others.
    EXPECT_EQ(fs::status(metadataPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The whole document is compared, so a missing active account and an unused pending list are
    // left out, not written as null or an empty array.
    EXPECT_EQ(
        storedFile(),
        parseJSON(R"({"hostID":"urn:uuid:abcdef00-0000-4000-8000-000000000002","accounts":[]})").value());

    // The store still holds its identifier in memory, so the next call can bring the file back
    // without making a new one.
    fs::remove(metadataPath());
    (void)store->hostID(); // every call writes
    EXPECT_TRUE(fs::exists(metadataPath()));

    // This store gets random UUIDs. With the numbered generator it would arrive at the same
    // identifier even if it never read the file, and the comparison below would prove nothing.
    auto reloaded =
        std::make_unique<ChatGPTAuthService>(m_secrets, metadataPath(), m_issuer.httpClient(),
                                             m_issuer.endpoints(), m_clock.function(), makeUUIDString);
    EXPECT_EQ(reloaded->hostID(), hostID);
}

TEST_F(ChatGPTAuthServiceTest, UnreadableFileStartsFreshAndIsLeftAloneUntilTheNextWrite) {
    // One bad part discards the file as a whole: several cases carry a readable `urn:uuid:stored`,
    // which must not survive. Flags are not converted from text. The 100,000 open brackets stand
    // for input that could exhaust the stack of a parser that recurses without a limit.
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"no host identifier", R"({"accounts":[]})"},
        {"no accounts", R"({"hostID":"urn:uuid:stored"})"},
        {"accounts of another type", R"({"hostID":"urn:uuid:stored","accounts":{}})"},
        {"an account without its flag",
         R"({"hostID":"urn:uuid:stored","accounts":[{"id":"a","subject":"s"}]})"},
        {"a flag as text",
         R"({"hostID":"urn:uuid:stored","accounts":[{"id":"a","subject":"s","hasCredentials":"true"}]})"},
        {"pending clients of another type",
         R"({"hostID":"urn:uuid:stored","accounts":[],"pendingClientIDs":"a"})"},
        {"empty", ""},
        {"truncated", R"({"hostID":"urn:uuid:sto)"},
        {"not UTF-8", "{\"hostID\":\"urn:uuid:\xFF\",\"accounts\":[]}"},
        {"deeply nested", std::string(100000, '[')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("chatgpt_accounts.json", c.contents);
        // A new store for each case restarts the UUID numbering, so each one expects the same
        // fresh identifier.
        auto store = makeStore();
        EXPECT_TRUE(store->accounts().empty());
        // This has to come before `hostID()`, which writes the file and so replaces the unreadable
        // contents.
        EXPECT_EQ(test::readFileBytes(metadataPath()), c.contents);
        EXPECT_EQ(store->hostID(), "urn:uuid:abcdef00-0000-4000-8000-000000000002");
        EXPECT_EQ(storedFile()["accounts"], Json::array());
    }
}

TEST_F(ChatGPTAuthServiceTest, FileWithoutOptionalKeysReadsAndPlaceholdersFollowTheAccounts) {
    // Left out here are the active account, the pending list and the account's e-mail.
    writeFile("chatgpt_accounts.json",
              R"({"hostID":"urn:uuid:kept","accounts":[{"id":"A","subject":"sa","hasCredentials":true}]})");
    EXPECT_EQ(makeStore()->hostID(), "urn:uuid:kept");
    EXPECT_EQ(makeStore()->activeID(), std::nullopt);

    writeFile("chatgpt_accounts.json",
              R"({"hostID":"urn:uuid:kept","activeID":"A","pendingClientIDs":["B","C"],
        "accounts":[{"id":"A","subject":"sa","email":"a@example.org","hasCredentials":true},
                    {"id":"B","subject":"sb","hasCredentials":false}]})");
    auto store = makeStore();
    EXPECT_EQ(store->activeID(), "A");
    // B is both pending and listed, and appears once with its stored subject. C is only pending,
    // so it gets a placeholder with an empty subject, placed after the listed accounts.
    EXPECT_EQ(store->accounts(), (std::vector<ChatGPTAccountSummary>{{"A", "sa", "a@example.org", true},
                                                                     {"B", "sb", std::nullopt, false},
                                                                     {"C", "", std::nullopt, false}}));
}

TEST_F(ChatGPTAuthServiceTest, OnlyASignedInAccountCanBeActivated) {
    const std::string contents = R"({"hostID":"urn:uuid:kept","pendingClientIDs":["C"],"accounts":[
        {"id":"A","subject":"sa","hasCredentials":true},{"id":"B","subject":"sb","hasCredentials":false}]})";
    writeFile("chatgpt_accounts.json", contents);
    auto store = makeStore();
    // In turn: a pending client, a listed account without credentials, an unknown identifier and
    // an empty one. They share one message.
    for (const char* refused : {"C", "B", "Z", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(storeErrorMessage([&] { (void)store->activate(refused); }),
                  "请先重新登录此 ChatGPT 账户。");
    }
    EXPECT_EQ(store->activeID(), std::nullopt);
    // Comparing bytes and not parsed JSON also catches a rewrite of the same values in another
    // layout.
    EXPECT_EQ(test::readFileBytes(metadataPath()), contents);

    // The secret store is empty in this test, so activation succeeds on the stored flag without
    // tokens being present.
    EXPECT_EQ(store->activate("A"), "siwc:A");
    EXPECT_EQ(store->activeID(), "A");
    EXPECT_EQ(storedFile()["activeID"], "A");
    EXPECT_EQ(makeStore()->activeID(), "A");
}

TEST_F(ChatGPTAuthServiceTest, StoreWithoutALocationNeverTouchesTheDisk) {
    auto store = makeStore(std::nullopt);
    // Without a file the identifier lives in the store object, and the second call must return the
    // same one.
    const std::string hostID = store->hostID();
    EXPECT_EQ(store->hostID(), hostID);
    EXPECT_EQ(signIn(*store), "siwc:app_1");
    EXPECT_EQ(store->activate("app_1"), "siwc:app_1");
    // A default-constructed iterator is the end, so equality means that the sandbox folder is
    // empty.
    EXPECT_EQ(fs::directory_iterator(sandbox()), fs::directory_iterator());
}

TEST_F(ChatGPTAuthServiceTest, SignInStoresTheAccountAndItsTokensAndMakesItActive) {
    auto store = makeStore();
    // The attempt names no client, so `app_1` in the results and in the token request can only
    // have come from the callback.
    const auto attempt = attemptFor();
    answerGrant(attempt, "app_1");
    EXPECT_EQ(store->complete(attempt, callbackFor(attempt)), "siwc:app_1");

    EXPECT_EQ(store->activeID(), "app_1");
    EXPECT_EQ(store->accounts(),
              (std::vector<ChatGPTAccountSummary>{{"app_1", "user-1", "reader@example.org", true}}));

    // The code exchange, then the key set.
    const auto requests = m_issuer.requests();
    // An assertion that ends the test, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    // The body is compared as text, which fixes the order of the parameters and their
    // percent-encoding. The verifier is the attempt's own, and the redirect address must be the
    // one the attempt was made with.
    EXPECT_EQ(requests[0].body, "client_id=app_1&code=code-1&code_verifier=" + attempt.verifier +
                                    "&grant_type=authorization_code"
                                    "&redirect_uri=http%3A%2F%2F127.0.0.1%3A49152%2Fauth%2Fcallback"
                                    "&resource=https%3A%2F%2Fapi.test%2Fv1");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/.well-known/jwks.json");

    // The tokens are in the secret store only.
    const auto secrets = m_secrets->contents();
    // Exactly one entry, named by the client; the tokens are kept together in it as one JSON
    // document.
    ASSERT_EQ(secrets.size(), 1u);
    ASSERT_TRUE(secrets.contains("chatgpt.oauth.app_1"));
    const auto credential = decodeJSONStrict<ChatGPTCredential>(secrets.at("chatgpt.oauth.app_1"));
    EXPECT_EQ(credential.accessToken, "at-1");
    EXPECT_EQ(credential.refreshToken, "rt-1");
    // The token changes with the attempt's nonce, so only the opening characters usual for an
    // encoded JSON object are compared.
    EXPECT_EQ(credential.idToken.substr(0, 3), "eyJ");
    // Stored as seconds in a double, so exact to well under a microsecond.
    EXPECT_LT(std::chrono::abs(credential.expiresAt - (m_clock.now() + std::chrono::hours(1))),
              std::chrono::microseconds(1));
    // The granted scope is split at its spaces and keeps the issuer's order.
    EXPECT_EQ(credential.scopes, (std::vector<std::string>{"openid", "profile", "email", "offline_access",
                                                           "resource.invoke", "chatgpt.tokens.use.direct"}));

    // The raw text is searched, so a token would be found under whatever key it was written.
    const std::string file = test::readFileBytes(metadataPath());
    EXPECT_EQ(file.find("at-1"), std::string::npos);
    EXPECT_EQ(file.find("rt-1"), std::string::npos);
    EXPECT_EQ(fs::status(metadataPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(storedFile()["activeID"], "app_1");
    EXPECT_EQ(storedFile()["pendingClientIDs"], Json::array()); // registered, then signed in

    auto reloaded = makeStore();
    EXPECT_EQ(reloaded->accounts(), store->accounts());
    EXPECT_EQ(reloaded->activeID(), "app_1");
}

TEST_F(ChatGPTAuthServiceTest, SecondAccountIsAppendedAndBecomesActive) {
    auto store = makeStore();
    (void)signIn(*store, "app_1");
    // The reply drops the e-mail, which must show as absent and must not be taken over from the
    // first account.
    EXPECT_EQ(signIn(*store, "app_2", grantWith([](GrantReply& r) {
                  r.subject = "user-2";
                  r.email.reset();
              })),
              "siwc:app_2");
    EXPECT_EQ(store->activeID(), "app_2");
    EXPECT_EQ(store->accounts(),
              (std::vector<ChatGPTAccountSummary>{{"app_1", "user-1", "reader@example.org", true},
                                                  {"app_2", "user-2", std::nullopt, true}}));

    // Signing in again to a named client: nothing becomes pending.
    const auto attempt = attemptFor("app_1");
    answerGrant(attempt, "app_1");
    // The empty client leaves `client_id` out of the callback; the store has to use the one named
    // by the attempt.
    EXPECT_EQ(store->complete(attempt, callbackFor(attempt, "")), "siwc:app_1");
    EXPECT_EQ(store->activeID(), "app_1");
    // The existing entry is updated, not added a second time.
    EXPECT_EQ(store->accounts().size(), 2u);
}

TEST_F(ChatGPTAuthServiceTest, FailedExchangeKeepsTheIssuersNewClientPending) {
    auto store = makeStore();
    const auto attempt = attemptFor();
    m_issuer.answerTokens(400, R"({"error":"invalid_grant"})");
    // The callback names `app_7` before the issuer refuses the code, and that name must outlive
    // the failed exchange.
    EXPECT_EQ(storeErrorMessage([&] { (void)store->complete(attempt, callbackFor(attempt, "app_7")); }),
              "ChatGPT 授权交换或续期失败，请重试；若授权已失效，请重新登录。");

    const std::vector<ChatGPTAccountSummary> placeholder{{"app_7", "", std::nullopt, false}};
    EXPECT_EQ(store->accounts(), placeholder);
    EXPECT_EQ(store->activeID(), std::nullopt);
    // The client is kept in the pending list, not among the accounts; the placeholder is derived
    // from that list on reading, also by a new store.
    EXPECT_EQ(storedFile()["pendingClientIDs"], Json::array({"app_7"}));
    EXPECT_EQ(storedFile()["accounts"], Json::array());
    EXPECT_EQ(makeStore()->accounts(), placeholder);
    EXPECT_TRUE(m_secrets->contents().empty());
    EXPECT_EQ(storeErrorMessage([&] { (void)store->activate("app_7"); }), "请先重新登录此 ChatGPT 账户。");

    // Signing in to it later takes it off the pending list.
    EXPECT_EQ(signIn(*store, "app_7"), "siwc:app_7");
    EXPECT_EQ(store->accounts(),
              (std::vector<ChatGPTAccountSummary>{{"app_7", "user-1", "reader@example.org", true}}));
}

TEST_F(ChatGPTAuthServiceTest, AnotherPersonOnAStoredAccountChangesNothing) {
    auto store = makeStore();
    (void)signIn(*store, "app_1");
    // The list, the secrets and the file are recorded first, since a sign-in that fails halfway
    // could change one and not the others.
    const auto accountsBefore = store->accounts();
    const auto secretsBefore = m_secrets->contents();
    const std::string fileBefore = test::readFileBytes(metadataPath());

    // The same client with a different subject: the token itself is valid, and only the comparison
    // with the stored account can refuse it.
    EXPECT_EQ(storeErrorMessage([&] {
                  (void)signIn(*store, "app_1", grantWith([](GrantReply& r) { r.subject = "someone-else"; }));
              }),
              "登录账户与已保存的账户不匹配，请重新选择账户。");
    EXPECT_EQ(store->accounts(), accountsBefore);
    EXPECT_EQ(m_secrets->contents(), secretsBefore);
    // The one save is that of the first sign-in. Equal contents alone would not reveal tokens that
    // were overwritten and then put back.
    EXPECT_EQ(m_secrets->saveCount(), 1u);
    EXPECT_EQ(test::readFileBytes(metadataPath()), fileBefore);
}

TEST_F(ChatGPTAuthServiceTest, GrantWithoutSubscriptionUseStoresNothing) {
    // Both `resource.invoke` and `chatgpt.tokens.use.direct` must be granted as whole words, so
    // `resource.invoke2` does not count. An empty refresh token is treated like a missing one.
    const struct {
        const char* name;
        GrantReply reply;
    } cases[] = {
        {"scope without resource.invoke",
         grantWith([](GrantReply& r) { r.scope = "openid chatgpt.tokens.use.direct"; })},
        {"scope without direct use", grantWith([](GrantReply& r) { r.scope = "openid resource.invoke"; })},
        {"no scope", grantWith([](GrantReply& r) { r.scope.reset(); })},
        {"scopes only as parts of words",
         grantWith([](GrantReply& r) { r.scope = "resource.invoke2 chatgpt.tokens.use.direct"; })},
        {"no refresh token", grantWith([](GrantReply& r) { r.refreshToken.reset(); })},
        {"an empty refresh token", grantWith([](GrantReply& r) { r.refreshToken = ""; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store without a file keeps the placeholder of one case out of the next.
        auto store = makeStore(std::nullopt);
        EXPECT_EQ(storeErrorMessage([&] { (void)signIn(*store, "app_1", c.reply); }),
                  "此账户尚未允许 Mosswick 使用 ChatGPT 订阅额度，请重新登录并授权。");
        EXPECT_TRUE(m_secrets->contents().empty());
        EXPECT_EQ(store->activeID(), std::nullopt);
        // The callback already named the client, so it stays listed as signed out even though its
        // grant was refused.
        EXPECT_EQ(store->accounts(),
                  (std::vector<ChatGPTAccountSummary>{{"app_1", "", std::nullopt, false}}));
    }
    // The secret store is shared by the cases, so this count covers the whole loop.
    EXPECT_EQ(m_secrets->saveCount(), 0u);
}

TEST_F(ChatGPTAuthServiceTest, FailuresBeforeTheCredentialStoreNothing) {
    // The cases fail at successive points, each with its own message: no ID token to check, no
    // keys to check it with, and a correctly signed token whose nonce belongs to another sign-in.
    const struct {
        const char* name;
        GrantReply reply;
        int keySetStatus;
        std::string expected;
    } cases[] = {
        {"no ID token", grantWith([](GrantReply& r) { r.idToken = false; }), 200,
         "ChatGPT 未返回账户身份，请重新登录。"},
        {"key set unavailable", {}, 404, "无法验证 ChatGPT 账户签名，请重试。"},
        {"ID token for another sign-in", grantWith([](GrantReply& r) { r.nonce = "stolen"; }), 200,
         "ChatGPT 账户身份或登录请求不匹配，请重新登录。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because the 404 of the second would otherwise remain and the third
        // would never get as far as the nonce.
        m_issuer.answerKeySet(
            c.keySetStatus,
            c.keySetStatus == 200
                ? Json{{"keys", Json::array({test::publicJWK(test::FakeChatGPTIssuer::keyID)})}}.dump()
                : "");
        auto store = makeStore(std::nullopt);
        EXPECT_EQ(storeErrorMessage([&] { (void)signIn(*store, "app_1", c.reply); }), c.expected);
        EXPECT_EQ(store->activeID(), std::nullopt);
    }
    // A successful status with a body that is not JSON must give the same message as an
    // unavailable key set.
    m_issuer.answerKeySet(200, "<html>");
    auto store = makeStore(std::nullopt);
    EXPECT_EQ(storeErrorMessage([&] { (void)signIn(*store); }), "无法验证 ChatGPT 账户签名，请重试。");
    EXPECT_TRUE(m_secrets->contents().empty());
}

TEST_F(ChatGPTAuthServiceTest, BadCallbackOrCancellationSendsNothing) {
    auto store = makeStore();
    const auto attempt = attemptFor();
    // The issuer is ready to grant, so the empty request list below is due to the store holding
    // back and not to a missing answer.
    answerGrant(attempt, "app_1");
    const std::string wrongState = std::string(redirectAddress) + "?state=forged&code=code-1&client_id=app_1";
    EXPECT_EQ(storeErrorMessage([&] { (void)store->complete(attempt, wrongState); }),
              "登录回调校验失败，请重新登录。");

    std::stop_source stopped;
    // The stop is requested before the call, with a callback that is otherwise valid.
    stopped.request_stop();
    // Cancellation keeps its own exception type, so callers can tell it from a failure that has a
    // message to show.
    EXPECT_THROW((void)store->complete(attempt, callbackFor(attempt), stopped.get_token()),
                 CancellationError);

    EXPECT_TRUE(m_issuer.requests().empty());
    // Unlike after a failed exchange, not even a placeholder is left, and no file is created.
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_FALSE(fs::exists(metadataPath()));
}

TEST_F(ChatGPTAuthServiceTest, RefusedKeyringLeavesTheAccountSignedOut) {
    auto store = makeStore();
    m_secrets->setSavesFail(true);
    // The issuer's part succeeds here; the failure comes from saving the tokens, the last step
    // that can still refuse the sign-in.
    EXPECT_EQ(storeErrorMessage([&] { (void)signIn(*store); }), "无法将凭据写入 Keychain。");
    EXPECT_EQ(store->activeID(), std::nullopt);
    // The subject and e-mail of the verified token are not kept, since the account counts as
    // signed in only once its tokens are saved.
    EXPECT_EQ(store->accounts(), (std::vector<ChatGPTAccountSummary>{{"app_1", "", std::nullopt, false}}));
}

// The real Secret Service of the test session (scripts/test-session).
TEST_F(ChatGPTAuthServiceTest, TokensGoToTheKeyring) {
    // The random service name keeps runs apart, so a leftover entry of one cannot satisfy another.
    const auto keyring = std::make_shared<KeychainService>("VellicorAppTest-" + makeUUIDString());
    ChatGPTAuthService store(keyring, metadataPath(), m_issuer.httpClient(), m_issuer.endpoints(),
                             m_clock.function());
    EXPECT_EQ(signIn(store), "siwc:app_1");
    // Load, delete, then assert: a failing assertion leaves the test at once and would otherwise
    // leave the entry in the session's keyring.
    const auto stored = keyring->load("chatgpt.oauth.app_1");
    keyring->deleteSecret("chatgpt.oauth.app_1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(decodeJSONStrict<ChatGPTCredential>(*stored).accessToken, "at-1");
}

TEST(ChatGPTAccountSummaryTest, LabelShowsTheEmailAndTheEndOfTheID) {
    // The label ends in the last six characters of the identifier, or all of a shorter one such as
    // `app1`. Characters are counted, not bytes: six bytes of the Chinese identifier would be only
    // two characters. An e-mail that is present but empty is shown as it is, without the fallback
    // text.
    const struct {
        ChatGPTAccountSummary account;
        std::string expected;
    } cases[] = {
        {{"app_abcdef123456", "s", "reader@example.org", true}, "reader@example.org · 123456"},
        {{"app_abcdef123456", "s", std::nullopt, true}, "ChatGPT 账户 · 123456"},
        {{"app1", "s", std::nullopt, true}, "ChatGPT 账户 · app1"},
        {{"abcdef", "s", "", true}, " · abcdef"},
        {{"账户编号一二三四五六七", "s", std::nullopt, false}, "ChatGPT 账户 · 二三四五六七"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.account.label(), c.expected);
    }
}

TEST(ChatGPTCredentialTest, ExpiryCountsSecondsFrom2001) {
    const auto credential = decodeJSONStrict<ChatGPTCredential>(
        R"({"accessToken":"a","refreshToken":"r","idToken":"i","expiresAt":0,"scopes":["x"]})");
    EXPECT_EQ(credential.expiresAt, Date(std::chrono::seconds(978'307'200))); // 2001-01-01T00:00:00Z
    // Encoding and decoding again must give an equal credential, so the two directions use the
    // same epoch.
    EXPECT_EQ(decodeJSONStrict<ChatGPTCredential>(encodeJSON(toJSON(credential))), credential);

    const auto later = decodeJSONStrict<ChatGPTCredential>(
        R"({"accessToken":"a","refreshToken":"r","idToken":"i","expiresAt":1.5,"scopes":[]})");
    // Fractions are kept: 1.5 s after the epoch is 978,307,200,000 + 1,500 ms.
    EXPECT_EQ(later.expiresAt, Date(std::chrono::milliseconds(978'307'201'500)));

    // 1e300 is a valid JSON number but lies far outside what a date can hold, so it must be
    // refused before conversion. The text "0" is not taken as a number, and a missing ID token is
    // an error, not an empty value.
    for (const char* broken :
         {R"({"accessToken":"a","refreshToken":"r","idToken":"i","expiresAt":1e300,"scopes":[]})",
          R"({"accessToken":"a","refreshToken":"r","idToken":"i","expiresAt":"0","scopes":[]})",
          R"({"accessToken":"a","refreshToken":"r","expiresAt":0,"scopes":[]})"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW((void)decodeJSONStrict<ChatGPTCredential>(broken), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
