#pragma once

#include "Platform/CurlHttpClient.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vellicor::test {

class TestCertificateAuthority;

// One file part of a multipart/form-data request.
struct RecordedFile {
    std::string fileName;
    std::string contentType;
    std::string content;
};

// One request as the loopback server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string target; // path and query as sent
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;                               // empty for multipart/form-data (see files)
    std::multimap<std::string, RecordedFile> files; // multipart/form-data parts by field name
};

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread until
// destroyed. Register handlers through `server()` before calling `start()`.
// Every request is recorded (its body once it has been read). Tests speak to
// it instead of the internet.
class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with the authority's server certificate (valid for its host
    // names and 127.0.0.1). The authority must outlive start().
    explicit LoopbackServer(const TestCertificateAuthority& authority);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *m_server; }

    // Binds a free port and starts serving; returns once the server accepts.
    void start();
    void stop();

    int port() const { return m_port; }
    bool isTLS() const { return m_tls; }
    // "http://127.0.0.1:<port>", or "https://127.0.0.1:<port>" for TLS.
    std::string baseURL() const;
    // The client mapping that sends `host:hostPort` to this server, so a test
    // can ask "https://publisher.example/..." and reach it.
    HttpHostMapping mappingFor(std::string host, int hostPort = 443) const;

    // Answers every method (GET, HEAD, POST, PUT, PATCH, DELETE) of exactly
    // `path` with these bytes.
    void serveBytes(const std::string& path, std::string bytes, std::string contentType, int status = 200);
    // Like serveBytes, with a recorded fixture's bytes, read in place.
    void serveFixture(const std::string& path, const std::filesystem::path& fixture, std::string contentType,
                      int status = 200);

    std::vector<RecordedRequest> requests() const;

private:
    void installRecorder();

    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    std::jthread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;                   // guarded by m_mutex
    std::map<const httplib::Request*, std::size_t> m_inFlight; // guarded by m_mutex: record awaiting its body
};

// Whether the mapped host names of a test client pass for outside hosts in
// requests that may only reach public addresses (they lead to loopback).
enum class MappedHosts {
    loopback,      // as each mapping says (by default refused, like any name resolving to loopback)
    countAsPublic, // all accepted: the test serves outside hosts (publishers) from loopback
};

// A client for tests: trusts the authority (when given), maps the listed
// servers' host names, and never uses a proxy.
std::shared_ptr<CurlHttpClient> makeTestHttpClient(const TestCertificateAuthority* authority = nullptr,
                                                   std::vector<HttpHostMapping> mappings = {},
                                                   MappedHosts mappedHosts = MappedHosts::loopback);

// The value of a header of a recorded request; nothing when it was not sent.
std::optional<std::string> recordedHeader(const RecordedRequest& request, const std::string& name);

// A loopback port nobody listens on: connecting to it is refused at once.
int closedLoopbackPort();

} // namespace vellicor::test
