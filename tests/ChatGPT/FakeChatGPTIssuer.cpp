/*
 * Plays the issuer side of the sign-in for tests and signs ID tokens with a test key. The
 * constructor registers one handler per endpoint on a loopback server; each handler reads its
 * status and body when a request arrives. The answer functions replace those values from the
 * test's thread, so a change applies to requests handled afterwards. One mutex guards them all.
 */
#include "FakeChatGPTIssuer.h"

#include "Platform/Base64.h"
#include "Platform/Json.h"

namespace vellicor::test {

// The signature covers the encoded text "header.payload", not the raw JSON, so a verifier must
// check the first two parts exactly as received.
std::string signedIDToken(const Json& header, const Json& payload, const TestRSAKey& key) {
    const std::string signingInput = base64URLEncoded(header.dump()) + "." + base64URLEncoded(payload.dump());
    return signingInput + "." + base64URLEncoded(key.sign(signingInput));
}

Json publicJWK(const std::string& keyID, const TestRSAKey& key) {
    return {{"kty", "RSA"},
            {"kid", keyID},
            {"use", "sig"},
            {"alg", "RS256"},
            {"n", base64URLEncoded(key.modulus())},
            {"e", base64URLEncoded(key.exponent())}};
}

FakeChatGPTIssuer::FakeChatGPTIssuer()
    : m_keySetBody(Json{{"keys", Json::array({publicJWK(keyID)})}}.dump())
    , m_discoveryBody(Json{{"issuer", "https://auth.test"}, {"revocation_endpoint", revocationURL}}.dump()) {
    // Status and body are read under one lock, so a reply never pairs the status of one setting
    // with the body of another. The handlers capture this, which ties the routes to this object's
    // address.
    m_server.server().Post("/api/accounts/oauth/token",
                           [this](const httplib::Request&, httplib::Response& response) {
                               const std::lock_guard lock(m_mutex);
                               response.status = m_tokenStatus;
                               response.set_content(m_tokenBody, "application/json");
                           });
    m_server.server().Get("/.well-known/jwks.json",
                          [this](const httplib::Request&, httplib::Response& response) {
                              const std::lock_guard lock(m_mutex);
                              response.status = m_keySetStatus;
                              response.set_content(m_keySetBody, "application/json");
                          });
    m_server.server().Get("/.well-known/openid-configuration",
                          [this](const httplib::Request&, httplib::Response& response) {
                              const std::lock_guard lock(m_mutex);
                              response.status = m_discoveryStatus;
                              response.set_content(m_discoveryBody, "application/json");
                          });
    m_server.server().Post("/oauth/revoke", [this](const httplib::Request&, httplib::Response& response) {
        const std::lock_guard lock(m_mutex);
        response.status = m_revocationStatus;
    });
    // Started last, so that the first request already finds its route and the initial bodies.
    m_server.start();
}

ChatGPTOAuthEndpoints FakeChatGPTIssuer::endpoints() const {
    return {.issuer = "https://auth.test", .apiResource = "https://api.test/v1"};
}

std::shared_ptr<HttpClient> FakeChatGPTIssuer::httpClient() const {
    return makeTestHttpClient(&m_authority, {m_server.mappingFor("auth.test")});
}

// The body goes out as given, without a check that it is JSON, so a test can also send a malformed
// reply.
void FakeChatGPTIssuer::answerTokens(int status, std::string body) {
    const std::lock_guard lock(m_mutex);
    m_tokenStatus = status;
    m_tokenBody = std::move(body);
}

void FakeChatGPTIssuer::answerKeySet(int status, std::string body) {
    const std::lock_guard lock(m_mutex);
    m_keySetStatus = status;
    m_keySetBody = std::move(body);
}

void FakeChatGPTIssuer::answerDiscovery(int status, std::string body) {
    const std::lock_guard lock(m_mutex);
    m_discoveryStatus = status;
    m_discoveryBody = std::move(body);
}

void FakeChatGPTIssuer::answerRevocation(int status) {
    const std::lock_guard lock(m_mutex);
    m_revocationStatus = status;
}

} // namespace vellicor::test
