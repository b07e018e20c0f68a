#pragma once

#include "Platform/AppError.h"

#include <string>

namespace vellicor {

// A refusal by the cloud account API: the HTTP status and the message to
// show (the service's "detail" or "message" text, or a fixed text naming the
// status). An AppError of kind network whose message is exactly that text.
class AccountRequestError : public AppError {
public:
    AccountRequestError(int status, std::string message)
        : AppError(Kind::network, std::move(message))
        , m_status(status) {}

    int status() const noexcept { return m_status; }

private:
    int m_status;
};

} // namespace vellicor
