#pragma once

#include "Platform/AppError.h"

#include <optional>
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
    addressRefused,   // an outside-only request named or reached this machine or a private network
    invalidResponse,  // the answer is not a usable HTTP response (thrown by services)
    errorStatus,      // the server answered with an error status, in httpStatus() (thrown by services)
    other,
};

// The Simplified Chinese message of a kind, a complete sentence.
std::string_view httpErrorMessage(HttpErrorKind kind);

// A failed HTTP exchange. It is an AppError of kind network, so a boundary
// that catches AppError shows its message as it is; rules that decide what
// to do about a failure (retry, wait, give up) read httpKind() and
// httpStatus(), never the message. The transport throws it with the kind's
// own text; services throw it (or a subclass) with their own text for an
// answer they cannot use. No message or detail ever contains the request's
// address.
class HttpError : public AppError {
public:
    // A transport failure: the message is the kind's text.
    explicit HttpError(HttpErrorKind kind, std::string detail = {});
    // A failure a service describes in its own words: `message` is shown as
    // it is; `httpStatus` is the status when the server answered.
    HttpError(HttpErrorKind kind, std::optional<int> httpStatus, std::string message);

    HttpErrorKind httpKind() const noexcept { return m_httpKind; }
    // The HTTP status of the answer the failure is about, when there was one.
    const std::optional<int>& httpStatus() const noexcept { return m_httpStatus; }
    // The transport library's own short description of the failure, for
    // diagnostics only (never shown as the message); may be empty.
    const std::string& detail() const noexcept { return m_detail; }

private:
    HttpErrorKind m_httpKind;
    std::optional<int> m_httpStatus;
    std::string m_detail;
};

} // namespace vellicor
