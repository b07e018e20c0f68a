#pragma once

#include "Domain/LLMErrorKind.h"

#include <exception>
#include <optional>
#include <string>

namespace vellicor {

// A failed model exchange, classified so the caller can decide whether and
// when to send the request again. Thrown by the provider clients and also
// kept as a value. `message` is the complete Chinese text shown to the user
// and the description (`what()`); it never holds a credential, and an
// upstream body appears in it only as its sanitised excerpt.
class LLMRequestFailure : public std::exception {
public:
    std::string providerName; // display name of the provider
    std::string message;
    LLMErrorKind errorKind = LLMErrorKind::unknown;
    bool retryable = false;
    std::optional<int> statusCode;           // HTTP status of the reply, when there was one
    std::optional<double> retryAfterSeconds; // what the provider asked to wait, when known
    std::optional<std::string> sanitizedExcerpt;

    LLMRequestFailure() = default;
    LLMRequestFailure(std::string providerName, std::string message, LLMErrorKind errorKind, bool retryable,
                      std::optional<int> statusCode = std::nullopt,
                      std::optional<double> retryAfterSeconds = std::nullopt,
                      std::optional<std::string> sanitizedExcerpt = std::nullopt);

    const std::string& errorDescription() const noexcept { return message; }
    const char* what() const noexcept override { return message.c_str(); }

    bool operator==(const LLMRequestFailure& other) const;
};

} // namespace vellicor
