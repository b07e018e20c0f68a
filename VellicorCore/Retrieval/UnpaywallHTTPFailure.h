#pragma once

#include "Platform/Clock.h"
#include "Platform/HttpError.h"

#include <optional>
#include <string>

namespace vellicor {

// Unpaywall answered with an error status, or the request gate refused a
// request during its cool-down after a 429. An HttpError of kind errorStatus
// (so an AppError of kind network) whose message is shown as it is.
class UnpaywallHTTPFailure : public HttpError {
public:
    UnpaywallHTTPFailure(int statusCode, std::optional<Date> retryAfterUntil, std::string message)
        : HttpError(HttpErrorKind::errorStatus, statusCode, std::move(message))
        , m_statusCode(statusCode)
        , m_retryAfterUntil(retryAfterUntil) {}

    int statusCode() const noexcept { return m_statusCode; }
    // From the answer's "Retry-After", when it had a readable one.
    const std::optional<Date>& retryAfterUntil() const noexcept { return m_retryAfterUntil; }

private:
    int m_statusCode;
    std::optional<Date> m_retryAfterUntil;
};

} // namespace vellicor
