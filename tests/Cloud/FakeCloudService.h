#pragma once

#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {
class HttpClient;
}

namespace vellicor::test {

// One scripted reply.
struct CloudAnswer {
    CloudAnswer(int status = 200, std::string body = {}, std::string contentType = "application/json",
                std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status)
        , body(std::move(body))
        , contentType(std::move(contentType))
        , headers(std::move(headers)) {}

    int status;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The companion cloud service as the account API describes it, served over
// TLS on loopback at "https://cloud.test": sign-in, registration, token
// refresh (rotating both tokens), the account, password reset and change,
// sign-out, with one session at a time. Bearer tokens other than the
// current access token are refused with 401. Scripted answers for a method
// and path take precedence over the built-in behaviour, first in first out;
// served answers stand for paths without built-in behaviour (pool, tracking,
// feedback). Refresh requests can be held at the door until released.
// Thread-safe.
class FakeCloudService {
public:
    static constexpr const char* baseURL = "https://cloud.test";

    FakeCloudService();
    ~FakeCloudService();

    // A client that trusts the test authority and reaches "cloud.test" here.
    std::shared_ptr<HttpClient> httpClient() const;

    void addUser(const std::string& email, const std::string& password);
    void setExpiresIn(std::int64_t seconds);
    std::string currentAccessToken() const;
    std::string currentRefreshToken() const;
    // From now on the current access (or refresh) token is refused.
    void revokeAccessToken();
    void revokeRefreshToken();
    std::string passwordOf(const std::string& email) const;

    void script(const std::string& method, const std::string& path, CloudAnswer answer);
    void serve(const std::string& method, const std::string& path, CloudAnswer answer);

    void holdRefreshes();
    void releaseRefreshes();
    // Blocks until this many refresh requests have arrived in all.
    void waitForRefreshes(int count) const;

    std::vector<RecordedRequest> requests() const { return m_server.requests(); }
    // "METHOD /path" of every request so far.
    std::vector<std::string> calls() const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    std::string issueTokensReply(const std::string& email); // m_mutex held

    TestCertificateAuthority m_authority{{"cloud.test"}};
    LoopbackServer m_server{m_authority};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::string> m_passwords;            // guarded by m_mutex
    std::map<std::string, std::deque<CloudAnswer>> m_scripted; // guarded by m_mutex
    std::map<std::string, CloudAnswer> m_served;               // guarded by m_mutex
    std::string m_accessToken;                                 // guarded by m_mutex
    std::string m_refreshToken;                                // guarded by m_mutex
    std::string m_sessionEmail;                                // guarded by m_mutex
    std::int64_t m_expiresIn = 3600;                           // guarded by m_mutex
    int m_issued = 0;                                          // guarded by m_mutex
    int m_refreshes = 0;                                       // guarded by m_mutex
    bool m_holdRefreshes = false;                              // guarded by m_mutex
};

} // namespace vellicor::test
