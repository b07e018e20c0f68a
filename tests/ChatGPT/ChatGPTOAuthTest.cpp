/*
 * Exercises the steps of the ChatGPT sign-in that need no browser: making an attempt, building the
 * address to open, checking the callback address and trading a grant for tokens. Tests up to the
 * form encoding work on plain values, with one fixed attempt feeding both the address and the
 * callback checks so that whole strings can be compared. The token tests send real requests
 * through an HTTP client to a fake issuer. There the reply has to be set before the exchange that
 * is meant to receive it, and afterwards the issuer can be asked what arrived.
 */
#include "ChatGPT/ChatGPTOAuth.h"

#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"

#include "FakeChatGPTIssuer.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <variant>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// Expected messages, compared as whole strings, so a change of wording in the product has to be
// repeated here. The first three come from checking the callback, the last three from the token
// exchange.
constexpr const char* callbackMismatch = "登录回调校验失败，请重新登录。";
constexpr const char* callbackRefused = "ChatGPT 登录未完成或授权被拒绝，请重试并允许使用订阅额度。";
constexpr const char* noUsableGrant = "ChatGPT 未返回有效的账户授权，请重新登录。";
constexpr const char* exchangeFailed = "ChatGPT 授权交换或续期失败，请重试；若授权已失效，请重新登录。";
constexpr const char* grantInvalid = "ChatGPT 返回的授权无效，请重新登录。";
constexpr const char* notAnAccessToken = "请输入 Sign in with ChatGPT 授权产生的 Access Token。";

// The example of RFC 7636 appendix B.
constexpr const char* rfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* rfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// The values are given by position and all are text, so swapping two would still compile and only
// show up as wrong parameters. The hyphen in "S-state" matters: the callback cases write it as %2D
// to show that values are decoded before they are compared.
ChatGPTOAuthAttempt fixedAttempt(std::string clientID = std::string(ChatGPTOAuth::defaultClientID)) {
    return {std::move(clientID),
            "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
            "http://127.0.0.1:49152/auth/callback",
            "S-state",
            "N-nonce",
            rfcVerifier};
}

TEST(ChatGPTOAuthTest, RandomValuesAndChallengesAre43URLSafeCharacters) {
    // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that makes 43 characters
    // once the base64url padding is left off. Random values must have the same form.
    const std::regex form("^[A-Za-z0-9_-]{43}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string value = ChatGPTOAuth::random();
        EXPECT_TRUE(std::regex_match(value, form)) << value;
        EXPECT_TRUE(std::regex_match(ChatGPTOAuth::codeChallenge(value), form));
        seen.insert(value);
    }
    // A repeated value would be dropped by the set and leave fewer than 200.
    EXPECT_EQ(seen.size(), 200u);
    // The pattern above would accept any 43 characters; this known pair pins the actual
    // calculation.
    EXPECT_EQ(ChatGPTOAuth::codeChallenge(rfcVerifier), rfcChallenge);

    const auto attempt =
        ChatGPTOAuth::makeAttempt(std::nullopt, "urn:uuid:x", "http://127.0.0.1:1/auth/callback");
    EXPECT_EQ(attempt.clientID, "dynamic_agent_client");
    EXPECT_EQ(attempt.hostID, "urn:uuid:x");
    EXPECT_EQ(attempt.redirectURI, "http://127.0.0.1:1/auth/callback");
    // If one random value were used for two of the three roles, the set would hold only two
    // entries.
    EXPECT_EQ(std::set<std::string>({attempt.state, attempt.nonce, attempt.verifier}).size(), 3u);
    EXPECT_EQ(ChatGPTOAuth::makeAttempt("app_named", "h", "r").clientID, "app_named");
}

