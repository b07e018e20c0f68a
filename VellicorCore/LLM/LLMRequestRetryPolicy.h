#pragma once

#include "Platform/HttpError.h"

#include <set>

namespace vellicor {

// Which transport failures of a model request are worth sending again: a
// failure is retryable exactly when its kind is in `retryableCodes`. A
// plain value.
struct LLMRequestRetryPolicy {
    std::set<HttpErrorKind> retryableCodes;

    // Time-outs, TLS failures, broken or refused connections and unresolved
    // host names: conditions that pass. Malformed addresses, oversized
    // replies and refused redirects do not.
    static LLMRequestRetryPolicy defaultPolicy();

    bool operator==(const LLMRequestRetryPolicy&) const = default;
};

} // namespace vellicor
