/*
 * Splits address text into its parts, builds text back from them, and encodes or decodes the
 * pieces. Parsing works on a view that shrinks from the front through scheme and authority, then
 * from the back through fragment and query; what remains is the path. Scheme, host and port are
 * checked and can refuse the whole text, while user information, path, query and fragment are
 * repaired by encoding. Parts stay encoded until the query is read as items, which decodes each
 * name and value after splitting.
 */
#include "Platform/URLComponents.h"

#include "Platform/HexText.h"
#include "Platform/UnicodeText.h"

namespace vellicor {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Keeps allowed characters and well-formed escapes; encodes everything else.
std::string encodeInvalid(std::string_view text, std::string_view allowed) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the "%" is added here; its two digits follow in the next rounds as unreserved
        // characters. A "%" without two digits after it is encoded itself, so "100% a" becomes
        // "100%25%20a".
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            result += c;
        } else if (isUnreserved(c) || isSubDelimiter(c) || allowed.find(c) != std::string_view::npos) {
            result += c;
        } else {
            result += percentEscape(static_cast<unsigned char>(c));
        }
    }
    return result;
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) {
        return false;
    }
    for (const char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool isValidRegisteredName(std::string_view host) {
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '%') {
            if (i + 2 >= host.size() || !isHexDigit(host[i + 1]) || !isHexDigit(host[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelimiter(c)) {
            return false;
        }
    }
    return true;
}

bool isValidIPLiteral(std::string_view literal) {
    // "[" IPv6 (optionally with a "%25" zone) or IPvFuture "]"; the address
    // itself is judged by whoever uses the host.
    if (literal.size() < 3 || literal.front() != '[' || literal.back() != ']') {
        return false;
    }
    for (const char c : literal.substr(1, literal.size() - 2)) {
        if (!isHexDigit(c) && c != ':' && c != '.' && c != '%' && !isUnreserved(c) && !isSubDelimiter(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    URLComponents components;
    std::string_view rest = text;

    // Whichever of the four comes first decides: in "a/b:c" the slash wins and there is no scheme,
    // while "localhost:8080" reads as scheme "localhost" with path "8080". A leading ":" gives an
    // empty scheme and is refused.
    const auto schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
        const auto scheme = rest.substr(0, schemeEnd);
        if (!isValidScheme(scheme)) {
            return std::nullopt;
        }
        components.scheme = std::string(scheme);
        rest.remove_prefix(schemeEnd + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // Without a delimiter this is npos, and the authority takes all the remaining text.
        const auto authorityEnd = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, authorityEnd);
        rest.remove_prefix(authority.size());

        // The last "@" ends the user information, so the host is what follows it: "a@b@h" gives
        // user "a%40b" and host "h". Inside, the first ":" starts the password and later ones
        // belong to it.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            const auto userInfo = authority.substr(0, at);
            const auto colon = userInfo.find(':');
            components.user = encodeInvalid(userInfo.substr(0, colon), "");
            if (colon != std::string_view::npos) {
                components.password = encodeInvalid(userInfo.substr(colon + 1), ":");
            }
            authority.remove_prefix(at + 1);
        }

        std::string_view host = authority;
        std::optional<std::string_view> portText;
        // An IP literal has colons of its own, so the port is looked for only after the closing
        // bracket; anything else but a ":" there is refused.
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
                portText = after.substr(1);
            }
            if (!isValidIPLiteral(host)) {
                return std::nullopt;
            }
        } else {
            // Splitting at the last ":" leaves any earlier one in the host, where the name check
            // refuses it: "a:b:80" gives nothing.
            if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
                host = authority.substr(0, colon);
                portText = authority.substr(colon + 1);
            }
            if (!isValidRegisteredName(host)) {
                return std::nullopt;
            }
        }
        // A ":" with nothing after it counts as no port, and the rebuilt text drops the colon.
        if (portText && !portText->empty()) {
            // Five digits at most keep the sum within an int. Leading zeros count towards them:
            // "00080" is port 80, "000080" is refused.
            if (portText->size() > 5) {
                return std::nullopt;
            }
            int port = 0;
            for (const char c : *portText) {
                if (!isDigit(c)) {
                    return std::nullopt;
                }
                port = port * 10 + (c - '0');
            }
            if (port > 65535) {
                return std::nullopt;
            }
            components.port = port;
        }
        components.host = std::string(host);
    } else if (!components.scheme) {
        // A relative path may not carry ":" in its first segment (it would read as a scheme).
        const auto firstSegment = rest.substr(0, rest.find_first_of("/?#"));
        if (firstSegment.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
    }

    // The fragment must be cut off before the query is looked for, because a "?" after "#" belongs
    // to the fragment: "p#a?b" has the fragment "a?b" and no query.
    const auto fragmentStart = rest.find('#');
    if (fragmentStart != std::string_view::npos) {
        components.fragment = encodeInvalid(rest.substr(fragmentStart + 1), ":@/?");
        rest = rest.substr(0, fragmentStart);
    }
    const auto queryStart = rest.find('?');
    if (queryStart != std::string_view::npos) {
        components.query = encodeInvalid(rest.substr(queryStart + 1), ":@/?");
        rest = rest.substr(0, queryStart);
    }
    components.path = encodeInvalid(rest, ":@/");
    return components;
}

// Tests whether a part is present, not whether it is empty, so "p?" keeps its "?" on the way
// through `parse` and back.
std::string URLComponents::string() const {
    std::string result;
    if (scheme) {
        result += *scheme + ":";
    }
    if (host) {
        result += "//";
        if (user || password) {
            result += user.value_or("");
            if (password) {
                result += ":" + *password;
            }
            result += "@";
        }
        result += *host;
        if (port) {
            result += ":" + std::to_string(*port);
        }
        // Without this slash a path set by a caller would run into the authority: host "h" with
        // path "v1" must give "//h/v1", not "//hv1".
        if (!path.empty() && path.front() != '/') {
            result += "/";
        }
    }
    result += path;
    if (query) {
        result += "?" + *query;
    }
    if (fragment) {
        result += "#" + *fragment;
    }
    return result;
}

std::string URLComponents::normalizedHost() const {
    std::string result = host.value_or("");
    if (result.size() >= 2 && result.front() == '[' && result.back() == ']') {
        result = result.substr(1, result.size() - 2);
    }
    return asciiLowercased(result);
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    if (!query) {
        return std::nullopt;
    }
    // Splits first and decodes afterwards, so an escaped delimiter stays in its value: "a=b%26c"
    // is one item with the value "b&c". A query that is present but empty gives one item with an
    // empty name.
    std::vector<URLQueryItem> items;
    std::string_view rest = *query;
    while (true) {
        const auto end = rest.find('&');
        const std::string_view piece = rest.substr(0, end);
        // Only the first "=" separates: "a=b=c" has the value "b=c". Without one, the name is the
        // whole piece.
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        std::string decodedName = percentDecoded(name);
        URLQueryItem item{isValidUTF8(decodedName) ? std::move(decodedName) : std::string(name),
                          std::nullopt};
        if (equals != std::string_view::npos) {
            std::string value = percentDecoded(piece.substr(equals + 1));
            if (isValidUTF8(value)) {
                item.value = std::move(value);
            }
        }
        items.push_back(std::move(item));
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return items;
}

std::string percentDecoded(std::string_view text) {
    const auto hexValue = [](char c) {
        return isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
    };
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Steps past both digits so that decoded output is never decoded again: "%2541" gives
            // "%41", not "A".
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Lower-cases by Unicode rules and keeps the brackets of an IP literal, unlike `normalizedHost()`,
// so the two results are not interchangeable as keys.
std::string hostKey(std::string_view host) {
    return lowercased(trimmed(host));
}

// Expects text that is not encoded yet: unlike `encodeInvalid`, it does not recognise escapes, so
// with "%" not in `alsoAllowed`, "%41" becomes "%2541".
std::string percentEncoded(std::string_view text, std::string_view alsoAllowed) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c) || alsoAllowed.find(c) != std::string_view::npos) {
            result += c;
        } else {
            result += percentEscape(static_cast<unsigned char>(c));
        }
    }
    return result;
}

std::string encodedQuery(const std::vector<std::pair<std::string, std::string>>& items) {
    // Kept readable: the delimiters OpenAlex filters are written with.
    static constexpr std::string_view allowed = "!$'()*,;:@/?";
    std::string result;
    for (const auto& [name, value] : items) {
        // A non-empty result is enough to tell that an item came before, since even an empty name
        // and value write "=".
        if (!result.empty()) {
            result += "&";
        }
        result += percentEncoded(name, allowed) + "=" + percentEncoded(value, allowed);
    }
    return result;
}

} // namespace vellicor
