/*
 * Checks the verification of ChatGPT ID tokens by signing tokens with a test key and comparing the
 * outcome with the expected one. `verify` turns the three possible outcomes, an identity, an error
 * message or a JSON failure, into one `Verdict`, and `describe` makes that comparable as text. The
 * main table starts from a token and key set that pass and changes them case by case, so a wrong
 * result points at one rule. A last test does the same with a published token and key set, which
 * do not depend on the signing code used here.
 */
#include "ChatGPT/ChatGPTIDToken.h"

#include "Platform/AppError.h"
#include "Platform/Base64.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"

#include "FakeChatGPTIssuer.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vellicor {
namespace {

// Expected for a token of the wrong form, an unusable key or a signature that does not match. The
// claim message below is expected only where the signature holds.
constexpr const char* signatureFailure = "ChatGPT 账户签名无效，请重新登录。";
constexpr const char* claimFailure = "ChatGPT 账户身份或登录请求不匹配，请重新登录。";
// Serves both as the issue time in the payload and as the current time of the table, so the
// offsets in the cases are distances from now.
constexpr long long issuedAt = 1'714'552'215;

// Holds no data; it only marks that the JSON reader threw, which has no message to compare.
struct NotJSON {
    bool operator==(const NotJSON&) const = default;
};
// The identity, the message of an AppError, or the JSON reader's failure.
using Verdict = std::variant<ChatGPTIdentity, std::string, NotJSON>;

Json tokenHeader() {
    return {{"alg", "RS256"}, {"kid", test::FakeChatGPTIssuer::keyID}, {"typ", "JWT"}};
}

// These values match the defaults of `verify`, so an unchanged token is accepted and a case needs
// to state only what it changes.
Json tokenPayload() {
    return {{"iss", "https://auth.test"},   {"aud", "app_1"}, {"iat", issuedAt},
            {"exp", issuedAt + 600},        {"nonce", "N-1"}, {"sub", "user-1"},
            {"email", "reader@example.org"}};
}

// The object is taken by value, so a case can alter a shared one such as `rsaKey` without
// affecting the others.
Json with(Json object, const std::string& key, Json value) {
    object[key] = std::move(value);
    return object;
}

Json without(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

// Signed after the change, so a token with altered claims still has a valid signature and can fail
// only on the claims.
std::string token(const Json& header = tokenHeader(), const Json& payload = tokenPayload()) {
    return test::signedIDToken(header, payload);
}

// A token whose segments are the given bytes, signed as written.
std::string tokenOfBytes(const std::string& header, const std::string& payload) {
    // The signature covers the encoded text, not the JSON, so even a broken header or payload gets
    // a correct one and reaches the parser.
    const std::string input = base64URLEncoded(header) + "." + base64URLEncoded(payload);
    return input + "." + base64URLEncoded(test::TestRSAKey::shared().sign(input));
}

std::string keySet(const Json& keys) {
    return Json{{"keys", keys}}.dump();
}

std::string testKeySet() {
    return keySet(Json::array({test::publicJWK(test::FakeChatGPTIssuer::keyID)}));
}

Verdict verify(const std::string& idToken, const std::string& jwks, Date now,
               const std::string& clientID = "app_1", const std::string& nonce = "N-1",
               const std::string& issuer = "https://auth.test") {
    try {
        return ChatGPTIDToken::verify(idToken, clientID, nonce, jwks, now, issuer);
    } catch (const AppError& error) {
        // Checked here for each failing case: the message alone would not show that an error of
        // another kind was thrown.
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        return error.message();
    } catch (const JSONDecodeError&) {
        // Another exception type is not caught and fails the test, so the three outcomes stay
        // distinct.
        return NotJSON{};
    }
}

// Readable in a failure message.
std::string describe(const Verdict& verdict) {
    if (const auto* identity = std::get_if<ChatGPTIdentity>(&verdict)) {
        // The missing e-mail gets a text of its own, so it cannot be confused with an empty one.
        return "identity " + identity->subject + " " + identity->email.value_or("(no e-mail)");
    }
    if (const auto* message = std::get_if<std::string>(&verdict)) {
        return *message;
    }
    return "not JSON";
}

TEST(ChatGPTIDTokenTest, Verification) {
    const Date now{std::chrono::seconds(issuedAt)};
    const ChatGPTIdentity reader{"user-1", "reader@example.org"};
    const auto& key = test::TestRSAKey::shared();
    const Json rsaKey = test::publicJWK(test::FakeChatGPTIssuer::keyID);
    const std::string valid = token();
    const std::string validHeader = valid.substr(0, valid.find('.'));
    std::string tampered = token(tokenHeader(), with(tokenPayload(), "sub", "user-2"));
    // Joins the header and payload naming `user-2` to the signature made for `user-1`. Each part
    // is well formed, so only the signature check can refuse it.
    tampered = tampered.substr(0, tampered.rfind('.')) + valid.substr(valid.rfind('.'));

    // The algorithm must be exactly `RS256`: `none`, `HS256` and lower-case `rs256` are refused
    // even when the token carries a real RSA signature. The form is strict as well: three
    // segments, so one dot more or less fails, and a key identifier that is text. An e-mail that
    // is missing or not text is no failure; the identity simply has none.
    const struct {
        const char* name;
        std::string idToken;
        // The first RSA key with the token's identifier decides. In the list of an EC key, a key
        // with a wrong modulus and the right key, the EC key is passed over, the second is chosen
        // and fails, and the third is not tried. `use` and `alg` may be missing but must not
        // contradict signing with RS256. Cutting one byte off the 256-byte modulus makes the key
        // unusable, and one entry that is no object spoils the whole set.
        std::string jwks;
        // Text that cannot be read gives `NotJSON`, while readable JSON of the wrong shape gives
        // the signature message: the header `["RS256"]` is an array and falls under the second. A
        // bare text `"RS256"` falls under the first, so the reader does not accept it as a
        // document. Bytes that are not UTF-8 and very deep nesting also count as unreadable.
        Verdict expected;
    } cases[] = {
        {"valid", valid, testKeySet(), reader},
        {"without e-mail", token(tokenHeader(), without(tokenPayload(), "email")), testKeySet(),
         ChatGPTIdentity{"user-1", std::nullopt}},
        {"e-mail not text", token(tokenHeader(), with(tokenPayload(), "email", 5)), testKeySet(),
         ChatGPTIdentity{"user-1", std::nullopt}},

        // Algorithms and form.
        {"alg none, unsigned",
         base64URLEncoded(R"({"alg":"none","kid":"test-key"})") + "." +
             base64URLEncoded(tokenPayload().dump()) + ".",
         testKeySet(), signatureFailure},
        {"alg none, signed anyway", token(with(tokenHeader(), "alg", "none")), testKeySet(),
         signatureFailure},
        {"alg HS256", token(with(tokenHeader(), "alg", "HS256")), testKeySet(), signatureFailure},
        {"alg in lower case", token(with(tokenHeader(), "alg", "rs256")), testKeySet(), signatureFailure},
        {"no key id", token(without(tokenHeader(), "kid")), testKeySet(), signatureFailure},
        {"key id not text", token(with(tokenHeader(), "kid", 1)), testKeySet(), signatureFailure},
        {"two segments", valid.substr(0, valid.rfind('.')), testKeySet(), signatureFailure},
        {"four segments", valid + ".", testKeySet(), signatureFailure},
        {"segment not base64url", validHeader + ".e*J9." + valid.substr(valid.rfind('.') + 1), testKeySet(),
         signatureFailure},
        {"empty signature", valid.substr(0, valid.rfind('.') + 1), testKeySet(), signatureFailure},
        {"payload changed after signing", tampered, testKeySet(), signatureFailure},
        {"header not JSON", tokenOfBytes("nope", tokenPayload().dump()), testKeySet(), NotJSON{}},
        {"header a bare text", tokenOfBytes(R"("RS256")", tokenPayload().dump()), testKeySet(), NotJSON{}},
        {"header an array", tokenOfBytes(R"(["RS256"])", tokenPayload().dump()), testKeySet(),
         signatureFailure},
        {"payload an array", tokenOfBytes(tokenHeader().dump(), "[1]"), testKeySet(), signatureFailure},
        {"payload not JSON", tokenOfBytes(tokenHeader().dump(), "{\"sub\":"), testKeySet(), NotJSON{}},
        {"payload not UTF-8", tokenOfBytes(tokenHeader().dump(), "{\"sub\":\"\xFF\"}"), testKeySet(),
         NotJSON{}},
        {"payload deeply nested", tokenOfBytes(tokenHeader().dump(), std::string(100000, '[')), testKeySet(),
         NotJSON{}},

        // The key set and the key.
        {"unknown key id", token(with(tokenHeader(), "kid", "other")), testKeySet(), signatureFailure},
        {"the first RSA key with the id decides", valid,
         keySet(Json::array({with(rsaKey, "kty", "EC"), with(rsaKey, "n", "AQAB"), rsaKey})),
         signatureFailure},
        {"first match not RSA, then the RSA key", valid,
         keySet(Json::array({with(rsaKey, "kty", "EC"), rsaKey})), reader},
        {"only key of another type", valid, keySet(Json::array({with(rsaKey, "kty", "oct")})),
         signatureFailure},
        {"key for encryption", valid, keySet(Json::array({with(rsaKey, "use", "enc")})), signatureFailure},
        {"key use not text", valid, keySet(Json::array({with(rsaKey, "use", nullptr)})), signatureFailure},
        {"key without use or alg", valid, keySet(Json::array({without(without(rsaKey, "use"), "alg")})),
         reader},
        {"key for another algorithm", valid, keySet(Json::array({with(rsaKey, "alg", "RS512")})),
         signatureFailure},
        {"modulus of 255 bytes", valid,
         keySet(Json::array({with(rsaKey, "n", base64URLEncoded(key.modulus().substr(1)))})),
         signatureFailure},
        {"modulus not base64url", valid, keySet(Json::array({with(rsaKey, "n", "!!")})), signatureFailure},
        {"no exponent", valid, keySet(Json::array({without(rsaKey, "e")})), signatureFailure},
        {"another key's numbers", valid,
         keySet(Json::array({with(rsaKey, "n", base64URLEncoded(std::string(256, '\xC3')))})),
         signatureFailure},
        {"keys not a list", valid, Json{{"keys", rsaKey}}.dump(), signatureFailure},
        {"a key that is no object", valid, keySet(Json::array({rsaKey, 1})), signatureFailure},
        {"key set an array", valid, Json::array({rsaKey}).dump(), signatureFailure},
        {"key set not JSON", valid, "<html>", NotJSON{}},
        {"key set not UTF-8", valid, "{\"keys\":[\"\xFF\"]}", NotJSON{}},

        // The claims.
        {"another audience", token(tokenHeader(), with(tokenPayload(), "aud", "app_2")), testKeySet(),
         claimFailure},
        {"no audience", token(tokenHeader(), without(tokenPayload(), "aud")), testKeySet(), claimFailure},
        {"audience list of one", token(tokenHeader(), with(tokenPayload(), "aud", {"app_1"})), testKeySet(),
         reader},
        {"two audiences without azp", token(tokenHeader(), with(tokenPayload(), "aud", {"app_2", "app_1"})),
         testKeySet(), claimFailure},
        {"two audiences, azp this client",
         token(tokenHeader(), with(with(tokenPayload(), "aud", {"app_2", "app_1"}), "azp", "app_1")),
         testKeySet(), reader},
        {"two audiences, azp another",
         token(tokenHeader(), with(with(tokenPayload(), "aud", {"app_2", "app_1"}), "azp", "app_2")),
         testKeySet(), claimFailure},
        {"audience list holding a number", token(tokenHeader(), with(tokenPayload(), "aud", {"app_1", 5})),
         testKeySet(), claimFailure},
        {"issuer with a slash", token(tokenHeader(), with(tokenPayload(), "iss", "https://auth.test/")),
         testKeySet(), claimFailure},
        {"no issuer", token(tokenHeader(), without(tokenPayload(), "iss")), testKeySet(), claimFailure},
        {"expired", token(tokenHeader(), with(tokenPayload(), "exp", issuedAt - 1)), testKeySet(),
         claimFailure},
        {"expiring this very second", token(tokenHeader(), with(tokenPayload(), "exp", issuedAt)),
         testKeySet(), claimFailure},
        {"expiring half a second later", token(tokenHeader(), with(tokenPayload(), "exp", issuedAt + 0.5)),
         testKeySet(), reader},
        {"expiry as text", token(tokenHeader(), with(tokenPayload(), "exp", "2099")), testKeySet(),
         claimFailure},
        {"no expiry", token(tokenHeader(), without(tokenPayload(), "exp")), testKeySet(), claimFailure},
        {"valid from 30 s ahead", token(tokenHeader(), with(tokenPayload(), "nbf", issuedAt + 30)),
         testKeySet(), reader},
        {"valid from 31 s ahead", token(tokenHeader(), with(tokenPayload(), "nbf", issuedAt + 31)),
         testKeySet(), claimFailure},
        {"not-before as text counts as none", token(tokenHeader(), with(tokenPayload(), "nbf", "2099")),
         testKeySet(), reader},
        {"another nonce", token(tokenHeader(), with(tokenPayload(), "nonce", "N-2")), testKeySet(),
         claimFailure},
        {"no nonce", token(tokenHeader(), without(tokenPayload(), "nonce")), testKeySet(), claimFailure},
        {"empty subject", token(tokenHeader(), with(tokenPayload(), "sub", "")), testKeySet(), claimFailure},
        {"subject not text", token(tokenHeader(), with(tokenPayload(), "sub", 1)), testKeySet(),
         claimFailure},
    };
    // Expiry must lie after now, without tolerance: the same second is refused and half a second
    // later is accepted, so fractions must not be cut off. Not-before has a tolerance of 30 s: 30
    // ahead passes, 31 does not. An expiry given as text is refused, but a not-before given as
    // text is ignored. A list of several audiences also needs `azp` to equal the client; a list of
    // one does not. The issuer is compared exactly, so a trailing slash fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as text, so a failure shows the identity or message and not the raw bytes of a
        // variant.
        EXPECT_EQ(describe(verify(c.idToken, c.jwks, now)), describe(c.expected));
    }
}

// OpenID Connect Core 1.0, appendix A.2, signed with the key of appendix A.7.
TEST(ChatGPTIDTokenTest, RecordedTokenVerifiesAgainstItsRecordedKeySet) {
    const std::string recorded = test::readFixture("openid/oidc_core_id_token_A2.jwt");
    // Drops the line end of the fixture file, which would otherwise count as part of the signature
    // segment.
    const std::string idToken = recorded.substr(0, recorded.find_last_not_of("\r\n") + 1);
    const std::string jwks = test::readFixture("openid/oidc_core_A7_jwks.json");
    const Date issued{std::chrono::seconds(1'311'280'970)};
    // The nonce and issuer are those of the recorded token and stay fixed; the key set, the time
    // and the client are what the checks below vary.
    const auto check = [&](const std::string& keys, Date now, const std::string& clientID = "s6BhdRkqt3") {
        return verify(idToken, keys, now, clientID, "n-0S6_WzA2Mj", "http://server.example.com");
    };
    EXPECT_EQ(describe(check(jwks, issued)),
              describe(Verdict(ChatGPTIdentity{"248289761001", "janedoe@example.com"})));
    // The signature still matches here, so the refusal has to be the claim message. This separates
    // the audience check from the key check at the end.
    EXPECT_EQ(describe(check(jwks, issued, "another-client")), describe(Verdict(claimFailure)));
    EXPECT_EQ(describe(check(jwks, Date{std::chrono::seconds(1'311'281'970)})),
              describe(Verdict(claimFailure))); // its expiry
    // Google's published key set does not hold the token's key.
    EXPECT_EQ(describe(check(test::readFixture("openid/google_jwks.json"), issued)),
              describe(Verdict(signatureFailure)));
}

} // namespace
} // namespace vellicor
