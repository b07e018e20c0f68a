/*
 * Decides from an address's text alone whether it points at this machine or a private network;
 * host names are never resolved. isNonPublicIPAddress turns the text into a binary address, tests
 * it against fixed ranges and gives nothing when the text is no numeric address.
 * isLocalNetworkHost tidies the host, handles the "localhost" names itself and turns that
 * three-way answer into yes or no. isLoopbackHost parses on its own, because it answers a narrower
 * question. IPv4 values are compared in host byte order, IPv6 ones as 16 bytes in network order.
 */
#include "Platform/NetworkAddress.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vellicor {
namespace {

bool isNonPublicIPv4(std::uint32_t address) {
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

bool isLoopbackIPv4(std::uint32_t address) {
    return (address & 0xFF000000) == 0x7F000000;
}

bool isLoopbackIPv6(const std::array<unsigned char, 16>& bytes) {
    const auto allZero = [&](std::size_t from, std::size_t to) {
        return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(to),
                           [](unsigned char b) { return b == 0; });
    };
    if (allZero(0, 15) && bytes[15] == 1) {
        return true;
    }
    const bool mapped = allZero(0, 10) && bytes[10] == 0xFF && bytes[11] == 0xFF;
    const bool compatible = allZero(0, 12);
    return (mapped || compatible) && bytes[12] == 0x7F;
}

bool isNonPublicIPv6(const std::array<unsigned char, 16>& bytes) {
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
    return (mapped || compatible || nat64) && isNonPublicIPv4(embeddedIPv4());
}

} // namespace

std::optional<bool> isNonPublicIPAddress(std::string_view address) {
    const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
    // The copy supplies the terminating null that inet_pton and inet_aton need; a string_view has
    // none.
    const std::string text(bracketed ? address.substr(1, address.size() - 2) : address);
    if (bracketed || text.find(':') != std::string::npos) {
        if (text.find('%') != std::string::npos) {
            return true; // a zone index only makes sense for a local link
        }
        std::array<unsigned char, 16> bytes{};
        if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
            // Nothing to gain from letting an unreadable literal through.
            return bracketed ? std::optional<bool>(true) : std::nullopt;
        }
        return isNonPublicIPv6(bytes);
    }
    // inet_aton takes every numeric form a URL parser may turn into an IPv4
    // address ("127.1", "0x7f.0.0.1", "2130706433"), not only dotted quads.
    in_addr parsed{};
    if (text.empty() || inet_aton(text.c_str(), &parsed) == 0) {
        return std::nullopt;
    }
    // inet_aton stores network byte order, while the range tests expect host order.
    return isNonPublicIPv4(ntohl(parsed.s_addr));
}

bool isLocalNetworkHost(std::string_view host) {
    std::string name = asciiLowercased(host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        // The brackets stay on, since isNonPublicIPAddress strips them itself and gives a value
        // for every bracketed text.
        return isNonPublicIPAddress(name).value_or(true);
    }
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    // ".localhost" is 10 characters long, so a longer name has something before the dot, as
    // "a.localhost" does.
    if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) {
        return true;
    }
    return isNonPublicIPAddress(name).value_or(false);
}

bool isLoopbackHost(std::string_view host) {
    std::string name = asciiLowercased(host);
    const bool bracketed = name.size() >= 2 && name.front() == '[' && name.back() == ']';
    if (bracketed || name.find(':') != std::string::npos) {
        const std::string literal = bracketed ? name.substr(1, name.size() - 2) : name;
        std::array<unsigned char, 16> bytes{};
        // An unreadable literal gives false here, the opposite of isLocalNetworkHost: only an
        // address that parses as loopback may count as one.
        return literal.find('%') == std::string::npos &&
               inet_pton(AF_INET6, literal.c_str(), bytes.data()) == 1 && isLoopbackIPv6(bytes);
    }
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) {
        return true;
    }
    in_addr parsed{};
    return !name.empty() && inet_aton(name.c_str(), &parsed) != 0 && isLoopbackIPv4(ntohl(parsed.s_addr));
}

} // namespace vellicor
