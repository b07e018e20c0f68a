/*
 * Exercises how the auth service hands out access tokens and renews them, from plain text checks
 * to races between callers, account switches and sign-outs. Most tests sign in "app_1", move the
 * fake clock towards the expiry of its token and call accessToken() with the reference
 * "siwc:app_1". Requests pass through m_http to the loopback issuer, so a test can count them or
 * hold them at a gate. The race tests share one order: close the gate, start the caller, wait
 * until its renewal is recorded, act in the middle, open the gate, and join before reading
 * results. The stored credential is then compared with what the renewal reply contained.
 */
#include "ChatGPTAuthServiceTest.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// What the token endpoint answers to a renewal.
struct RenewalReply {
    std::string accessToken = "at-2";
    std::optional<std::string> refreshToken = std::string("rt-2");
    std::optional<std::string> scope = std::string("resource.invoke chatgpt.tokens.use.direct");
    std::optional<std::string> idToken;
};

// Starts from the default, acceptable reply, so a test case spells out just the field in which its
// reply differs.
RenewalReply renewalWith(const std::function<void(RenewalReply&)>& change) {
    RenewalReply reply;
    change(reply);
    return reply;
}

// An unset optional leaves its key out of the JSON, while an empty string is sent as "". The two
// are different replies, and the rules test tries both for the scope and the refresh token. The
// lifetime of 1800 seconds differs from the hour of the sign-in, so a test can tell which one an
// expiry was taken from.
std::string renewalBody(const RenewalReply& reply) {
    Json body{{"access_token", reply.accessToken}, {"token_type", "bearer"}, {"expires_in", 1800}};
    if (reply.refreshToken) {
        body["refresh_token"] = *reply.refreshToken;
    }
    if (reply.scope) {
        body["scope"] = *reply.scope;
    }
    if (reply.idToken) {
        body["id_token"] = *reply.idToken;
    }
    return body.dump();
}

class ChatGPTTokenRenewalTest : public ChatGPTAuthServiceTest {
protected:
    // A store with "app_1" signed in and active, its token issued now and
    // living an hour; the issuer answers renewals with `reply`.
    std::unique_ptr<ChatGPTAuthService> signedInStore(const RenewalReply& reply = {}) {
        auto store = makeStore();
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(signIn(*store), "siwc:app_1");
        // The sign-in fetches its tokens from the same endpoint, so the renewal answer can be set
        // only once it is done.
        m_issuer.answerTokens(200, renewalBody(reply));
        return store;
    }

    // Counts what m_http has recorded, which includes the exchange of the sign-in and requests
    // still held at the gate. Tests therefore mostly compare against a count taken beforehand.
    std::size_t tokenRequests() const { return m_http->requestCount(test::FakeChatGPTIssuer::tokenURL); }

    // Brings the token of the sign-in to `left` before its expiry.
    void leave(std::chrono::seconds left) { m_clock.advance(std::chrono::seconds(3600) - left); }
};

// Text without the exact prefix "siwc:" is taken as the token itself. Surrounding whitespace is
// dropped before the check, so "  sk-abc" is still recognised as an API key, while whitespace
// inside the token or an empty text is refused.
TEST_F(ChatGPTTokenRenewalTest, HandEnteredTokenIsOnlyChecked) {
    auto store = makeStore();
    EXPECT_EQ(store->accessToken(" \n eyJ.hand-entered \n"), "eyJ.hand-entered");
    EXPECT_EQ(store->accessToken("SIWC:app_1"), "SIWC:app_1"); // the prefix is matched exactly
    for (const char* refused : {"sk-proj-abc", "  sk-abc", "eyJ\tabc", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(storeErrorMessage([&] { (void)store->accessToken(refused); }),
                  "请输入 Sign in with ChatGPT 授权产生的 Access Token。");
    }
    // None of the calls above, accepted or refused, may have gone to the network.
    EXPECT_TRUE(m_http->urls().empty());
}

TEST_F(ChatGPTTokenRenewalTest, ReferenceMustNameTheActiveAccount) {
    auto store = makeStore();
    const std::string switched = "ChatGPT 账户已切换或退出，请重新开始此操作。";
    EXPECT_EQ(storeErrorMessage([&] { (void)store->accessToken("siwc:app_1"); }), switched); // none active

    (void)signIn(*store, "app_1");
    (void)signIn(*store, "app_2", grantWith([](GrantReply& r) { r.subject = "user-2"; }));
    // Taken after both sign-ins, whose own requests would otherwise hide one sent by a refused
    // reference.
    const auto requestsBefore = m_http->urls().size();
    leave(0s); // would need a renewal, were it the active account
    // In turn: a stored account that is not active, no id at all, the wrong case, and the active
    // id with a trailing space. The last shows that a reference is not trimmed the way a
    // hand-entered token is.
    for (const char* reference : {"siwc:app_1", "siwc:", "siwc:APP_2", "siwc:app_2 "}) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(storeErrorMessage([&] { (void)store->accessToken(reference); }), switched);
    }
    EXPECT_EQ(m_http->urls().size(), requestsBefore);
}

