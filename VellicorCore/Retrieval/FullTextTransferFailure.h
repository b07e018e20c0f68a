#pragma once

#include "Platform/AppError.h"
#include "Platform/Clock.h"

#include <optional>
#include <string>

namespace vellicor {

// One PDF transfer failed. An AppError of kind network whose message is
// shown and stored as it is.
class FullTextTransferFailure : public AppError {
public:
    FullTextTransferFailure(std::string message, bool retryable, std::optional<int> statusCode = std::nullopt,
                            std::optional<std::string> observedHost = std::nullopt,
                            std::optional<Date> retryAfterUntil = std::nullopt)
        : AppError(Kind::network, std::move(message))
        , m_retryable(retryable)
        , m_statusCode(statusCode)
        , m_observedHost(std::move(observedHost))
        , m_retryAfterUntil(retryAfterUntil) {}

    bool retryable() const noexcept { return m_retryable; }
    // The HTTP status, when the server answered.
    const std::optional<int>& statusCode() const noexcept { return m_statusCode; }
    // The host that answered (after redirects), else the host asked.
    const std::optional<std::string>& observedHost() const noexcept { return m_observedHost; }
    // From the answer's "Retry-After".
    const std::optional<Date>& retryAfterUntil() const noexcept { return m_retryAfterUntil; }

private:
    bool m_retryable;
    std::optional<int> m_statusCode;
    std::optional<std::string> m_observedHost;
    std::optional<Date> m_retryAfterUntil;
};

} // namespace vellicor
