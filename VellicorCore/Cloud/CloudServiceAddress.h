#pragma once

#include "Domain/LLMProvider.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// The base address of the companion cloud service, checked once before any
// request is built on it. Requests carry passwords, tokens and the device
// identifier, so only an absolute https address qualifies, or plain http to
// a loopback host (a local test service); user information, a query or a
// fragment make the base unusable. A plain value.
struct CloudServiceAddress {
    // The deployment's default, the same placeholder the cloud model route
    // starts with: it resolves nowhere, so an unconfigured build fails with a
    // transport error instead of talking to a stranger.
    static constexpr std::string_view defaultBaseURL = LLMProvider::mosswickCloudPlaceholderBaseURL;

    std::string scheme;    // "https" or "http", lower-cased
    std::string authority; // host and optional port, as written
    std::string basePath;  // the base's path without trailing "/"; may be empty

    // Nothing when `base` (trimmed) is not an address of the kind above.
    static std::optional<CloudServiceAddress> parse(std::string_view base);

    // The address of `encodedPath` (already percent-encoded, without a
    // leading "/") below the base path, with "?query" when `encodedQuery` is
    // not empty.
    std::string url(std::string_view encodedPath, std::string_view encodedQuery = {}) const;

    bool operator==(const CloudServiceAddress&) const = default;
};

// One path segment: every byte but the RFC 3986 unreserved characters is
// percent-encoded ("/" becomes "%2F", "?" "%3F", "#" "%23", "%" "%25"), and
// the dot segments "." and ".." become "%2E" and "%2E%2E" so no one folds
// them away: a segment never leaves its place in the path.
std::string cloudPathSegment(std::string_view segment);

// "name=value&..." with names and values encoded like path segments.
std::string cloudQuery(const std::vector<std::pair<std::string, std::string>>& items);

} // namespace vellicor
