/*
 * Plays a whole sign-in against a local issuer, with time, identifiers and secrets under the
 * test's control. `attemptFor` makes the attempt, `answerGrant` sets a token answer signed for its
 * nonce, and `callbackFor` builds the address carrying its state; the three must share one
 * attempt, and the answer must be set before `complete` runs. The stores made here share the
 * issuer, clock and secrets with the fixture, so a test can change or inspect them while a store
 * is in use. Clock reads and deletions are counted, which lets a test wait for a certain point in
 * work on another thread.
 */
#pragma once

#include "ChatGPT/ChatGPTAuthService.h"
#include "ChatGPT/ChatGPTOAuth.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/FakeClock.h"
#include "Support/InMemorySecretStore.h"
#include "Support/TemporaryDirectory.h"

#include "FakeChatGPTIssuer.h"
#include "GatedHttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vellicor {

// Counts calls of something a service was handed, and lets a test wait for
// a number of them. Thread-safe.
class ChatGPTCallCounter {
public:
    void note() {
        {
            // The inner block releases the mutex before the notification, so a woken thread does
            // not at once block on it again.
            const std::lock_guard lock(m_mutex);
            ++m_count;
        }
        // Wakes everyone, since waiters may be waiting for different counts.
        m_changed.notify_all();
    }
    std::size_t count() const {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }
    void waitFor(std::size_t count) const {
        std::unique_lock lock(m_mutex);
        // The count is tested before sleeping, so calls noted earlier are not missed. There is no
        // timeout: a count that is never reached blocks the test for good.
        m_changed.wait(lock, [&] { return m_count >= count; });
    }

private:
    // Mutable because the const readers also have to lock.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::size_t m_count = 0; // guarded by m_mutex
};

// The test's in-memory secret store, with deletions counted.
class ChatGPTObservedSecretStore final : public SecretStore {
public:
    ChatGPTObservedSecretStore(std::shared_ptr<test::InMemorySecretStore> inner,
                               std::shared_ptr<ChatGPTCallCounter> deletions)
        : m_inner(std::move(inner))
        , m_deletions(std::move(deletions)) {}

    void save(const std::string& secret, const std::string& account) override {
        m_inner->save(secret, account);
    }
    std::optional<std::string> load(const std::string& account) override { return m_inner->load(account); }
    void deleteSecret(const std::string& account) noexcept override {
        m_inner->deleteSecret(account);
        // Noted after the deletion, so a test woken by the count finds the secret already gone.
        // Calls are counted, whether or not there was an entry to delete.
        m_deletions->note();
    }

private:
    std::shared_ptr<test::InMemorySecretStore> m_inner;
    std::shared_ptr<ChatGPTCallCounter> m_deletions;
};

// What the issuer's token endpoint answers in a sign-in test.
struct ChatGPTGrantReply {
    std::string subject = "user-1";
    // An empty optional leaves the field out of the answer, which differs from sending an empty
    // text.
    std::optional<std::string> email = "reader@example.org";
    std::optional<std::string> scope =
        std::string("openid profile email offline_access resource.invoke chatgpt.tokens.use.direct");
    std::optional<std::string> refreshToken = std::string("rt-1");
    std::string accessToken = "at-1";
    // False leaves `id_token` out of the answer.
    bool idToken = true;
    std::string nonce; // the attempt's when empty
};

// An account store over a loopback issuer, the in-memory secret store, a
// fake clock and numbered UUIDs, in a sandbox. Every request goes through a
// GatedHttpClient, so tests can hold one and see which were asked for.
class ChatGPTAuthServiceTest : public test::SandboxTest {
protected:
    static constexpr const char* fullScope =
        "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";
    // Nothing here listens on this address; `complete` gets the callback as text. The sign-in test
    // expects it percent-encoded in the token request, so the two must change together.
    static constexpr const char* redirectAddress = "http://127.0.0.1:49152/auth/callback";

    using GrantReply = ChatGPTGrantReply;

    static GrantReply grantWith(const std::function<void(GrantReply&)>& change) {
        GrantReply reply;
        change(reply);
        return reply;
    }

    // Other exception types pass through and fail the test. If nothing is thrown, the returned
    // marker differs from the messages compared, so the expectation fails and shows it.
    static std::string storeErrorMessage(const std::function<void()>& body) {
        try {
            body();
        } catch (const AppError& error) {
            return error.message();
        }
        return "(no AppError)";
    }

    std::filesystem::path metadataPath() const { return sandbox() / "chatgpt_accounts.json"; }

