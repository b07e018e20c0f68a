/*
 * Checks a configured base address once and then builds request addresses from the accepted parts
 * by plain joining. Parsing splits the text, turns down what does not qualify as a base, and keeps
 * scheme, authority and base path; url then appends a path and query that the caller has already
 * encoded, for which the two functions at the end exist. Nothing is checked again after parse, so
 * these rules hold only for an address that came from it.
 */
#include "Cloud/CloudServiceAddress.h"

#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {
namespace {

bool isUnreservedByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 127.0.0.0/8 written as four decimal parts, "localhost" and "[::1]".
bool isLoopbackHost(std::string_view host) {
    const auto lowered = asciiLowercased(host);
    if (lowered == "localhost" || lowered == "[::1]") {
        return true;
    }
    int parts = 0;
    std::size_t start = 0;
    std::string_view first;
    while (true) {
        const auto dot = lowered.find('.', start);
        const std::string_view part = std::string_view(lowered).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        // The length test comes before std::stoi, which would throw on a number too long for int;
        // at most three digits reach it. An empty part, as in "127..1", already fails isDigits.
        if (!isDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) {
            return false;
        }
        if (parts == 0) {
            first = part;
        }
        ++parts;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4 && std::stoi(std::string(first)) == 127;
}

// A registered name, IPv4 address or bracketed IPv6 literal, without
// anything that could change where the request goes.
bool isValidHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    if (host.front() == '[') {
        return host.size() > 2 && host.back() == ']' &&
               std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                          c == ':' || c == '.';
               });
    }
    // Percent signs, "@" and "/" fall outside this set, so a percent-encoded host is refused too.
    return std::all_of(host.begin(), host.end(), [](char c) { return isUnreservedByte(c) && c != '~'; });
}

} // namespace

std::optional<CloudServiceAddress> CloudServiceAddress::parse(std::string_view base) {
    const std::string text = trimmed(base);
    const auto components = URLComponents::parse(text);
    // A base is used exactly as written: one the parser had to re-encode
    // (spaces, controls, a stray "%") or normalise is unusable rather than
    // silently changed.
    if (!components || !components->scheme || !components->host || components->string() != text) {
        return std::nullopt;
    }
    if (components->user || components->password || components->query || components->fragment) {
        return std::nullopt;
    }
    CloudServiceAddress address;
    address.scheme = asciiLowercased(*components->scheme);
    if (address.scheme != "https" && address.scheme != "http") {
        return std::nullopt;
    }
    const std::string& host = *components->host;
    // An absent port does not compare equal to 0, so only an explicit port 0 is refused here.
    if (!isValidHost(host) || components->port == 0) {
        return std::nullopt;
    }
    if (address.scheme == "http" && !isLoopbackHost(host)) {
        return std::nullopt;
    }
    address.authority = host;
    if (components->port) {
        address.authority += ":" + std::to_string(*components->port);
    }
    std::string_view path = components->path;
    // url puts its own "/" after the base path, so "/api//" is cut to "/api" and a lone "/" to
    // nothing; otherwise the joined address would hold double slashes.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    address.basePath = std::string(path);
    return address;
}

std::string CloudServiceAddress::url(std::string_view encodedPath, std::string_view encodedQuery) const {
    std::string result = scheme + "://" + authority + basePath + "/" + std::string(encodedPath);
    if (!encodedQuery.empty()) {
        result += "?" + std::string(encodedQuery);
    }
    return result;
}

std::string cloudPathSegment(std::string_view segment) {
    // Dot segments are folded away by the HTTP library ("topics/../archive"
    // is "archive"); encoded, they stay one segment of their own.
    if (segment == ".") {
        return "%2E";
    }
    if (segment == "..") {
        return "%2E%2E";
    }
    return percentEncoded(segment, "");
}

std::string cloudQuery(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string result;
    for (const auto& [name, value] : items) {
        // After one pair the text holds at least "=", so even an empty name and value are followed
        // by a separator. An empty list gives empty text, for which url adds no "?".
        if (!result.empty()) {
            result += '&';
        }
        result += cloudPathSegment(name) + "=" + cloudPathSegment(value);
    }
    return result;
}

} // namespace vellicor
