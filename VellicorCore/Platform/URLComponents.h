#pragma once

#include "Platform/URLQueryItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// The parts of an address (RFC 3986) as read from outside data, and the
// address text built back from them. Parsing is strict where a part decides
// where a request goes (scheme, authority, port) and lenient in the rest:
// characters not allowed in path, query or fragment (spaces, non-ASCII
// bytes, a stray "%") are percent-encoded instead of refused. Parts keep
// their percent-encoded form. A plain value; functions are pure.
struct URLComponents {
    std::optional<std::string> scheme;   // as written, without ":"
    std::optional<std::string> user;     // present when the authority has user information
    std::optional<std::string> password; // present when that information has a ":"
    std::optional<std::string> host;     // present with an authority; an IP literal keeps its brackets
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"

    // Nothing when the text is not an address or relative reference.
    static std::optional<URLComponents> parse(std::string_view text);

    // The address text: scheme, "//" and authority when there is a host, path, query, fragment.
    std::string string() const;

    // The host without the brackets of an IP literal, lower-cased (ASCII).
    std::string normalizedHost() const;

    // The items of the query split at "&" in written order, names and values
    // percent-decoded ("+" stays a plus sign); nothing without a query. An
    // empty piece (as in "a=1&&b=2") is an item with an empty name. A value
    // whose decoded bytes are not UTF-8 counts as no value; such a name is
    // kept as written.
    std::optional<std::vector<URLQueryItem>> queryItems() const;

    bool operator==(const URLComponents&) const = default;
};

// Percent-encodes every byte outside the RFC 3986 unreserved characters and
// `alsoAllowed`, with upper-case hexadecimal digits.
std::string percentEncoded(std::string_view text, std::string_view alsoAllowed);

// The text with every "%" and two hexadecimal digits replaced by the byte
// they name; a "%" not followed by two such digits stays as it is.
std::string percentDecoded(std::string_view text);

// A host as pacing, protection and browser rules key it: trimmed of white
// space and lower-cased. Pure.
std::string hostKey(std::string_view host);

// The characters a path segment list may carry as they are (besides the
// unreserved ones): sub-delimiters, ":", "@" and "/".
inline constexpr std::string_view urlPathAllowedCharacters = "!$&'()*+,;=:@/";

// "name=value&..." with "&", "=", "+", "#" and every other reserved or unsafe
// byte of names and values percent-encoded.
std::string encodedQuery(const std::vector<std::pair<std::string, std::string>>& items);

} // namespace vellicor
