#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// A configured base address (a model provider's, the cloud service's) cut
// where its path begins and ends, so a client can add its request path and
// keep a query or fragment after it. A plain value.
struct ServiceBaseAddress {
    std::string origin; // "scheme://authority"
    std::string path;   // possibly empty
    std::string rest;   // query and fragment with their "?" or "#", possibly empty

    // Nothing unless the text is an absolute address with a well-formed host
    // and port. Spaces, control characters and raw non-ASCII bytes never
    // belong to an address (a pasted one with them would be sent somewhere
    // else than it reads).
    static std::optional<ServiceBaseAddress> parse(std::string_view text);

    // The whole address again.
    std::string text() const { return origin + path + rest; }

    // The address with `suffix` (written without a leading "/") added to the
    // path after exactly one "/"; query and fragment stay after the path.
    std::string appendingPath(std::string_view suffix) const;

    // The host, lower-cased, without user information, port or the brackets
    // of an IPv6 literal.
    std::string host() const;

    bool operator==(const ServiceBaseAddress&) const = default;
};

} // namespace vellicor
