#pragma once

#include "Platform/AppError.h"

#include <string>
#include <string_view>

namespace vellicor {

// Why an HTTP exchange produced no usable response. Cancellation is not a
// kind: a stopped transfer throws CancellationError.
enum class HttpErrorKind {
    timedOut,         // no connection within the connect timeout, or no bytes moved for the idle timeout
    cannotConnect,    // the server refused or did not accept the connection
    hostNotFound,     // the host name could not be resolved
    tlsFailure,       // TLS handshake or certificate verification failed
    connectionLost,   // the connection broke during the exchange
    tooLarge,         // the body exceeded the request's size limit
    redirectRefused,  // a followed redirect pointed somewhere other than https
    tooManyRedirects, // more redirects than the request allows
    invalidRequest,   // malformed address, a scheme other than http/https, bad header text
    fileUnreadable,   // a file to be uploaded could not be read
    other,
};

// The Simplified Chinese message of a kind, a complete sentence.
std::string_view httpErrorMessage(HttpErrorKind kind);

// A transport failure. It is an AppError of kind network whose message is
// the kind's text, so a boundary that catches AppError shows it as it is;
// services that classify failures catch HttpError first and read httpKind().
// No message or detail ever contains the request's address.
class HttpError : public AppError {
public:
    explicit HttpError(HttpErrorKind kind, std::string detail = {});

    HttpErrorKind httpKind() const noexcept { return m_httpKind; }
    // The transport library's own short description of the failure, for
    // diagnostics only (never shown as the message); may be empty.
    const std::string& detail() const noexcept { return m_detail; }

private:
    HttpErrorKind m_httpKind;
    std::string m_detail;
};

} // namespace vellicor
