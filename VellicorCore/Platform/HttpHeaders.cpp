/*
 * Keeps header fields in a list, in the order they were added, and matches names without regard to
 * ASCII case. A name may occur more than once: add appends without looking, while set leaves
 * exactly one entry. Lookup, replacement and removal share one name comparison, so they agree on
 * which entries belong together.
 */
#include "Platform/HttpHeaders.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>

namespace vellicor {

bool httpHeaderNameEquals(std::string_view left, std::string_view right) {
    return left.size() == right.size() && asciiLowercased(left) == asciiLowercased(right);
}

bool isCredentialHeader(std::string_view name) {
    // Services name their secrets freely ("x-api-key", "Zotero-API-Key",
    // "X-Auth-Token"); dropping a harmless field on a cross-origin redirect
    // costs nothing, sending a key to a stranger costs a lot.
    static constexpr std::array<std::string_view, 9> fragments = {
        "auth", "cookie", "key", "token", "secret", "session", "password", "credential", "signature"};
    // Fragments match anywhere in the name, so "X-Api-Key" is caught by "key". They must be
    // written in lower case, because they are searched for in the lowered name.
    const auto lowered = asciiLowercased(name);
    return std::any_of(fragments.begin(), fragments.end(), [&](std::string_view fragment) {
        return lowered.find(fragment) != std::string::npos;
    });
}

HttpHeaders::HttpHeaders(std::initializer_list<HttpHeader> headers)
    : m_entries(headers) {}

// The first match keeps its place and later ones go: with A:1, B:2, a:3, setting "A" to 4 leaves
// A:4, B:2.
void HttpHeaders::set(std::string_view name, std::string value) {
    auto first = std::find_if(m_entries.begin(), m_entries.end(), [&](const HttpHeader& header) {
        return httpHeaderNameEquals(header.name, name);
    });
    if (first == m_entries.end()) {
        m_entries.push_back({std::string(name), std::move(value)});
        return;
    }
    first->name = std::string(name);
    first->value = std::move(value);
    // The search starts after the first match, so the entry just written survives.
    m_entries.erase(
        std::remove_if(std::next(first), m_entries.end(),
                       [&](const HttpHeader& header) { return httpHeaderNameEquals(header.name, name); }),
        m_entries.end());
}

void HttpHeaders::add(std::string name, std::string value) {
    m_entries.push_back({std::move(name), std::move(value)});
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(m_entries,
                  [&](const HttpHeader& header) { return httpHeaderNameEquals(header.name, name); });
}

// A field with an empty value still counts as present.
bool HttpHeaders::contains(std::string_view name) const {
    return value(name).has_value();
}

// With repeated names, the earliest entry wins.
std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& header : m_entries) {
        if (httpHeaderNameEquals(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& header : m_entries) {
        if (httpHeaderNameEquals(header.name, name)) {
            found.push_back(header.value);
        }
    }
    return found;
}

} // namespace vellicor
