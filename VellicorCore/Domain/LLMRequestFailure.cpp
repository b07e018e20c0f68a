/*
 * Builds and compares the failure value that model exchanges throw or keep.
 */
#include "Domain/LLMRequestFailure.h"

#include <tuple>

namespace vellicor {

// Strings are taken by value and moved into the members. Each parameter shares its member's name,
// so code added to the body would touch the parameter, not the member.
LLMRequestFailure::LLMRequestFailure(std::string providerName, std::string message, LLMErrorKind errorKind,
                                     bool retryable, std::optional<int> statusCode,
                                     std::optional<double> retryAfterSeconds,
                                     std::optional<std::string> sanitizedExcerpt)
    : providerName(std::move(providerName))
    , message(std::move(message))
    , errorKind(errorKind)
    , retryable(retryable)
    , statusCode(statusCode)
    , retryAfterSeconds(retryAfterSeconds)
    , sanitizedExcerpt(std::move(sanitizedExcerpt)) {}

bool LLMRequestFailure::operator==(const LLMRequestFailure& other) const {
    // Ties references, so nothing is copied. A new field must be added to both lists, or differing
    // failures compare equal.
    return std::tie(providerName, message, errorKind, retryable, statusCode, retryAfterSeconds,
                    sanitizedExcerpt) == std::tie(other.providerName, other.message, other.errorKind,
                                                  other.retryable, other.statusCode, other.retryAfterSeconds,
                                                  other.sanitizedExcerpt);
}

} // namespace vellicor
