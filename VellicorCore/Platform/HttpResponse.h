#pragma once

#include "Platform/HttpHeaders.h"
#include "Platform/HttpRetryAfter.h"

#include <optional>
#include <string>

namespace vellicor {

// The final answer of an exchange (after any followed redirects). The body
// is bytes as received (decompressed); services repair UTF-8 where they
// turn it into text. A plain value.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;  // of the final response only
    std::string body;     // empty when a stream handler received it
    std::string finalURL; // the address that answered, after redirects

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    std::optional<std::string> header(std::string_view name) const { return headers.value(name); }
    // The "Retry-After" field, when present and readable.
    std::optional<HttpRetryAfter> retryAfter() const;

    bool operator==(const HttpResponse&) const = default;
};

} // namespace vellicor