TEST_F(ChatGPTTokenRenewalTest, MissingCredentialIsReported) {
    (void)signIn(*makeStore());
    // Removes the secret alone; the account is still on record as active. That is why the message
    // below speaks of a missing credential and not of a switched account.
    m_secrets->deleteSecret("chatgpt.oauth.app_1");
    auto reloaded = makeStore(); // nothing cached
    EXPECT_EQ(storeErrorMessage([&] { (void)reloaded->accessToken("siwc:app_1"); }),
              "ChatGPT 登录凭证不可用，请重新登录。");
}

// Pins the boundary of the renewal window: 60 seconds left is already inside it, 61 is not.
TEST_F(ChatGPTTokenRenewalTest, RenewsOnlyWithinTheLastMinute) {
    const struct {
        const char* name;
        std::chrono::seconds left;
        bool renews;
    } cases[] = {
        {"61 seconds left", 61s, false},
        {"60 seconds left", 60s, true},
        {"expired", -300s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same time, however far the one before moved the clock.
        m_clock.set(test::FakeClock().now());
        auto store = signedInStore();
        // Counted after the sign-in, which makes a token request of its own.
        const auto before = tokenRequests();
        // With 61 seconds left the clock moves 3539 seconds on; with -300 it moves 3900, five
        // minutes past the expiry.
        leave(c.left);
        EXPECT_EQ(store->accessToken("siwc:app_1"), c.renews ? "at-2" : "at-1");
        EXPECT_EQ(tokenRequests() - before, c.renews ? 1u : 0u);
        EXPECT_EQ(storedCredential("app_1")->accessToken, c.renews ? "at-2" : "at-1");
    }

    // The renewal form, and what is stored from its reply.
    EXPECT_EQ(
        m_issuer.requests().back().body,
        "client_id=app_1&grant_type=refresh_token&refresh_token=rt-1&resource=https%3A%2F%2Fapi.test%2Fv1");
    const auto renewed = storedCredential("app_1").value();
    EXPECT_EQ(renewed.refreshToken, "rt-2");
    // The scope text is split at its space, and the result replaces the scopes of the sign-in
    // instead of being added to them.
    EXPECT_EQ(renewed.scopes, (std::vector<std::string>{"resource.invoke", "chatgpt.tokens.use.direct"}));
    // The new expiry counts from the time of the renewal and uses the 1800 seconds of the reply,
    // not the hour the first token had.
    EXPECT_LT(std::chrono::abs(renewed.expiresAt - (m_clock.now() + 1800s)), 1ms);
}

TEST_F(ChatGPTTokenRenewalTest, RenewedTokenIsUsedUntilItsOwnLastMinute) {
    auto store = signedInStore();
    leave(10s);
    EXPECT_EQ(store->accessToken("siwc:app_1"), "at-2");
    const auto afterRenewal = tokenRequests();
    // Moves on 1739 of the 1800 seconds, which leaves 61: the last moment, in whole seconds, at
    // which no renewal is due.
    m_clock.advance(1800s - 61s);
    EXPECT_EQ(store->accessToken("siwc:app_1"), "at-2");
    EXPECT_EQ(makeStore()->accessToken("siwc:app_1"), "at-2"); // read back from the keyring
    EXPECT_EQ(tokenRequests(), afterRenewal);
}

// Each case renews once with a different reply. A usable reply returns "at-2" and updates the
// credential; a refused one gives a message and must leave the credential of the sign-in
// untouched, even though the endpoint answered 200.
TEST_F(ChatGPTTokenRenewalTest, RenewalReplyRules) {
    const std::string invalid = "ChatGPT 订阅授权已失效，请重新登录。";
    const struct {
        const char* name;
        RenewalReply reply;
        std::string expected; // the token, or the message
        std::vector<std::string> scopes;
        // Cases that leave this out expect the stored ID token to survive, as it must when the
        // reply brings none.
        bool keepsIDToken = true;
    } cases[] = {
        {"no scope keeps the stored scopes",
         renewalWith([](RenewalReply& r) { r.scope.reset(); }),
         "at-2",
         {"openid", "profile", "email", "offline_access", "resource.invoke", "chatgpt.tokens.use.direct"}},
        {"a new ID token replaces the stored one",
         renewalWith([](RenewalReply& r) { r.idToken = "eyJ.new.id"; }),
         "at-2",
         {"resource.invoke", "chatgpt.tokens.use.direct"},
         false},
        {"scope without resource.invoke",
         renewalWith([](RenewalReply& r) { r.scope = "openid chatgpt.tokens.use.direct"; }),
         invalid,
         {}},
        {"empty scope", renewalWith([](RenewalReply& r) { r.scope = ""; }), invalid, {}},
        {"no refresh token", renewalWith([](RenewalReply& r) { r.refreshToken.reset(); }), invalid, {}},
        {"an empty refresh token", renewalWith([](RenewalReply& r) { r.refreshToken = ""; }), invalid, {}},
        {"an API key as access token",
         renewalWith([](RenewalReply& r) { r.accessToken = "sk-abc"; }),
         "请输入 Sign in with ChatGPT 授权产生的 Access Token。",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = signedInStore(c.reply);
        // Snapshot from before the renewal, against which both the refused and the accepted cases
        // are compared.
        const auto signedIn = storedCredential("app_1").value();
        leave(0s);
        std::string outcome;
        // Token and error message end up in the same string, so one comparison covers both kinds
        // of case.
        try {
            outcome = store->accessToken("siwc:app_1");
        } catch (const AppError& error) {
            outcome = error.message();
        }
        EXPECT_EQ(outcome, c.expected);
        const auto stored = storedCredential("app_1").value();
        if (c.expected != "at-2") {
            // Compares the whole credential, so a partial update, such as a new access token
            // beside the old refresh token, would fail here.
            EXPECT_EQ(stored, signedIn);
            continue;
        }
        EXPECT_EQ(stored.scopes, c.scopes);
        // Checks both directions: the ID token has to stay the same where the case says so, and
        // has to change where it does not.
        EXPECT_EQ(stored.idToken == signedIn.idToken, c.keepsIDToken);
        m_clock.set(test::FakeClock().now());
    }
}

TEST_F(ChatGPTTokenRenewalTest, RefusedRenewalKeepsTheOldTokensForTheNextTry) {
    auto store = signedInStore();
    const auto signedIn = storedCredential("app_1").value();
    leave(0s);
    m_issuer.answerTokens(400, R"({"error":"invalid_grant"})");
    // The second round shows that a failed renewal neither alters the credential nor stops the
    // next call from asking the issuer again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(storeErrorMessage([&] { (void)store->accessToken("siwc:app_1"); }),
                  "ChatGPT 授权交换或续期失败，请重试；若授权已失效，请重新登录。");
        EXPECT_EQ(storedCredential("app_1"), signedIn);
    }
    // The second attempt still sent the refresh token of the sign-in.
    EXPECT_EQ(m_issuer.requests().back().body.find("refresh_token=rt-1") != std::string::npos, true);
    m_issuer.answerTokens(200, renewalBody({}));
    EXPECT_EQ(store->accessToken("siwc:app_1"), "at-2");
}

