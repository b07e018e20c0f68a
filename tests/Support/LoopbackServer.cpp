#include "Support/LoopbackServer.h"

#include "Support/Fixtures.h"
#include "Support/TestCertificateAuthority.h"

#include <chrono>
#include <regex>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellicor::test {

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>()) {
    installRecorder();
}

LoopbackServer::LoopbackServer(const TestCertificateAuthority& authority)
    : m_server(std::make_unique<httplib::SSLServer>(authority.certificateFile().c_str(),
                                                    authority.privateKeyFile().c_str()))
    , m_tls(true) {
    // A certificate or key that does not load shows only here, as the SSLServer constructor does
    // not throw for it.
    if (!m_server->is_valid()) {
        throw std::runtime_error("loopback TLS server could not load its certificate");
    }
    installRecorder();
}

void LoopbackServer::installRecorder() {
    // The pre-routing handler runs before the body is read, the post-routing
    // handler after the route's handler (or the 404); the record is made in
    // the first and completed in the second, so handlers see it already.
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.target = request.target;
        recorded.query = {request.params.begin(), request.params.end()};
        recorded.headers = request.headers;
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(recorded));
        // Remembers the position and not a pointer, since a later push_back may move the records.
        // The request's address links the two handlers.
        m_inFlight[&request] = m_requests.size() - 1;
        // Unhandled lets normal routing go on; Handled would end the request here without reaching
        // its route.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        const auto found = m_inFlight.find(&request);
        if (found == m_inFlight.end()) {
            return;
        }
        auto& recorded = m_requests[found->second];
        // Filled in only now, so requests() shows an empty body for a request that is still being
        // handled.
        recorded.body = request.body;
        for (const auto& [name, file] : request.files) {
            recorded.files.emplace(name, RecordedFile{file.filename, file.content_type, file.content});
        }
        // Must go, because a later request may be created at the same address.
        m_inFlight.erase(found);
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    // Binding happens before the thread starts, so the port is known, and a failure is thrown, in
    // the caller's thread.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("loopback server could not bind");
    }
    // The thread uses a plain pointer to the server, so it has to be joined before m_server is
    // destroyed; the destructor does that through stop().
    m_thread = std::jthread([server = m_server.get()] { server->listen_after_bind(); });
    // cpp-httplib 0.11 has no wait_until_ready(); poll until it accepts.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i) {
        // Limits the polling to 2000 rounds of 1 ms, roughly two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LoopbackServer::stop() {
    // Makes a second call, or a call without start(), do nothing. The server is stopped before the
    // join because listen_after_bind() returns only then.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string LoopbackServer::baseURL() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

HttpHostMapping LoopbackServer::mappingFor(std::string host, int hostPort) const {
    return HttpHostMapping{
        .host = std::move(host), .port = hostPort, .targetHost = "127.0.0.1", .targetPort = m_port};
}

// Answers the five methods below with the same bytes. Special characters in the path are escaped
// first: "/a.b" becomes "/a\.b", so it does not also match "/axb".
void LoopbackServer::serveBytes(const std::string& path, std::string bytes, std::string contentType,
                                int status) {
    // Routes are regular expressions; the path is meant literally.
    const std::string pattern = std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    // Owns its bytes and content type, so the caller's strings need not outlive the call.
    auto handler = [bytes = std::move(bytes), contentType = std::move(contentType),
                    status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(bytes, contentType);
    };
    m_server->Get(pattern, handler);
    m_server->Post(pattern, handler);
    m_server->Put(pattern, handler);
    m_server->Patch(pattern, handler);
    m_server->Delete(pattern, handler);
}

void LoopbackServer::serveFixture(const std::string& path, const std::filesystem::path& fixture,
                                  std::string contentType, int status) {
    // The fixture is read at registration and not per request, so a missing one shows up before
    // any request is made.
    serveBytes(path, readFixture(fixture), std::move(contentType), status);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::shared_ptr<CurlHttpClient> makeTestHttpClient(const TestCertificateAuthority* authority,
                                                   std::vector<HttpHostMapping> mappings,
                                                   MappedHosts mappedHosts) {
    CurlHttpClientOptions options;
    // Without an authority the client keeps its default CA setting.
    if (authority) {
        options.caFile = authority->caFile();
    }
    for (auto& mapping : mappings) {
        // Only ever switches the flag on: a mapping that already counts as public stays so
        // whatever mappedHosts says.
        mapping.countsAsPublic = mapping.countsAsPublic || mappedHosts == MappedHosts::countAsPublic;
    }
    options.hostMappings = std::move(mappings);
    // Keeps a proxy configured in the environment from receiving the loopback requests.
    options.bypassProxies = true;
    return std::make_shared<CurlHttpClient>(options);
}

std::optional<std::string> recordedHeader(const RecordedRequest& request, const std::string& name) {
    const auto found = request.headers.find(name);
    // An absent header gives nullopt, which a test can tell from one sent with an empty value.
    return found == request.headers.end() ? std::nullopt : std::optional(found->second);
}

// Finds a port for connection failures: the kernel picks a free one, getsockname() reads it back,
// and the socket is closed without ever listening.
int closedLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    // The port is in network byte order; 8080 would read as 36895 on a little-endian machine
    // without the conversion.
    return ntohs(address.sin_port);
}

} // namespace vellicor::test