    std::unique_ptr<ChatGPTAuthService> makeStore(std::optional<std::filesystem::path> location) {
        // The clock function captures the fixture, so a store must not outlive the test. Secrets
        // go through the counting wrapper but end up in `m_secrets`, which the tests read
        // directly.
        return std::make_unique<ChatGPTAuthService>(
            std::make_shared<ChatGPTObservedSecretStore>(m_secrets, m_deletions), std::move(location), m_http,
            m_issuer.endpoints(),
            [this] {
                m_nowCalls.note();
                return m_clock.now();
            },
            uuids());
    }
    std::unique_ptr<ChatGPTAuthService> makeStore() { return makeStore(metadataPath()); }

    // Upper-case like the real ones; each store numbers its own.
    static UUIDFunction uuids() {
        // Shared, because copies of the function must continue one numbering, and atomic, so that
        // calls from several threads get different numbers.
        auto next = std::make_shared<std::atomic<int>>(0);
        return [next] {
            char text[40];
            // The fixed part has 24 characters and the number 12, so the 36 and the terminator fit
            // into 40. The count is raised first: the first UUID ends in 1.
            std::snprintf(text, sizeof text, "ABCDEF00-0000-4000-8000-%012d", ++*next);
            return std::string(text);
        };
    }

    static ChatGPTOAuthAttempt attemptFor(std::optional<std::string> clientID = std::nullopt) {
        return ChatGPTOAuth::makeAttempt(std::move(clientID), "urn:uuid:h", redirectAddress);
    }

    static std::string callbackFor(const ChatGPTOAuthAttempt& attempt, const std::string& client = "app_1") {
        std::string url = std::string(redirectAddress) + "?state=" + attempt.state + "&code=code-1";
        // An empty client gives a callback without `client_id`, for an attempt that already names
        // its client.
        if (!client.empty()) {
            url += "&client_id=" + client;
        }
        return url;
    }

    void answerGrant(const ChatGPTOAuthAttempt& attempt, const std::string& client,
                     const GrantReply& reply = {}) {
        // Taken from the fake clock, the one the store reads, so the token is valid for an hour of
        // test time whatever the real date is.
        const long long now =
            std::chrono::duration_cast<std::chrono::seconds>(m_clock.now().time_since_epoch()).count();
        Json payload{{"iss", "https://auth.test"},
                     {"aud", client},
                     {"exp", now + 3600},
                     {"iat", now},
                     {"nonce", reply.nonce.empty() ? attempt.nonce : reply.nonce},
                     {"sub", reply.subject}};
        if (reply.email) {
            payload["email"] = *reply.email;
        }
        Json grant{{"access_token", reply.accessToken}, {"token_type", "Bearer"}, {"expires_in", 3600}};
        if (reply.idToken) {
            // The key identifier must be one the issuer publishes, or the signature check fails
            // before the claims are looked at.
            grant["id_token"] = test::signedIDToken(
                {{"alg", "RS256"}, {"kid", test::FakeChatGPTIssuer::keyID}, {"typ", "JWT"}}, payload);
        }
        if (reply.scope) {
            grant["scope"] = *reply.scope;
        }
        if (reply.refreshToken) {
            grant["refresh_token"] = *reply.refreshToken;
        }
        m_issuer.answerTokens(200, grant.dump());
    }

    // A complete sign-in of `client` with the default client identifier.
    std::string signIn(ChatGPTAuthService& store, const std::string& client = "app_1",
                       const GrantReply& reply = {}) {
        // The attempt names no client even if `client` is already stored; the store learns it from
        // the callback.
        const auto attempt = attemptFor();
        answerGrant(attempt, client, reply);
        return store.complete(attempt, callbackFor(attempt, client));
    }

    Json storedFile() const { return parseJSON(test::readFileBytes(metadataPath())).value(); }

    std::optional<ChatGPTCredential> storedCredential(const std::string& client) const {
        const auto secrets = m_secrets->contents();
        // The same entry name the store uses. No entry gives an empty result, while a damaged one
        // throws.
        const auto it = secrets.find("chatgpt.oauth." + client);
        if (it == secrets.end()) {
            return std::nullopt;
        }
        return decodeJSONStrict<ChatGPTCredential>(it->second);
    }

    // Declared before `m_http`, which is built from its client; members are initialised in this
    // order.
    test::FakeChatGPTIssuer m_issuer;
    std::shared_ptr<test::GatedHttpClient> m_http =
        std::make_shared<test::GatedHttpClient>(m_issuer.httpClient());
    std::shared_ptr<test::InMemorySecretStore> m_secrets = std::make_shared<test::InMemorySecretStore>();
    std::shared_ptr<ChatGPTCallCounter> m_deletions = std::make_shared<ChatGPTCallCounter>();
    ChatGPTCallCounter m_nowCalls;
    test::FakeClock m_clock;
};

} // namespace vellicor
