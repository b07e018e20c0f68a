#pragma once

#include "Platform/HttpHeaders.h"
#include "Platform/HttpRequestBody.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// One HTTP request as a service describes it. A plain value.
//
// Timeouts are idle timeouts, never a total time: a large download that
// keeps moving is never cut off, a stalled one is.
struct HttpRequest {
    std::string method = "GET"; // sent as written: "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"
    std::string url;            // absolute http or https address
    HttpHeaders headers;
    HttpRequestBody body;
    // Longest wait for the TCP and TLS connection to be established.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
    // Longest time without any byte moving (waiting for the answer included);
    // counted in whole seconds, at least one.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // Redirects are answered as they are (3xx with "Location") unless the
    // request opts in; followed redirects must lead to https, at most
    // `maximumRedirects` of them, and credential fields (isCredentialHeader)
    // are dropped once the origin changes.
    bool followRedirects = false;
    int maximumRedirects = 10;
    // Largest body accepted, counted for every response of the exchange
    // (redirect bodies included); the transfer stops with
    // HttpErrorKind::tooLarge beyond it.
    std::optional<std::uint64_t> maximumBodySize;
    // For addresses taken from outside data: the exchange may only reach the
    // public internet. An address (the first or a redirect's) that names this
    // machine or a private network literally, and a connection that lands on
    // such an address (a name resolving there), end it with
    // HttpErrorKind::addressRefused before anything is sent. When a proxy of
    // the environment is in use the proxy picks the address, so only the
    // named addresses are checked.
    bool publicAddressesOnly = false;

    bool operator==(const HttpRequest&) const = default;
};

} // namespace vellicor