TEST_F(ChatGPTTokenRenewalTest, ConcurrentCallersShareOneRenewal) {
    auto store = signedInStore();
    // The token is still valid for 30 seconds, yet within the last minute, so both callers want it
    // renewed.
    leave(30s);
    const auto before = tokenRequests();
    // Baseline for the wait below, which needs one more count from each of the two callers.
    const auto nowCallsBefore = m_nowCalls.count();
    m_http->close(test::FakeChatGPTIssuer::tokenURL);

    // Declared before the threads that write them: a jthread joins in its destructor, so the
    // strings outlive both threads even if the test leaves early.
    std::string first;
    std::string second;
    std::jthread starter([&] { first = store->accessToken("siwc:app_1"); });
    // A held request is already recorded, so this returns while the renewal is stuck at the gate.
    // Without it the second thread might be the one to start the renewal.
    m_http->waitForRequests(test::FakeChatGPTIssuer::tokenURL, before + 1);
    std::jthread follower([&] { second = store->accessToken("siwc:app_1"); });
    // Both have looked at the expiry; the renewal cannot end before the gate
    // opens, so the second caller finds it under way.
    m_nowCalls.waitFor(nowCallsBefore + 2);
    m_http->open();
    // Both joins must come before the checks, because the threads write their results without a
    // lock.
    starter.join();
    follower.join();

    EXPECT_EQ(first, "at-2");
    EXPECT_EQ(second, "at-2");
    EXPECT_EQ(tokenRequests(), before + 1);
    EXPECT_EQ(m_secrets->saveCount(), 2u); // the sign-in and one save of the renewal
}

