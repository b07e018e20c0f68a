/*
 * Reduces an address to scheme, host and port so that two can be compared with ==. Lower-casing
 * and the filled-in port make an https address without a port equal to the same one with 443.
 */
#include "Zotero/ZoteroURLOrigin.h"

#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

std::optional<ZoteroURLOrigin> ZoteroURLOrigin::of(std::string_view url) {
    // Read as unsigned char, since as negative values UTF-8 bytes would count as control
    // characters.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
        return std::nullopt;
    }
    const auto components = URLComponents::parse(url);
    if (!components || !components->scheme || !components->host || components->host->empty() ||
        components->user || components->password) {
        return std::nullopt;
    }
    ZoteroURLOrigin origin;
    origin.scheme = asciiLowercased(*components->scheme);
    if (origin.scheme != "http" && origin.scheme != "https") {
        return std::nullopt;
    }
    origin.host = asciiLowercased(*components->host);
    origin.port = components->port.value_or(origin.scheme == "https" ? 443 : 80);
    // Catches a port written as 0, which value_or keeps.
    if (origin.port < 1) {
        return std::nullopt;
    }
    return origin;
}

} // namespace vellicor
