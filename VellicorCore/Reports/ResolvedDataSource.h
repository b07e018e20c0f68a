#pragma once

#include <optional>
#include <string>

namespace vellicor {

// The Notion data source a report page is written into, with the names of
// the properties the page fills.
struct ResolvedDataSource {
    std::string id;                                    // as requested (normalised), not as echoed back
    std::string titlePropertyName;                     // the property of type "title"
    std::optional<std::string> typeSelectPropertyName; // a "select" called "类型" or "type" (any case)

    bool operator==(const ResolvedDataSource&) const = default;
};

} // namespace vellicor
