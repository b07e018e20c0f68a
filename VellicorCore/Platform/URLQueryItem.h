#pragma once

#include <optional>
#include <string>

namespace vellicor {

// One "name=value" item of an address's query, percent-decoded. An item
// written without "=" has no value; "name=" has an empty one. A plain value.
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const URLQueryItem&) const = default;
};

} // namespace vellicor
