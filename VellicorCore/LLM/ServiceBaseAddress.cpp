/*
 * Cuts a configured address into origin, path and trailing query or fragment, so that
 * appendingPath can put a request path between the pieces and host can parse the origin on its
 * own.
 */
#include "LLM/ServiceBaseAddress.h"

#include "Platform/URLComponents.h"

#include <algorithm>

namespace vellicor {

std::optional<ServiceBaseAddress> ServiceBaseAddress::parse(std::string_view text) {
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7F;
        })) {
        return std::nullopt;
    }
    auto components = URLComponents::parse(text);
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return std::nullopt;
    }
    ServiceBaseAddress address;
    address.path = std::move(components->path);
    if (components->query) {
        address.rest += "?" + *components->query;
    }
    if (components->fragment) {
        address.rest += "#" + *components->fragment;
    }
    // Moving from the path left its content unspecified, so it is cleared explicitly before
    // string() rebuilds the address from scheme and authority.
    components->path.clear();
    components->query.reset();
    components->fragment.reset();
    address.origin = components->string();
    return address;
}

std::string ServiceBaseAddress::appendingPath(std::string_view suffix) const {
    std::string joined = path;
    // Path "/v1" or "/v1/" with suffix "models" gives "/v1/models"; an empty path gives "/models".
    if (!joined.ends_with('/')) {
        joined += '/';
    }
    joined += suffix;
    return origin + joined + rest;
}

std::string ServiceBaseAddress::host() const {
    const auto components = URLComponents::parse(origin);
    return components ? components->normalizedHost() : std::string();
}

} // namespace vellicor
