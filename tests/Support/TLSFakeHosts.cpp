/*
 * Puts two TLS loopback servers behind one test authority and builds an HTTP client that reaches
 * both under their outside host names.
 */
#include "Support/TLSFakeHosts.h"

#include "Platform/CurlHttpClient.h"

namespace vellicor::test {

void answerWith(httplib::Response& response, const FakeReply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType);
}

// The authority reads the two members, not the moved-from parameters, so both names must be
// declared before it.
TLSFakeHosts::TLSFakeHosts(std::string serviceHost, std::string otherHost)
    : m_serviceHost(std::move(serviceHost))
    , m_otherHost(std::move(otherHost))
    , m_authority({m_serviceHost, m_otherHost}) {}

void TLSFakeHosts::start(const std::vector<std::pair<std::string, int>>& otherAliases, bool otherIsOutside) {
    // Both servers start first, because a mapping needs the port that start() binds.
    m_service.start();
    m_other.start();
    std::vector<HttpHostMapping> mappings{m_service.mappingFor(m_serviceHost)};
    auto other = m_other.mappingFor(m_otherHost);
    other.countsAsPublic = otherIsOutside;
    mappings.push_back(other);
    for (const auto& [host, port] : otherAliases) {
        auto alias = m_other.mappingFor(host, port);
        alias.countsAsPublic = otherIsOutside;
        mappings.push_back(alias);
    }
    m_session = makeTestHttpClient(&m_authority, std::move(mappings));
}

} // namespace vellicor::test
