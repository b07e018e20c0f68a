#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// The scheme, host and port of an absolute http or https address: what
// decides whether a request still goes to the Zotero Web API (and may carry
// the API key). A plain value; parsing is pure.
struct ZoteroURLOrigin {
    std::string scheme; // "http" or "https"
    std::string host;   // lower-cased; an IP literal keeps its brackets
    int port = 0;       // as written, else the scheme's default

    bool operator==(const ZoteroURLOrigin&) const = default;

    // Nothing for anything but an absolute http(s) address with a host, for
    // an address with user information, and for control characters or spaces.
    static std::optional<ZoteroURLOrigin> of(std::string_view url);
};

} // namespace vellicor