TEST_F(ChatGPTTokenRenewalTest, StoppedWaiterLeavesTheRenewalToItsStarter) {
    auto store = signedInStore();
    leave(30s);
    const auto before = tokenRequests();
    const auto nowCallsBefore = m_nowCalls.count();
    m_http->close(test::FakeChatGPTIssuer::tokenURL);

    std::string first;
    std::jthread starter([&] { first = store->accessToken("siwc:app_1"); });
    m_http->waitForRequests(test::FakeChatGPTIssuer::tokenURL, before + 1);
    // Belongs to the second caller alone; the starter is called without a stop token, so the
    // request affects just the wait for the shared renewal.
    std::stop_source cancel;
    bool cancelled = false;
    std::jthread follower([&] {
        try {
            (void)store->accessToken("siwc:app_1", cancel.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    m_nowCalls.waitFor(nowCallsBefore + 2);
    cancel.request_stop();
    // Joined with the gate still closed. The cancelled caller must return at once instead of
    // waiting for the renewal; otherwise the test would hang here.
    follower.join();
    EXPECT_TRUE(cancelled);

    m_http->open();
    starter.join();
    // The cancellation did not reach the shared renewal: its starter gets the new token, and the
    // new refresh token is stored.
    EXPECT_EQ(first, "at-2");
    EXPECT_EQ(storedCredential("app_1")->refreshToken, "rt-2");
}

TEST_F(ChatGPTTokenRenewalTest, AccountSwitchDuringRenewalKeepsTheRenewedCredential) {
    // "app_1" signs in last and so is the active account when the renewal begins.
    auto store = makeStore();
    (void)signIn(*store, "app_2", grantWith([](GrantReply& r) { r.subject = "user-2"; }));
    (void)signIn(*store, "app_1");
    m_issuer.answerTokens(200, renewalBody({}));
    leave(0s);
    const auto before = tokenRequests();
    m_http->close(test::FakeChatGPTIssuer::tokenURL);

    std::string outcome;
    std::jthread caller(
        [&] { outcome = storeErrorMessage([&] { (void)store->accessToken("siwc:app_1"); }); });
    m_http->waitForRequests(test::FakeChatGPTIssuer::tokenURL, before + 1);
    // Has to return while the gate is closed, so switching accounts does not wait for the running
    // renewal.
    EXPECT_EQ(store->activate("app_2"), "siwc:app_2");
    m_http->open();
    caller.join();

    // The renewal itself succeeded, but the caller gets no token because its reference no longer
    // names the active account.
    EXPECT_EQ(outcome, "ChatGPT 账户已切换或退出，请重试。");
    // The old refresh token is spent; the renewed one must not be lost.
    const auto stored = storedCredential("app_1").value();
    EXPECT_EQ(stored.accessToken, "at-2");
    EXPECT_EQ(stored.refreshToken, "rt-2");
    EXPECT_EQ(store->activeID(), "app_2");
}

TEST_F(ChatGPTTokenRenewalTest, SignOutDuringRenewalRevokesTheRenewedRefreshToken) {
    auto store = signedInStore();
    leave(0s);
    const auto before = tokenRequests();
    const auto deletionsBefore = m_deletions->count();
    m_http->close(test::FakeChatGPTIssuer::tokenURL);

    std::string outcome;
    std::jthread caller(
        [&] { outcome = storeErrorMessage([&] { (void)store->accessToken("siwc:app_1"); }); });
    m_http->waitForRequests(test::FakeChatGPTIssuer::tokenURL, before + 1);
    bool confirmed = false;
    // Needs a thread of its own: the refresh token to revoke, "rt-2", is known only when the held
    // renewal has been answered, so signOut() cannot finish before the gate opens.
    std::jthread signingOut([&] { confirmed = store->signOut(); });
    // The keyring item goes only after the renewal has been taken over.
    m_deletions->waitFor(deletionsBefore + 1);
    // The account is already gone for other callers while renewal and revocation are still
    // pending.
    EXPECT_EQ(store->activeID(), std::nullopt);
    m_http->open();
    caller.join();
    signingOut.join();

    EXPECT_EQ(outcome, "ChatGPT 账户已退出，请重新登录。");
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(storedCredential("app_1"), std::nullopt);
    const auto requests = m_issuer.requests();
    // Stops the test here if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/oauth/revoke");
    // The token revoked is the one from the renewal, not "rt-1", which the renewal has used up.
    EXPECT_EQ(requests.back().body, "client_id=app_1&token=rt-2&token_type_hint=refresh_token");
    // A caller arriving afterwards finds no active account.
    EXPECT_EQ(storeErrorMessage([&] { (void)store->accessToken("siwc:app_1"); }),
              "ChatGPT 账户已切换或退出，请重新开始此操作。");
}

// Regression: the renewal taken over by a sign-out came back after the user
// had signed in again, and its tokens (being revoked) replaced the new ones.
TEST_F(ChatGPTTokenRenewalTest, RenewalTakenBySignOutNeverReplacesALaterSignIn) {
    auto store = signedInStore();
    leave(0s);
    const auto deletionsBefore = m_deletions->count();
    // Holds only bodies that contain this text. The later sign-in uses the same address with
    // another grant type and must get through while the renewal waits.
    m_http->close(test::FakeChatGPTIssuer::tokenURL, "grant_type=refresh_token");

    std::string outcome;
    std::jthread caller(
        [&] { outcome = storeErrorMessage([&] { (void)store->accessToken("siwc:app_1"); }); });
    // Two in all: the exchange of the first sign-in and the held renewal.
    m_http->waitForRequests(test::FakeChatGPTIssuer::tokenURL, 2);
    bool confirmed = false;
    std::jthread signingOut([&] { confirmed = store->signOut(); });
    m_deletions->waitFor(deletionsBefore + 1);
    // Signs in under the same id, so the late renewal cannot be told from the new credential by
    // its account id alone.
    EXPECT_EQ(signIn(*store, "app_1", grantWith([](GrantReply& r) {
                  r.accessToken = "at-3";
                  r.refreshToken = "rt-3";
              })),
              "siwc:app_1");
    // The held renewal reaches the server only after open(), so it gets the answer set here and
    // not the "at-3" grant.
    m_issuer.answerTokens(200, renewalBody({}));
    m_http->open();
    caller.join();
    signingOut.join();

    // An account is active again by now, so the message is the one for a switch and not the one
    // for a sign-out.
    EXPECT_EQ(outcome, "ChatGPT 账户已切换或退出，请重试。");
    EXPECT_EQ(storedCredential("app_1")->refreshToken, "rt-3");
    EXPECT_EQ(store->accessToken("siwc:app_1"), "at-3");
    EXPECT_TRUE(confirmed);
    // Revocation hits the refresh token of the late renewal; "rt-3" of the new sign-in stays in
    // use.
    EXPECT_EQ(m_issuer.requests().back().body, "client_id=app_1&token=rt-2&token_type_hint=refresh_token");
}

} // namespace
} // namespace vellicor
