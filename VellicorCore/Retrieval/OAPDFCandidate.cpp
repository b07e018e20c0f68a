#include "Retrieval/OAPDFCandidate.h"

#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>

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

bool isLocalIPv4(std::uint32_t address) {
    const auto inNetwork = [address](std::uint32_t network, int prefixLength) {
        const std::uint32_t mask = prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - prefixLength);
        return (address & mask) == network;
    };
    return inNetwork(0x00000000, 8)      // "this network"; 0.0.0.0 reaches the local host
           || inNetwork(0x7F000000, 8)   // loopback
           || inNetwork(0x0A000000, 8)   // private
           || inNetwork(0xAC100000, 12)  // private
           || inNetwork(0xC0A80000, 16)  // private
           || inNetwork(0xA9FE0000, 16); // link-local
}

std::optional<std::uint32_t> ipv4Address(const std::string& host) {
    // inet_aton takes every numeric form a URL parser may turn into an IPv4
    // address ("127.1", "0x7f.0.0.1", "2130706433"), not only dotted quads.
    in_addr address{};
    if (host.empty() || inet_aton(host.c_str(), &address) == 0) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
}

bool isLocalIPv6(const std::array<unsigned char, 16>& bytes) {
    const auto allZero = [&](std::size_t from, std::size_t to) {
        return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(to),
                           [](unsigned char b) { return b == 0; });
    };
    const auto embeddedIPv4 = [&] {
        return (std::uint32_t{bytes[12]} << 24) | (std::uint32_t{bytes[13]} << 16) |
               (std::uint32_t{bytes[14]} << 8) | std::uint32_t{bytes[15]};
    };
    if (allZero(0, 15) && (bytes[15] == 0 || bytes[15] == 1)) { // "::" and "::1"
        return true;
    }
    if ((bytes[0] & 0xFE) == 0xFC) { // unique local fc00::/7
        return true;
    }
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) { // link-local fe80::/10
        return true;
    }
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0) { // former site-local fec0::/10
        return true;
    }
    const bool mapped = allZero(0, 10) && bytes[10] == 0xFF && bytes[11] == 0xFF; // ::ffff:a.b.c.d
    const bool compatible = allZero(0, 12);                                       // ::a.b.c.d
    const bool nat64 = bytes[0] == 0x00 && bytes[1] == 0x64 && bytes[2] == 0xFF && bytes[3] == 0x9B &&
                       allZero(4, 12); // 64:ff9b::a.b.c.d
    return (mapped || compatible || nat64) && isLocalIPv4(embeddedIPv4());
}

// True for a host that names this machine or a private network literally.
bool isLocalNetworkHost(const URLComponents& components) {
    const bool isIPLiteral = components.host && !components.host->empty() && components.host->front() == '[';
    std::string host = asciiLowercased(percentDecoded(components.normalizedHost()));

    if (isIPLiteral) {
        if (const auto zone = host.find('%'); zone != std::string::npos) {
            return true; // a zone index only makes sense for a local link
        }
        std::array<unsigned char, 16> bytes{};
        if (inet_pton(AF_INET6, host.c_str(), bytes.data()) != 1) {
            return true; // unreadable literal: nothing to gain from letting it through
        }
        return isLocalIPv6(bytes);
    }

    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    if (host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"))) {
        return true;
    }
    const auto ipv4 = ipv4Address(host);
    return ipv4 && isLocalIPv4(*ipv4);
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
    if (isLocalNetworkHost(*components)) {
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