TEST(ChatGPTOAuthTest, AuthorizationAddressCarriesTheSortedParameters) {
    const ChatGPTOAuthEndpoints endpoints{.issuer = "https://auth.test",
                                          .apiResource = "https://api.test/v1"};
    // Comparing the whole address pins the order and the escaping together. In this query ":" and
    // "/" stay as they are and a space becomes %20, unlike in the form body of the token request,
    // where ":" and "/" are escaped too.
    EXPECT_EQ(fixedAttempt().authorizationURL(endpoints),
              "https://auth.test/api/accounts/authorize"
              "?agent_name_hint=Mosswick"
              "&client_id=dynamic_agent_client"
              "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
              "&code_challenge_method=S256"
              "&ext_agent_host_id=urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"
              "&nonce=N-nonce"
              "&redirect_uri=http://127.0.0.1:49152/auth/callback"
              "&resource=https://api.test/v1"
              "&response_type=code"
              "&scope=openid%20profile%20email%20offline_access%20resource.invoke%20chatgpt.tokens.use.direct"
              "&state=S-state");

    // A named client gets no name hint; no value can add a parameter.
    auto named = fixedAttempt("app_a&state=evil");
    // The "&" and "=" inside the client ID become %26 and %3D, so "state=evil" stays part of the
    // client_id value. With the hint gone, client_id is the first parameter in sorted order.
    EXPECT_TRUE(named.authorizationURL(endpoints).starts_with(
        "https://auth.test/api/accounts/authorize?client_id=app_a%26state%3Devil&"));
    EXPECT_EQ(named.authorizationURL(endpoints).find("agent_name_hint"), std::string::npos);

    // Default endpoints point at the live service; the test only looks at the text of the address.
    const std::string real = fixedAttempt().authorizationURL(ChatGPTOAuthEndpoints{});
    EXPECT_TRUE(real.starts_with("https://auth.openai.com/api/accounts/authorize?agent_name_hint=Mosswick&"));
    EXPECT_NE(real.find("&resource=https://api.openai.com/v1&"), std::string::npos);
}

