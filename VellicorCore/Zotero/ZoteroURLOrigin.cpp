#include "Zotero/ZoteroURLOrigin.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <cctype>

namespace vellicor {
std::optional<ZoteroURLOrigin> ZoteroURLOrigin::of(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
        return std::nullopt;
    }
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    ZoteroURLOrigin origin;
    origin.scheme = asciiLowercased(url.substr(0, schemeEnd));
    if (origin.scheme != "http" && origin.scheme != "https") {
        return std::nullopt;
    }
    const auto rest = url.substr(schemeEnd + 3);
    const auto authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || (host.front() != '[' && host.find(':') != std::string_view::npos)) {
        return std::nullopt;
    }
    origin.host = asciiLowercased(host);
    origin.port = origin.scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
            return std::nullopt;
        }
        origin.port = std::stoi(std::string(port));
        if (origin.port < 1 || origin.port > 65535) {
            return std::nullopt;
        }
    }
    return origin;
}

} // namespace vellicor
