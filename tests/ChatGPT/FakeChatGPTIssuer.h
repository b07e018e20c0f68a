#pragma once

#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"
#include "Support/TestRSAKey.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vellicor::test {

// A token in JWS compact form: the header and payload as given, signed RS256
// with `key`.
std::string signedIDToken(const Json& header, const Json& payload,
                          const TestRSAKey& key = TestRSAKey::shared());

// The public JWK of `key` with "kty" "RSA", the key id, "use" "sig" and "alg" "RS256".
Json publicJWK(const std::string& keyID, const TestRSAKey& key = TestRSAKey::shared());

// A ChatGPT sign-in issuer on loopback TLS, reached as "https://auth.test":
// its token endpoint, key set, discovery document and revocation endpoint
// answer what the test tells them, and every request is recorded. The key
// set starts as the shared test key under the id "test-key"; the token
// endpoint answers 500 until told otherwise; the discovery document names
// the revocation endpoint, which answers 200.
class FakeChatGPTIssuer {
public:
    static constexpr const char* keyID = "test-key";
    static constexpr const char* tokenURL = "https://auth.test/api/accounts/oauth/token";
    static constexpr const char* discoveryURL = "https://auth.test/.well-known/openid-configuration";
    static constexpr const char* revocationURL = "https://auth.test/oauth/revoke";

    FakeChatGPTIssuer();

    // "https://auth.test" with the API resource "https://api.test/v1".
    ChatGPTOAuthEndpoints endpoints() const;
    // Trusts the test authority and sends "auth.test" to this server.
    std::shared_ptr<HttpClient> httpClient() const;

    void answerTokens(int status, std::string body);
    void answerKeySet(int status, std::string body);
    void answerDiscovery(int status, std::string body);
    void answerRevocation(int status);

    std::vector<RecordedRequest> requests() const { return m_server.requests(); }

private:
    TestCertificateAuthority m_authority{{"auth.test"}};
    LoopbackServer m_server{m_authority};
    mutable std::mutex m_mutex;
    int m_tokenStatus = 500;      // guarded by m_mutex
    std::string m_tokenBody;      // guarded by m_mutex
    int m_keySetStatus = 200;     // guarded by m_mutex
    std::string m_keySetBody;     // guarded by m_mutex
    int m_discoveryStatus = 200;  // guarded by m_mutex
    std::string m_discoveryBody;  // guarded by m_mutex
    int m_revocationStatus = 200; // guarded by m_mutex
};

} // namespace vellicor::test