TEST(ChatGPTOAuthTest, CallbackChecks) {
    // Has to equal the redirect address in fixedAttempt, because a callback is accepted only at
    // the scheme, host, port and path the attempt was made with.
    const std::string base = "http://127.0.0.1:49152/auth/callback";
    using Outcome = std::variant<ChatGPTCallbackGrant, std::string>; // the grant or the error message
    // The cases fix the order of the checks. Address, state and repeated parameters come first, so
    // a wrong state together with an error gives the mismatch message, not the refusal. Next, an
    // error parameter refuses even when it has no value and a code is present. Last comes the
    // grant: the default client must be given a different, non-empty client ID, while a named
    // client may get none back, but if one comes it must be its own. For "app_named", "app_other"
    // is refused and a missing client_id yields "app_named".
    const struct {
        const char* name;
        std::string clientID;
        std::string url;
        Outcome expected;
    } cases[] = {
        {"issuer's client", "dynamic_agent_client", base + "?state=S-state&code=c1&client_id=app_1",
         ChatGPTCallbackGrant{"c1", "app_1"}},
        {"values are decoded", "dynamic_agent_client", base + "?client_id=app%5F1&code=a%2Fb&state=S%2Dstate",
         ChatGPTCallbackGrant{"a/b", "app_1"}},
        {"state tested before error", "dynamic_agent_client",
         base + "?state=other&error=access_denied&code=c", callbackMismatch},
        {"refused with the right state", "dynamic_agent_client",
         base + "?state=S-state&error=access_denied&code=c1&client_id=app_1", callbackRefused},
        {"an empty error still refuses", "dynamic_agent_client",
         base + "?state=S-state&error&code=c1&client_id=a", callbackRefused},
        {"state twice with the same value", "dynamic_agent_client",
         base + "?state=S-state&state=S-state&code=c1&client_id=app_1", callbackMismatch},
        {"code twice", "dynamic_agent_client", base + "?state=S-state&code=c1&code=c2&client_id=app_1",
         callbackMismatch},
        {"another port", "dynamic_agent_client",
         "http://127.0.0.1:49153/auth/callback?state=S-state&code=c1&client_id=app_1", callbackMismatch},
        {"another path", "dynamic_agent_client",
         "http://127.0.0.1:49152/auth/other?state=S-state&code=c1&client_id=app_1", callbackMismatch},
        {"another host", "dynamic_agent_client",
         "http://localhost:49152/auth/callback?state=S-state&code=c1&client_id=app_1", callbackMismatch},
        {"another scheme", "dynamic_agent_client",
         "https://127.0.0.1:49152/auth/callback?state=S-state&code=c1&client_id=app_1", callbackMismatch},
        {"no query", "dynamic_agent_client", base, callbackMismatch},
        {"no state", "dynamic_agent_client", base + "?code=c1&client_id=app_1", callbackMismatch},
        {"empty state", "dynamic_agent_client", base + "?state=&code=c1&client_id=app_1", callbackMismatch},
        {"not an address", "dynamic_agent_client", "::", callbackMismatch},
        {"no client back", "dynamic_agent_client", base + "?state=S-state&code=c1", noUsableGrant},
        {"the default client back", "dynamic_agent_client",
         base + "?state=S-state&code=c1&client_id=dynamic_agent_client", noUsableGrant},
        {"an empty client back", "dynamic_agent_client",
         base + "?state=S-state&code=c1&client_id=", noUsableGrant},
        {"a client that is not UTF-8", "dynamic_agent_client", base + "?state=S-state&code=c1&client_id=%FF",
         noUsableGrant},
        {"empty code", "dynamic_agent_client", base + "?state=S-state&code=&client_id=app_1", noUsableGrant},
        {"no code", "dynamic_agent_client", base + "?state=S-state&client_id=app_1", noUsableGrant},
        {"named client needs no client back", "app_named", base + "?state=S-state&code=c1",
         ChatGPTCallbackGrant{"c1", "app_named"}},
        {"named client back", "app_named", base + "?state=S-state&code=c1&client_id=app_named",
         ChatGPTCallbackGrant{"c1", "app_named"}},
        {"another client back", "app_named", base + "?state=S-state&code=c1&client_id=app_other",
         noUsableGrant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto attempt = fixedAttempt(c.clientID);
        // Which alternative the case holds decides the check: a grant must be returned exactly, a
        // text must be the message of the AppError thrown.
        if (const auto* grant = std::get_if<ChatGPTCallbackGrant>(&c.expected)) {
            EXPECT_EQ(attempt.callback(c.url), *grant);
        } else {
            EXPECT_EQ(test::thrownAppError([&] { (void)attempt.callback(c.url); }).message(),
                      std::get<std::string>(c.expected));
        }
    }
}

TEST(ChatGPTOAuthTest, FormRequestEncodesEveryReservedByte) {
    const HttpRequest request =
        ChatGPTOAuth::formRequest("https://auth.test/token", {{"b", "x y"}, {"a", "1/2"}, {"c~", "é:+&="}});
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://auth.test/token");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/x-www-form-urlencoded");
    // A followed redirect could carry the grant values in the form to another address.
    EXPECT_FALSE(request.followRedirects);
    EXPECT_EQ(request.idleTimeout, 30s);
    const auto* body = std::get_if<HttpBytesBody>(&request.body);
    // Stops the test here if the body is of another kind, since the next line dereferences the
    // pointer.
    ASSERT_NE(body, nullptr);
    // Escaping works on UTF-8 bytes, so "é" becomes %C3%A9, while "~" is left alone. "+" has to
    // become %2B because form decoders read a bare "+" as a space.
    EXPECT_EQ(body->bytes, "a=1%2F2&b=x%20y&c~=%C3%A9%3A%2B%26%3D");
    // No fields still give a bytes body, just an empty one; std::get would throw for any other
    // kind.
    EXPECT_EQ(std::get<HttpBytesBody>(ChatGPTOAuth::formRequest("https://x", {}).body).bytes, "");
}

// Joins the real token request code to a fake issuer. The issuer is declared before the client
// because the client is made from it, and members are initialized in the order of declaration.
class ChatGPTTokenEndpointTest : public ::testing::Test {
protected:
    // The default field is only a filler for tests that look at the reply and not at the form
    // sent.
    ChatGPTTokenResponse exchange(const std::map<std::string, std::string>& fields = {{"grant_type", "x"}}) {
        return ChatGPTOAuth::tokens(*m_session, m_issuer.endpoints().tokenEndpoint(), fields);
    }

    test::FakeChatGPTIssuer m_issuer;
    std::shared_ptr<HttpClient> m_session = m_issuer.httpClient();
};

TEST_F(ChatGPTTokenEndpointTest, PostsTheExactFormOnce) {
    m_issuer.answerTokens(200, R"({"access_token":"at","token_type":"bearer","expires_in":60})");
    (void)exchange({{"b", "x y"}, {"a", "1/2"}});
    const auto requests = m_issuer.requests();
    // One request also means that nothing was retried. The assertion ends the test before an empty
    // list could be indexed.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/accounts/oauth/token");
    EXPECT_EQ(requests[0].body, "a=1%2F2&b=x%20y");
    EXPECT_EQ(requests[0].headers.count("Content-Type"), 1u);
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
}

TEST_F(ChatGPTTokenEndpointTest, Replies) {
    // Brackets that are opened 100000 deep and never closed: a parser that recurses without a
    // limit could run out of stack here, but an ordinary decoding error is expected.
    const std::string deeplyNested = std::string(100000, '[');
    // The status comes first: with 400 or 201 even a perfect grant counts as a failed exchange.
    // With 200, a missing field, a wrong JSON type or broken JSON is a decoding error, whereas
    // readable fields with unacceptable values give an AppError. The lifetime must be above zero
    // and may be a fraction such as 1.5, and the token type is matched without regard to case.
    const struct {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> appError; // nothing: a JSONDecodeError; "" success
    } cases[] = {
        {"capital Bearer", 200, R"({"access_token":"at","token_type":"Bearer","expires_in":3600})", ""},
        {"extra keys ignored", 200,
         R"({"access_token":"at","token_type":"bearer","expires_in":1.5,"other":{"x":[1]},"scope":"a b"})",
         ""},
        {"no lifetime left", 200, R"({"access_token":"at","token_type":"bearer","expires_in":0})",
         grantInvalid},
        {"negative lifetime", 200, R"({"access_token":"at","token_type":"bearer","expires_in":-1})",
         grantInvalid},
        {"another token type", 200, R"({"access_token":"at","token_type":"mac","expires_in":60})",
         grantInvalid},
        {"400 whatever it says", 400, R"({"access_token":"at","token_type":"bearer","expires_in":60})",
         exchangeFailed},
        {"201 is not 200", 201, R"({"access_token":"at","token_type":"bearer","expires_in":60})",
         exchangeFailed},
        {"an API key", 200, R"({"access_token":"sk-abc","token_type":"bearer","expires_in":60})",
         notAnAccessToken},
        {"a token with a space inside", 200,
         R"({"access_token":"a t","token_type":"bearer","expires_in":60})", notAnAccessToken},
        {"missing access token", 200, R"({"token_type":"bearer","expires_in":60})", std::nullopt},
        {"missing token type", 200, R"({"access_token":"at","expires_in":60})", std::nullopt},
        {"missing lifetime", 200, R"({"access_token":"at","token_type":"bearer"})", std::nullopt},
        {"lifetime as text", 200, R"({"access_token":"at","token_type":"bearer","expires_in":"60"})",
         std::nullopt},
        {"ID token of another type", 200,
         R"({"access_token":"at","token_type":"bearer","expires_in":60,"id_token":5})", std::nullopt},
        {"array at the top", 200, R"([{"access_token":"at","token_type":"bearer","expires_in":60}])",
         std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
        {"truncated", 200, R"({"access_token":"at","token_ty)", std::nullopt},
        {"not UTF-8", 200, "{\"access_token\":\"a\xFF\",\"token_type\":\"bearer\",\"expires_in\":60}",
         std::nullopt},
        {"deeply nested", 200, deeplyNested, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the previous case, as all cases share one issuer.
        m_issuer.answerTokens(c.status, c.body);
        // The empty optional has to be ruled out first, because the branches below dereference it.
        if (!c.appError) {
            EXPECT_THROW((void)exchange(), JSONDecodeError);
        } else if (c.appError->empty()) {
            EXPECT_NO_THROW((void)exchange());
        } else {
            EXPECT_EQ(test::thrownAppError([&] { (void)exchange(); }).message(), *c.appError);
        }
    }
}

TEST_F(ChatGPTTokenEndpointTest, GrantIsReturnedAsWritten) {
    // White space around the access token is tolerated, though the "a t" case above shows that a
    // space inside it is not.
    m_issuer.answerTokens(200, R"({"access_token":" at\n","token_type":"BEARER","expires_in":3600,)"
                               R"("refresh_token":"rt","id_token":"it","scope":"a  b"})");
    const auto reply = exchange();
    // Nothing is tidied on the way out: the token keeps its space and line break, the type its
    // capitals and the scope its double space. Callers that need a trimmed token must trim it
    // themselves.
    EXPECT_EQ(reply, (ChatGPTTokenResponse{" at\n", "rt", "it", "BEARER", 3600, "a  b"}));
}

TEST_F(ChatGPTTokenEndpointTest, TransportFailurePassesThrough) {
    // Relies on nothing listening on local port 1. The failed connection must surface as HttpError
    // and not be turned into the message for a failed exchange.
    EXPECT_THROW((void)ChatGPTOAuth::tokens(*m_session, "https://127.0.0.1:1/api/accounts/oauth/token", {}),
                 HttpError);
    std::stop_source stopped;
    // Stopping before the call keeps the result independent of timing. Cancellation has its own
    // exception type, so a caller can tell it from a network failure.
    stopped.request_stop();
    EXPECT_THROW(
        (void)ChatGPTOAuth::tokens(*m_session, m_issuer.endpoints().tokenEndpoint(), {}, stopped.get_token()),
        CancellationError);
}

} // namespace
} // namespace vellicor
