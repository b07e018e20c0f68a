#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// One header line as sent or received: name and value, bytes unchanged.
struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

// An ordered list of header fields whose names compare without regard to
// ASCII letter case. A plain value; not synchronised.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<HttpHeader> headers);

    // Replaces every field of that name by one field (placed where the first was).
    void set(std::string_view name, std::string value);
    // Appends a field, keeping earlier ones of the same name.
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    bool contains(std::string_view name) const;
    // The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    // Every field of that name, in order.
    std::vector<std::string> values(std::string_view name) const;

    const std::vector<HttpHeader>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    bool operator==(const HttpHeaders&) const = default;

private:
    std::vector<HttpHeader> m_entries;
};

// True when two header names are equal ignoring ASCII case.
bool httpHeaderNameEquals(std::string_view left, std::string_view right);

// True for fields that carry credentials or session state (Authorization,
// Cookie, API keys, tokens): they never follow a redirect to another origin.
bool isCredentialHeader(std::string_view name);

} // namespace vellicor
