#pragma once

#include "Platform/HttpClient.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// Connects to `targetHost:targetPort` whenever an address names `host:port`.
// The request (Host field, TLS server name, certificate check) still speaks
// to `host`, so tests can serve "https://publisher.example" from loopback.
struct HttpHostMapping {
    std::string host;
    int port = 443;
    std::string targetHost = "127.0.0.1";
    int targetPort = 0;
    // Tests only: a connection through this mapping passes the check of
    // HttpRequest::publicAddressesOnly though it lands on loopback, so a test
    // can serve an outside host (a publisher) from a loopback server. Without
    // it the mapped name is refused like any name resolving to loopback.
    bool countsAsPublic = false;

    bool operator==(const HttpHostMapping&) const = default;
};

struct CurlHttpClientOptions {
    // Trust these certificate authorities instead of the system's (tests).
    // Certificate and host name verification are always on.
    std::optional<std::filesystem::path> caFile;
    std::vector<HttpHostMapping> hostMappings;
    // Ignore proxy settings of the environment altogether (loopback tests).
    // Otherwise proxies from the environment are used, except for this
    // machine in any spelling (isLoopbackHost).
    bool bypassProxies = false;
    // Idle transfer handles kept for reuse, each with its open connections.
    std::size_t idleHandleLimit = 8;

    bool operator==(const CurlHttpClientOptions&) const = default;
};

// The real HttpClient over libcurl. One instance serves the whole process:
// its transfers share one cookie store, DNS cache and TLS session cache, and
// reuse connections through a pool of transfer handles. Thread-safe; the
// client must outlive every call made on it. Only http and https are spoken.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpClientOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

protected:
    HttpResponse perform(const HttpRequest& request, const HttpChunkHandler& onChunk,
                         std::stop_token stop) override;

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vellicor
