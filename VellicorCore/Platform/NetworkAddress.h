#pragma once

#include <optional>
#include <string_view>

namespace vellicor {

// Where an address leads, for requests that must only ever reach the public
// internet (addresses taken from outside data). Pure and thread-safe.

// Whether a numeric IP address lies outside the public internet: this
// machine (loopback, 0.0.0.0/8, "::"), a private network (10/8, 172.16/12,
// 192.168/16, fc00::/7, fec0::/10) or a local link (169.254/16, fe80::/10,
// any IPv6 zone index), IPv4 addresses embedded in IPv6 (mapped, compatible,
// NAT64) included. Reads IPv4 in every numeric form a URL may carry ("127.1",
// "0x7f.0.0.1", "2130706433") and IPv6 with or without brackets; an
// unreadable bracketed literal counts as outside. Nothing when the text is
// not a numeric address (a host name).
std::optional<bool> isNonPublicIPAddress(std::string_view address);

// Whether a URL host (percent-decoded) names this machine or a private
// network literally: "localhost" or a name under ".localhost" (a final dot
// ignored, any case), or a numeric address for which isNonPublicIPAddress
// holds. Other names are not resolved and give false.
bool isLocalNetworkHost(std::string_view host);

// Whether a URL host names this machine's loopback interface in any
// spelling: "localhost" or a name under ".localhost" (a final dot ignored,
// any case), 127.0.0.0/8 in every numeric IPv4 form, or the IPv6 loopback
// (any textual form, bracketed or not, IPv4-mapped or compatible 127/8 too).
// Such requests never leave the machine and must never be handed to a proxy.
bool isLoopbackHost(std::string_view host);

} // namespace vellicor
