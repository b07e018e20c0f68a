#include "LLM/ServiceBaseAddress.h"

#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

namespace {

bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c) {
    return isASCIILetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The authority without user information ("user:password@").
std::string_view hostAndPort(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    return authority;
}

} // namespace

std::optional<ServiceBaseAddress> ServiceBaseAddress::parse(std::string_view text) {
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7F;
        })) {
        return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isASCIILetter(text[0]) ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeCharacter)) {
        return std::nullopt;
    }
    if (text.substr(colon + 1, 2) != "//") {
        return std::nullopt;
    }
    const std::size_t authorityStart = colon + 3;
    const std::size_t pathStart = std::min(text.find_first_of("/?#", authorityStart), text.size());
    const std::string_view host = hostAndPort(text.substr(authorityStart, pathStart - authorityStart));
    if (host.empty() || host.front() == ':') {
        return std::nullopt;
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#", pathStart), text.size());
    return ServiceBaseAddress{std::string(text.substr(0, pathStart)),
                              std::string(text.substr(pathStart, pathEnd - pathStart)),
                              std::string(text.substr(pathEnd))};
}

std::string ServiceBaseAddress::appendingPath(std::string_view suffix) const {
    std::string joined = path;
    if (!joined.ends_with('/')) {
        joined += '/';
    }
    joined += suffix;
    return origin + joined + rest;
}

std::string ServiceBaseAddress::host() const {
    const auto schemeEnd = origin.find("://");
    std::string_view authority = hostAndPort(
        schemeEnd == std::string::npos ? std::string_view() : std::string_view(origin).substr(schemeEnd + 3));
    std::string_view name;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        name = authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else {
        name = authority.substr(0, authority.find(':'));
    }
    return asciiLowercased(name);
}

} // namespace vellicor
