/*
 * Filters and rewrites outside addresses into https download addresses and removes repeated
 * candidates. secureURL() parses an address, refuses it at the first failed check and only then
 * rewrites it; the host check works on a percent-decoded copy. unique() compares the address
 * strings exactly, so it expects addresses that secureURL() has already rewritten.
 */
#include "Retrieval/OAPDFCandidate.h"

#include "Platform/NetworkAddress.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <set>

namespace vellicor {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes valid %XX escapes and copies malformed ones unchanged. "%6Cocalhost" becomes
// "localhost", since 6 * 16 + 12 = 108 is "l"; without this the host check would see only the
// escaped spelling.
std::string percentDecoded(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// True for a host that names this machine or a private network literally.
bool namesLocalNetwork(const URLComponents& components) {
    // The raw host keeps an IPv6 literal's brackets, which tell it from a name.
    return isLocalNetworkHost(percentDecoded(components.host.value_or("")));
}

} // namespace

std::optional<std::string> OAPDFCandidate::secureURL(const std::optional<std::string>& address) {
    if (!address) {
        return std::nullopt;
    }
    auto components = URLComponents::parse(trimmed(*address));
    if (!components || !components->scheme) {
        return std::nullopt;
    }
    const std::string scheme = asciiLowercased(*components->scheme);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    if (!components->host || components->host->empty()) {
        return std::nullopt;
    }
    if (components->user || components->password) {
        return std::nullopt;
    }
    if (namesLocalNetwork(*components)) {
        return std::nullopt;
    }
    if (scheme == "http") {
        components->scheme = "https";
        if (components->port == 80) {
            components->port.reset();
        }
    }
    components->fragment.reset();
    return components->string();
}

std::vector<OAPDFCandidate> OAPDFCandidate::unique(const std::vector<OAPDFCandidate>& candidates,
                                                   std::size_t limit) {
    std::vector<OAPDFCandidate> result;
    std::set<std::string> seen;
    for (const auto& candidate : candidates) {
        // Tested before the insertion, so a limit of 0 gives an empty result.
        if (result.size() >= limit) {
            break;
        }
        if (seen.insert(candidate.sourcePDFURL).second) {
            result.push_back(candidate);
        }
    }
    return result;
}

} // namespace vellicor
