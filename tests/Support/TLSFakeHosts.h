#pragma once

#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {
class HttpClient;
}

namespace vellicor::test {

// A scripted answer of a fake service.
struct FakeReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// Writes the reply into the response.
void answerWith(httplib::Response& response, const FakeReply& reply);

// The two hosts of a fake outside service over TLS, served from loopback:
// the service's own host and a second one (its file storage, or a host that
// credentials must never reach), a test authority valid for both names and
// a session that reaches both by name. The fake sets its routes on the two
// servers, then calls start(). Requests are recorded on both.
class TLSFakeHosts {
public:
    TLSFakeHosts(std::string serviceHost, std::string otherHost);

    LoopbackServer& service() { return m_service; }
    LoopbackServer& other() { return m_other; }
    const LoopbackServer& service() const { return m_service; }
    const LoopbackServer& other() const { return m_other; }

    // Starts both servers and builds the session: the service host at port
    // 443, the other host at 443 and at every further (name, port) of
    // `otherAliases`. With `otherIsOutside` the other host counts as an
    // outside (public) address though it is served from loopback.
    void start(const std::vector<std::pair<std::string, int>>& otherAliases = {},
               bool otherIsOutside = false);

    const std::shared_ptr<HttpClient>& session() const { return m_session; }

private:
    std::string m_serviceHost;
    std::string m_otherHost;
    TestCertificateAuthority m_authority;
    LoopbackServer m_service{m_authority};
    LoopbackServer m_other{m_authority};
    std::shared_ptr<HttpClient> m_session;
};

} // namespace vellicor::test
